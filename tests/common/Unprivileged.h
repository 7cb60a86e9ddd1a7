#pragma once

#include "foundation/Path.h"

#include <cstdint>

namespace alm::test {

/// Makes file permissions bind while it lives, so that a test of them also holds when run as root.
///
/// The calling thread keeps its user, and so stays the owner of its files; it only loses the right
/// to override their modes. For an ordinary user nothing changes.
class Unprivileged {
public:
    Unprivileged();
    Unprivileged(const Unprivileged&) = delete;
    ~Unprivileged();

private:
    std::uint32_t capabilities_ = 0;
};

/// Takes all permissions from a file or folder while it lives, also from root.
class Unreadable {
public:
    explicit Unreadable(fl::filesystem::upath path);
    Unreadable(const Unreadable&) = delete;
    ~Unreadable();

private:
    Unprivileged unprivileged_;
    fl::filesystem::upath path_;
    std::filesystem::perms permissions_;
};

} // namespace alm::test
