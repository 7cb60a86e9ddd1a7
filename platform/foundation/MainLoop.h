#pragma once

#include <functional>
#include <future>
#include <memory>

namespace alm::utils {

/// Whether the caller is on the thread that attached the main loop or, while none is attached, on
/// the thread that started the process.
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
    /// Makes the calling thread the main thread and gives the process a command distributor.
    /// `wakeUp` is called on the posting thread whenever a command has been posted.
    static void attach(std::function<void()> wakeUp = {});
    /// Commands that have not run yet fail with "No CmdDistributor available".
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
    /// Posts a command for the main thread's next processEvents. The future gives what it threw or,
    /// with no main loop attached, the std::runtime_error "No CmdDistributor available".
    static std::future<void> enqueueWithFuture(std::function<void()> command);
};

} // namespace cmddistributor
