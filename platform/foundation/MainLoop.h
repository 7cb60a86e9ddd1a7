#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>

namespace alm::utils {

/// Whether the caller is on the main thread: the one that the main loop was attached to or, while
/// none is attached, the thread that started the process. In a child of fork() the thread that
/// forked is the main thread, since it is the child's only one.
bool isMainThread();

/// Something that is polled in place of having a thread: a file observer, a project's settings.
class IEventSource {
public:
    virtual ~IEventSource() = default;
    /// Delivers everything that happened before the call. Never blocks.
    virtual void processEvents() = 0;
};

/// The host's main loop. Nothing runs by itself: the host calls processEvents.
class MainLoop {
public:
    /// Makes a thread the main thread and gives the process a command distributor. `thread` is the
    /// kernel's id of that thread (gettid), by default the caller's.
    ///
    /// `awaitMainThread` is called by a thread that has posted a command and is about to wait for
    /// it, so that a host whose main thread is busy elsewhere can have it run the command. It is
    /// never called for a command that nobody waits for. `patience` is how long such a thread
    /// waits for the main thread to take the command up; see runOnMainThread.
    ///
    /// A child of fork() keeps the main loop, with the forking thread as its main thread, and
    /// drops the commands that were waiting: they belong to the parent's threads.
    static void attach(std::function<void()> awaitMainThread = {}, std::optional<int> thread = {},
                       std::chrono::milliseconds patience = std::chrono::seconds(10));
    /// Commands that have not run yet fail with alm::project_except::NoMainLoop.
    static void detach();

    /// The source is held weakly.
    static void addEventSource(const std::shared_ptr<IEventSource>& source);

    /// Polls every event source and, on the main thread, runs the posted commands.
    ///
    /// May be called from a callback that it runs, but not while another thread uses a service. A
    /// source that throws does not keep the others from being polled; the first exception leaves
    /// at the end.
    static void processEvents();

    /// While set, every operation reports itself cancelled. Safe in a signal handler.
    static void setInterrupted(bool interrupted);
    static bool isInterrupted();
};

} // namespace alm::utils

namespace cmddistributor {

/// Hands work to the main thread. Safe from any thread.
class CmdDistributor {
public:
    /// Posts a command for the main thread's next processEvents, and returns at once. The future
    /// gives what it threw or, with no main loop attached, alm::project_except::NoMainLoop.
    static std::future<void> enqueueWithFuture(std::function<void()> command);

    /// Runs a command on the main thread and rethrows what it threw: at once on the main thread,
    /// and from another thread by posting it and waiting for it, with the host's `awaitMainThread`
    /// called first. From another thread without a main loop it throws
    /// alm::project_except::NoMainLoop.
    ///
    /// The wait is bounded: when the main thread has not taken the command up within the
    /// patience given to attach, or `awaitMainThread` throws, the command is withdrawn, so that it
    /// never runs, and the call throws alm::project_except::MainThreadNotResponding or what
    /// `awaitMainThread` threw. A command that the main thread has taken up is waited for until
    /// it ends.
    static void runOnMainThread(std::function<void()> command);
};

} // namespace cmddistributor
