#pragma once

#include <memory>
#include <string>

namespace zcos::factory::full {

/// The base of every native object that the host can hold. Always owned by a shared pointer.
class StdShareable : public std::enable_shared_from_this<StdShareable> {
public:
    StdShareable(const StdShareable&) = delete;
    StdShareable& operator=(const StdShareable&) = delete;
    /// Takes no lock: a binding refers to the object weakly, and so lapses by itself.
    virtual ~StdShareable();

    /// 0 or 2: the host shares ownership of the object. 1: it only refers to it.
    virtual int getSharingType() const { return 1; }
    /// The host class under which the object is bound, such as "alm.Graph".
    virtual std::string getFullyQualifiedZcosTypeName() const = 0;

protected:
    StdShareable() = default;
};

} // namespace zcos::factory::full
