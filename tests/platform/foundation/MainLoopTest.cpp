/*
 * Checks that commands from any thread run on the main thread, which is the one that attached to
 * the main loop or was named when attaching. Commands are queued by `enqueueWithFuture`, or by
 * `runOnMainThread`, which also waits for the result, and they run once the main thread calls
 * `processEvents`. The callback given to `attach` tells the host that a thread is waiting. Most
 * tests write what ran into `trace` and compare it at the end. The loop is shared by the whole
 * process, so the fixture detaches after each test.
 */
#include "foundation/MainLoop.h"

#include "foundation/Messages.h"

#include <gmock/gmock.h>

#include <sys/wait.h>
#include <unistd.h>

#include <semaphore>
#include <thread>

namespace alm::test {

namespace {

using cmddistributor::CmdDistributor;
using testing::ThrowsMessage;
using utils::isMainThread;
using utils::MainLoop;

struct Source : utils::IEventSource {
    void processEvents() override { action(); }

    std::function<void()> action;
};

// The caller has to keep the returned pointer: a source whose last pointer is gone is no longer
// run.
std::shared_ptr<Source> addSource(std::function<void()> action) {
    auto source = std::make_shared<Source>();
    source->action = std::move(action);
    MainLoop::addEventSource(source);
    return source;
}

class TheMainLoop : public testing::Test {
protected:
    // Runs while `trace` still exists, to which commands left in the queue may refer.
    ~TheMainLoop() override { MainLoop::detach(); }

