#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace foundation::crypto {

/// A streaming SHA-512 digest.
class Sha512 {
public:
    Sha512();
    ~Sha512();

    Sha512& update(std::string_view bytes);
    /// The 64 bytes of the digest. The object is then ready for the next message.
    std::string finish();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

namespace utils {

/// Two lower-case hexadecimal digits per byte.
std::string hexEncode(std::string_view bytes);

} // namespace utils

} // namespace foundation::crypto
