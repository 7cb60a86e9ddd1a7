#include "host/NativeCall.h"

#include "foundation/MainLoop.h"

#include <pybind11/pybind11.h>

#include <signal.h>

namespace alm::host {

namespace {

namespace py = pybind11;
using utils::MainLoop;

void onInterrupt(int) {
    if (MainLoop::isInterrupted())
        PyErr_SetInterrupt();
    MainLoop::setInterrupted(true);
}

/// Takes Ctrl-C away from the interpreter, unless the process ignores it or dies of it.
class InterruptScope {
public:
    InterruptScope() {
        if (depth_++ > 0)
            return;
        ::sigaction(SIGINT, nullptr, &previous_);
        if (previous_.sa_handler == SIG_IGN || previous_.sa_handler == SIG_DFL)
            return;
        struct sigaction action {};
        action.sa_handler = onInterrupt;
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &action, nullptr);
    }

    /// Whether the call was interrupted. The calls that a listener makes leave the flag set.
    bool end() {
        if (--depth_ > 0)
            return MainLoop::isInterrupted();
        ::sigaction(SIGINT, &previous_, nullptr);
        const bool interrupted = MainLoop::isInterrupted();
        MainLoop::setInterrupted(false);
        return interrupted;
    }

private:
    static inline int depth_ = 0;
    struct sigaction previous_ {};
};

[[noreturn]] void raiseKeyboardInterrupt() {
    // The program's own handler comes first, and may raise something else.
    PyErr_SetInterrupt();
    if (PyErr_CheckSignals() == 0)
        PyErr_SetNone(PyExc_KeyboardInterrupt);
    throw py::error_already_set();
}

} // namespace

void runNative(const std::function<void()>& work) {
    std::optional<InterruptScope> interrupts;
    if (utils::isMainThread())
        interrupts.emplace();

    std::exception_ptr failure;
    try {
        py::gil_scoped_release released;
        work();
    } catch (...) {
        failure = std::current_exception();
    }

    if (interrupts && interrupts->end())
        raiseKeyboardInterrupt();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace alm::host
