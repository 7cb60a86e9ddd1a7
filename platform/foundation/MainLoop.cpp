#include "foundation/MainLoop.h"

#include "foundation/Messages.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <sstream>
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
        done.set_exception(std::make_exception_ptr(
            Exception<project_except::NoMainLoop>(project_except::NoMainLoop())));
    }

    std::function<void()> function;
    std::promise<void> done;
    /// Names the command for its withdrawal.
    std::uint64_t number = 0;
};

/// The mutex is never held while a caller's code runs.
struct Loop {
    std::mutex mutex;
    /// The kernel's id of the main thread; empty while no main loop is attached.
    std::optional<pid_t> mainThread;
    std::shared_ptr<const std::function<void()>> awaitMainThread;
    std::chrono::milliseconds patience{0};
    std::deque<Command> commands;
    std::uint64_t commandsPosted = 0;
    std::vector<std::weak_ptr<IEventSource>> sources;
};

Loop& theLoop();

/// The mutex is held across fork(), so that the child's copy of the loop is whole. In the child
/// the forking thread is the only thread, so it is the main thread there, and nobody waits for the
/// commands of the parent's threads.
void holdAcrossFork() {
    theLoop().mutex.lock();
}

void releaseInParent() {
    theLoop().mutex.unlock();
}

void releaseInChild() {
    auto& loop = theLoop();
    if (loop.mainThread)
        loop.mainThread = ::gettid();
    loop.commands.clear();
    loop.mutex.unlock();
}

/// Never destroyed, because projects are closed while the process exits.
Loop& theLoop() {
    static auto& loop = []() -> Loop& {
        auto& made = *new Loop;
        ::pthread_atfork(holdAcrossFork, releaseInParent, releaseInChild);
        return made;
    }();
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

void MainLoop::attach(std::function<void()> awaitMainThread, std::optional<int> thread,
                      std::chrono::milliseconds patience) {
    auto shared = std::make_shared<const std::function<void()>>(std::move(awaitMainThread));
    auto& loop = theLoop();
    const std::lock_guard lock(loop.mutex);
    loop.mainThread = thread.value_or(::gettid());
    loop.awaitMainThread.swap(shared);
    loop.patience = patience;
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

using Clock = std::chrono::steady_clock;

struct Posted {
    std::future<void> done;
    /// Null when the command could not be posted.
    std::shared_ptr<const std::function<void()>> awaitMainThread;
    std::uint64_t number = 0;
    Clock::time_point deadline;
    std::chrono::milliseconds patience{0};
};

Posted post(std::function<void()> command) {
    alm::utils::Command posted{std::move(command), {}};
    Posted result;
    result.done = posted.done.get_future();

    auto& loop = alm::utils::theLoop();
    const std::lock_guard lock(loop.mutex);
    if (!loop.mainThread) {
        posted.refuse();
        return result;
    }
    posted.number = ++loop.commandsPosted;
    loop.commands.push_back(std::move(posted));
    result.awaitMainThread = loop.awaitMainThread;
    result.number = loop.commandsPosted;
    result.patience = loop.patience;
    result.deadline = Clock::now() + loop.patience;
    return result;
}

/// Whether the command was still waiting to be taken up, in which case it never runs now.
bool withdraw(std::uint64_t number) {
    auto& loop = alm::utils::theLoop();
    const std::lock_guard lock(loop.mutex);
    const auto found = std::ranges::find(loop.commands, number, &alm::utils::Command::number);
    if (found == loop.commands.end())
        return false;
    loop.commands.erase(found);
    return true;
}

std::string inSeconds(std::chrono::milliseconds duration) {
    std::ostringstream text;
    text << std::chrono::duration<double>(duration).count();
    return text.str();
}

} // namespace

std::future<void> CmdDistributor::enqueueWithFuture(std::function<void()> command) {
    return post(std::move(command)).done;
}

void CmdDistributor::runOnMainThread(std::function<void()> command) {
    if (alm::utils::isMainThread())
        return command();

    auto posted = post(std::move(command));
    if (posted.awaitMainThread && *posted.awaitMainThread) {
        try {
            (*posted.awaitMainThread)();
        } catch (...) {
            withdraw(posted.number);
            throw;
        }
    }
    // The host may give up before the command is taken up, and some hosts never run the loop.
    if (posted.awaitMainThread &&
        posted.done.wait_until(posted.deadline) != std::future_status::ready &&
        withdraw(posted.number))
        alm::throwMessage<alm::project_except::MainThreadNotResponding>(inSeconds(posted.patience));
    posted.done.get();
}

} // namespace cmddistributor
