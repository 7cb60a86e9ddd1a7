#include "foundation/MainLoop.h"

#include <unistd.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace alm::utils {

namespace {

struct Command {
    void run() {
        try {
            function();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    }

    void refuse() {
        done.set_exception(
            std::make_exception_ptr(std::runtime_error("No CmdDistributor available")));
    }

    std::function<void()> function;
    std::promise<void> done;
};

/// The mutex is never held while a caller's code runs.
struct Loop {
    std::mutex mutex;
    /// The kernel's id of the main thread; empty while no main loop is attached.
    std::optional<pid_t> mainThread;
    std::shared_ptr<const std::function<void()>> awaitMainThread;
    std::deque<Command> commands;
    std::vector<std::weak_ptr<IEventSource>> sources;
};

/// Never destroyed, because projects are closed while the process exits.
Loop& theLoop() {
    static auto& loop = *new Loop;
    return loop;
}

std::atomic<bool> interruptFlag = false;
static_assert(decltype(interruptFlag)::is_always_lock_free, "set by signal handlers");

/// Returns the first exception.
std::exception_ptr pollSources(Loop& loop) {
    std::unique_lock lock(loop.mutex);
    // Still weak: a source that an earlier one's callback releases must not be polled.
    const auto sources = loop.sources;
    lock.unlock();

    std::exception_ptr failure;
    for (const auto& weakSource : sources) {
        try {
            if (const auto source = weakSource.lock())
                source->processEvents();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    return failure;
}

std::optional<Command> takeCommand(Loop& loop) {
    const std::lock_guard lock(loop.mutex);
    if (loop.commands.empty() || loop.mainThread != ::gettid())
        return std::nullopt;
    auto command = std::move(loop.commands.front());
    loop.commands.pop_front();
    return command;
}

void runCommands(Loop& loop) {
    std::unique_lock lock(loop.mutex);
    // Only as many as there are now, or a command that posts another would never let the call end.
    auto count = loop.commands.size();
    lock.unlock();

    // One at a time, so that the order holds when a command processes events itself.
    for (; count > 0; --count) {
        auto command = takeCommand(loop);
        if (!command)
            break;
        command->run();
    }
}

} // namespace

bool isMainThread() {
    auto& loop = theLoop();
    const std::lock_guard lock(loop.mutex);
    return loop.mainThread.value_or(::getpid()) == ::gettid();
}

void MainLoop::attach(std::function<void()> awaitMainThread, std::optional<int> thread) {
    auto shared = std::make_shared<const std::function<void()>>(std::move(awaitMainThread));
    auto& loop = theLoop();
    const std::lock_guard lock(loop.mutex);
    loop.mainThread = thread.value_or(::gettid());
    loop.awaitMainThread.swap(shared);
}

void MainLoop::detach() {
    auto& loop = theLoop();
    std::unique_lock lock(loop.mutex);
    loop.mainThread.reset();
    const auto awaitMainThread = std::move(loop.awaitMainThread);
    auto commands = std::exchange(loop.commands, {});
    lock.unlock();

    for (auto& command : commands)
        command.refuse();
}

void MainLoop::addEventSource(const std::shared_ptr<IEventSource>& source) {
    auto& loop = theLoop();
    const std::lock_guard lock(loop.mutex);
    std::erase_if(loop.sources, [](const auto& known) { return known.expired(); });
    loop.sources.push_back(source);
}

void MainLoop::processEvents() {
    const auto failure = pollSources(theLoop());
    runCommands(theLoop());
    if (failure)
        std::rethrow_exception(failure);
}

void MainLoop::setInterrupted(bool interrupted) {
    interruptFlag = interrupted;
}

bool MainLoop::isInterrupted() {
    return interruptFlag;
}

} // namespace alm::utils

namespace cmddistributor {

namespace {

/// Also gives the host's `awaitMainThread`, null when the command could not be posted.
std::pair<std::future<void>, std::shared_ptr<const std::function<void()>>>
post(std::function<void()> command) {
    alm::utils::Command posted{std::move(command), {}};
    auto future = posted.done.get_future();

    auto& loop = alm::utils::theLoop();
    const std::lock_guard lock(loop.mutex);
    if (!loop.mainThread) {
        posted.refuse();
        return {std::move(future), nullptr};
    }
    loop.commands.push_back(std::move(posted));
    return {std::move(future), loop.awaitMainThread};
}

} // namespace

std::future<void> CmdDistributor::enqueueWithFuture(std::function<void()> command) {
    return post(std::move(command)).first;
}

void CmdDistributor::runOnMainThread(std::function<void()> command) {
    if (alm::utils::isMainThread())
        return command();

    auto [future, awaitMainThread] = post(std::move(command));
    if (awaitMainThread && *awaitMainThread)
        (*awaitMainThread)();
    future.get();
}

} // namespace cmddistributor
