#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace alm::test {

/// Runs `action` in a child process and returns its exit status: 1 when it throws, and -1 when a
/// signal ends it.
inline int inChild(const std::function<void()>& action) {
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            action();
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace alm::test
