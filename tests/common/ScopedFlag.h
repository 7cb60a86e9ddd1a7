#pragma once

#include <atomic>

namespace alm::test {

/// Sets a process-wide flag, such as a feature, for the life of the object.
class ScopedFlag {
public:
    ScopedFlag(std::atomic<bool>& flag, bool value) : flag_(flag), before_(flag.exchange(value)) {}
    ScopedFlag(const ScopedFlag&) = delete;
    ~ScopedFlag() { flag_ = before_; }

private:
    std::atomic<bool>& flag_;
    bool before_;
};

} // namespace alm::test
