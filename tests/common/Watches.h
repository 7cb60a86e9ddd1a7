#pragma once

namespace alm::test {

/// Whether this process can have an inotify watch. It cannot where the user's watches are used up,
/// as in a user namespace whose max_inotify_watches is 0, and the observer then scans every folder
/// instead. A test that asserts what a watch sees skips there:
///
///     if (!canWatch())
///         GTEST_SKIP() << withoutWatches;
bool canWatch();

inline constexpr const char* withoutWatches =
    "No inotify watch can be had here (inotify_add_watch fails with ENOSPC), and this test asserts "
    "what a watch sees.";

} // namespace alm::test
