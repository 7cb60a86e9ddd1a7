/*
 * Switches off the calling thread's capabilities to bypass file modes and later restores those
 * that were on, which Unreadable combines with clearing a path's mode.
 */
#include "common/Unprivileged.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace alm::test {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t overrides = 1U << CAP_DAC_OVERRIDE | 1U << CAP_DAC_READ_SEARCH;

/// Sets which of the overriding capabilities are in effect, and returns those that were.
std::uint32_t exchangeOverrides(std::uint32_t wanted) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &header, data) != 0)
        throw std::system_error(errno, std::generic_category(), "capget");
    // Bits 1 and 2 give the mask 6, within the first word. The permitted set stays untouched, so
    // the bits can be raised again.
    const auto before = data[0].effective & overrides;
    data[0].effective = (data[0].effective & ~overrides) | wanted;
    if (before != wanted && syscall(SYS_capset, &header, data) != 0)
        throw std::system_error(errno, std::generic_category(), "capset");
    return before;
}

} // namespace

Unprivileged::Unprivileged() : capabilities_(exchangeOverrides(0)) {}

Unprivileged::~Unprivileged() {
    // A nested object found 0 here, and so leaves the bits off for the outer one.
    exchangeOverrides(capabilities_);
}

// The mode is read from path_, which is initialized first, because the parameter has been moved
// from.
Unreadable::Unreadable(fl::filesystem::upath path)
    : path_(std::move(path)), permissions_(fs::status(path_).permissions()) {
    fs::permissions(path_, fs::perms::none);
}

Unreadable::~Unreadable() {
    std::error_code ignored;
    fs::permissions(path_, permissions_, ignored);
}

} // namespace alm::test
