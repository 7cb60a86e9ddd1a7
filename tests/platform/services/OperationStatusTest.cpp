/*
 * Checks how the progress of nested operations adds up, how cancelling spreads, and how a service
 * connector announces operations and passes on messages. The progress tests record the root's
 * value at each callback, so they check every step and not just the end. The connector tests use a
 * stub that counts how often its event forwarding is set up.
 */
#include "services/OperationStatus.h"

#include "foundation/MainLoop.h"
#include "foundation/Messages.h"
#include "services/ServiceConnector.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <thread>

namespace alm::test {

namespace {

using testing::DoubleEq;
using testing::ElementsAre;

TEST(Operations, PartsCountByWeightAndACompletedOneCountsWhole) {
    // Steps that the root itself has but does not report must make no difference to the values.
    for (const unsigned rootSteps : {0, 1}) {
        const auto run = OperationStatus::create(rootSteps);
        std::vector<double> seen;
        run->onProgress([&](OperationStatus& root) { seen.push_back(root.getProgress()); });

        const auto large = run->createSubOperation(3, 0);
        const auto small = run->createSubOperation(1, 2);
        const auto job = large->createSubOperation(1, 1);
        // Its weight still counts. The job is 1 of 3 parts of large, and large is 3 of 4 parts of
        // the run, so finishing the job gives 3/4 * 1/3 = 0.25.
        large->createSubOperation(2, 1); // Dropped without ever running.
        for (const auto& operation : {job, job, large, small, small})
            operation->progress();

        // The second call on the finished job adds nothing but still reaches the listener.
        // Completing large counts its 0.75 whole in spite of the dropped part, and each of the two
        // steps of small adds 1/4 * 1/2 = 0.125.
        EXPECT_THAT(seen, ElementsAre(DoubleEq(0.25), DoubleEq(0.25), 0.75, 0.875, 1.0));
    }
}

TEST(Operations, ProgressNeverFallsAndEndsAtExactlyOne) {
    const auto run = OperationStatus::create(1);
    const auto phase = run->createSubOperation(20, 0);
    std::vector<double> seen;
    run->onProgress([&](OperationStatus& root) { seen.push_back(root.getProgress()); });

    std::vector<OperationStatus::SharedPtr> jobs;
    const auto addJobs = [&](int count) {
        while (count-- > 0)
            jobs.push_back(phase->createSubOperation(1, 1));
    };
    addJobs(7);
    // Goes by index because addJobs appends to the vector during the loop, which can invalidate
    // iterators.
    for (std::size_t next = 0; next < jobs.size(); ++next) {
        jobs[next]->progress();
        // Four of seven jobs are done here. With the new ones it is 4 of 16,007, so a plain
        // quotient would drop sharply.
        if (next == 3)
            addJobs(16'000);
    }

    EXPECT_TRUE(std::ranges::is_sorted(seen));
    // Rounding over thousands of steps must neither reach 1.0 before the last job nor miss it at
    // the end, hence the exact comparison below.
    EXPECT_LT(seen[seen.size() - 2], 1.0);
    EXPECT_EQ(seen.back(), 1.0);
}

TEST(Operations, AnyThreadOrAnInterruptCancelsTheWholeRun) {
    const auto run = OperationStatus::create(1);
    const auto part = run->createSubOperation(1, 1);

    utils::MainLoop::setInterrupted(true);
    EXPECT_TRUE(part->getCanceled());
    // The interrupt is not remembered by the operation. It has to be cleared, or the loop below
    // would end without the other thread's cancel.
    utils::MainLoop::setInterrupted(false);
    EXPECT_FALSE(part->getCanceled());

    const std::jthread other([&] { part->cancel(); });
    // Cancelling the part must reach the root; there is no time limit, so the test hangs if it
    // does not.
    while (!run->getCanceled())
        std::this_thread::yield();
}

struct Connector : IServiceConnector {
    using IServiceConnector::emitGenericEvent;

    std::u16string getServiceConnectorID() const override { return u"id"; }
    nlohmann::json serviceCallImpl(const std::string&, const nlohmann::json&,
                                   const OperationStatus::SharedPtr&) override {
        return {};
    }
    std::vector<boost::signals2::connection> addGenericEventListenerImpl() override {
        ++forwardings;
        return {};
    }

    int forwardings = 0;
};

TEST(Connectors, AServicesOperationIsAnnouncedAndSpeaksThroughTheService) {
    Connector service;
    OperationStatus::SharedPtr announced;
    std::vector<std::string> heard;
    // Must be connected before the operation is created, as the announcement comes with its
    // creation.
    service.onOperationCreated([&](const auto& operation) { announced = operation; });
    service.onAnyUserNotification([&](const UserMessage& message) {
        heard.push_back(message.getTypeName() + (' ' + message.getIdentifier()));
    });

    const auto part = createOperationForService(service, 0)->createSubOperation(1, 1);
    const artifacts::InvalidArtifact id;
    // Set on the part but read from the announced operation below, so the message has to travel
    // up.
    part->updateMessage(id);
    part->notifyUser(UserMessage::fromStringType("warning", id));
    part->notifyUser(UserMessage::error(Exception(id)));
    // A message made from plain text has no identifier, which is why the last entry expected below
    // ends in a space.
    part->notifyUser(UserMessage::error(u"text"));

    ASSERT_TRUE(announced);
    EXPECT_EQ(announced->getMessage(), UserMessage::warn(id).getText());
    EXPECT_THAT(heard, ElementsAre("warning alm:artifacts:InvalidArtifact",
                                   "error alm:artifacts:InvalidArtifact", "error "));
    EXPECT_THROW(UserMessage::fromStringType("Warning", id), std::invalid_argument);
}

TEST(Connectors, ThreadsThatSubscribeAtOnceEachHearAnEventOnce) {
    Connector service;
    int events = 0;
    int messages = 0;
    std::vector<std::jthread> threads;
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([&] {
            service.onAnyUserNotification([&](const auto&) { ++messages; });
            service.onAny([&](const auto& id, const auto& name, const auto& payload) {
                // Adds 1 only if the id, name and payload all arrive unchanged.
                events += id == u"id" && name == u"Changed" && payload == 7;
            });
        });
    }
    // Destroying the threads joins them, so all eight listeners are connected before the first
    // event is sent.
    threads.clear();

    service.emitGenericEvent(u"Changed", 7);
    service.notifyUser(UserMessage::error(u"text"));
    // A second forwarding would deliver each event twice to every listener.
    EXPECT_EQ(service.forwardings, 1);
    EXPECT_EQ(events, 4);
    EXPECT_EQ(messages, 4);
}

} // namespace

} // namespace alm::test