    std::string trace;
};

TEST_F(TheMainLoop, RunsAnotherThreadsCommandOnTheMainThreadOnly) {
    // Nobody waits for this command.
    MainLoop::attach([&] { trace += "awaited "; });
    std::future<void> done;
    std::jthread([&] {
        done = CmdDistributor::enqueueWithFuture([&] {
            trace += isMainThread() ? "main" : "other";
            throw std::logic_error("failed");
        });
        // Called on another thread, this must not take up the command, or the trace would read
        // "other".
        MainLoop::processEvents();
    }).join();

    // Runs the command without throwing. Its exception is kept in the future and comes out of
    // `get` below.
    MainLoop::processEvents();
    ASSERT_EQ(trace, "main");
    EXPECT_THROW(done.get(), std::logic_error);
}

TEST_F(TheMainLoop, AThreadThatWaitsForItsCommandLetsTheHostRunTheMainLoop) {
    std::counting_semaphore<> awaited{0};
    // Called once a thread begins to wait, so after `acquire` returns there is a command for the
    // main loop to run.
    MainLoop::attach([&] { awaited.release(); });
    std::jthread waiting([&] {
        CmdDistributor::runOnMainThread([&] { trace += isMainThread() ? "main" : "other"; });
        // Needs no lock: `runOnMainThread` returns only after the command has run, and the test
        // reads `trace` after the join.
        trace += ", then done";
    });
    awaited.acquire();
    MainLoop::processEvents();
    waiting.join();
    EXPECT_EQ(trace, "main, then done");

    // On the main thread the command runs directly: its exception reaches the caller, and the host
    // is not asked to run the loop.
    const auto fail = [] { throw std::logic_error("failed at once"); };
    EXPECT_THROW(CmdDistributor::runOnMainThread(fail), std::logic_error);
    EXPECT_FALSE(awaited.try_acquire());
}

TEST_F(TheMainLoop, AThreadThatWaitsGivesUpWhenTheMainThreadDoesNotTakeItsCommandUp) {
    using NotResponding = Exception<project_except::MainThreadNotResponding>;
    struct Case {
        std::function<void()> awaitMainThread;
        std::string failure;
    };
    const Case cases[] = {
        {[] {}, "waited 0.001 seconds for that thread"},
        {[] { throw std::runtime_error("interrupted"); }, "interrupted"},
    };
    for (const auto& [awaitMainThread, failure] : cases) {
        // One millisecond is the "0.001 seconds" of the first message. In the second case the
        // callback itself throws, and its exception ends the wait.
        MainLoop::attach(awaitMainThread, {}, std::chrono::milliseconds(1));
        std::string thrown;
        std::jthread([&] {
            try {
                CmdDistributor::runOnMainThread([&] { trace += "ran"; });
            } catch (const NotResponding& error) {
                thrown = error.what();
            } catch (const std::runtime_error& error) {
                thrown = error.what();
            }
        }).join();
        EXPECT_THAT(thrown, testing::HasSubstr(failure));

        // Withdrawn, so a main loop that comes to it later does not run it.
        MainLoop::processEvents();
        EXPECT_EQ(trace, "");
    }
}

TEST_F(TheMainLoop, AForkedChildRunsCommandsOnTheThreadThatForked) {
    MainLoop::attach();
    const auto forkAndCheck = [this] {
        // Still queued when the process forks, so the child gets a copy of it. Only the parent may
        // run it; in the child the trace would no longer be exactly "main".
        CmdDistributor::enqueueWithFuture([&] { trace += "parent's "; });
        const pid_t child = ::fork();
        if (child == 0) {
            // A child that waits for a main thread it does not have is killed.
            ::alarm(60);
            MainLoop::processEvents();
            CmdDistributor::runOnMainThread([&] { trace += isMainThread() ? "main" : "other"; });
            ::_exit(trace == "main" ? 0 : 1);
        }
        // The status is 0 only if the child left by itself with code 0. One ended by the alarm
        // gives another value.
        int status = 0;
        ::waitpid(child, &status, 0);
        return status;
    };

    EXPECT_EQ(forkAndCheck(), 0);
    int status = -1;
    // Forks on a thread that is not the main thread. It is the only thread the child has, so it
    // has to become the main thread there.
    std::jthread([&] { status = forkAndCheck(); }).join();
    EXPECT_EQ(status, 0);

    MainLoop::processEvents();
    EXPECT_EQ(trace, "parent's parent's ");
}

TEST_F(TheMainLoop, TheMainThreadIsTheOneThatAttached) {
    // Holds before anything is attached.
    EXPECT_TRUE(isMainThread());
    std::jthread([] {
        EXPECT_FALSE(isMainThread());
        MainLoop::attach();
        EXPECT_TRUE(isMainThread());
    }).join();
    EXPECT_FALSE(isMainThread());
}

TEST_F(TheMainLoop, AnotherThreadMayMakeThisTheMainThread) {
    const int thisThread = ::gettid();
    // The thread is named by its kernel id, so it need not take part in the call itself.
    std::jthread([thisThread] {
        MainLoop::attach({}, thisThread);
        EXPECT_FALSE(isMainThread());
    }).join();
    EXPECT_TRUE(isMainThread());
}

TEST_F(TheMainLoop, CommandsFailOnceItIsDetached) {
    MainLoop::attach();
    auto waiting = CmdDistributor::enqueueWithFuture([] {});
    MainLoop::detach();
    auto late = CmdDistributor::enqueueWithFuture([] {});
    // One command was queued before detaching and one after. Both futures must be given an error,
    // as `get` would otherwise wait forever.
    for (auto* future : {&waiting, &late}) {
        EXPECT_THROW(future->get(), Exception<project_except::NoMainLoop>);
    }
}

TEST_F(TheMainLoop, CommandsKeepTheirOrderWhenOneProcessesEventsItself) {
    MainLoop::attach();
    // By the time this runs, 'b' is already queued and 'c' comes after it. The nested
    // `processEvents` must not let 'c' overtake 'b'.
    CmdDistributor::enqueueWithFuture([&] {
        trace += 'a';
        CmdDistributor::enqueueWithFuture([&] { trace += 'c'; });
        MainLoop::processEvents();
    });
    CmdDistributor::enqueueWithFuture([&] { trace += 'b'; });
    MainLoop::processEvents();
    EXPECT_EQ(trace, "abc");
}

TEST_F(TheMainLoop, AFailingSourceKeepsNothingElseFromRunning) {
    MainLoop::attach();
    std::shared_ptr<Source> released;
    // Ends the next source while the loop is going through them, then fails. The loop has to
    // notice that `released` is gone and still run the last source and the command.
    const auto first = addSource([&] {
        released.reset();
        throw std::runtime_error("first");
    });
    released = addSource([&] { trace += "released "; });
    const auto last = addSource([&] {
        trace += "last ";
        throw std::runtime_error("last");
    });
    CmdDistributor::enqueueWithFuture([&] { trace += "command"; });

    // Only the first exception is thrown, and not before everything else has run. The later one is
    // dropped.
    EXPECT_THAT(&MainLoop::processEvents, ThrowsMessage<std::runtime_error>("first"));
    EXPECT_EQ(trace, "last command");
}

} // namespace

} // namespace alm::test
