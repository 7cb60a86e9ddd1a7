#pragma once

namespace alm {

/// A parameter that only `Owner` can supply, which opens one operation to one caller.
template <class Owner>
class Passkey {
    friend Owner;
    explicit Passkey() = default;
};

} // namespace alm
