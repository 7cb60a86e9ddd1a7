/*
 * Runs a worker over small jobs and checks what becomes of each request: a product, an error, or
 * neither. A test requests lengths from the worker's resource manager, calls the worker once and
 * then reads the requests, the operation status and the log. Requests have to be made before that
 * call, since the manager refuses them afterwards. Jobs may depend on each other's products, so
 * one job's failure can leave another waiting.
 */
#include "jobs/Worker.h"

#include "common/LogCapture.h"
#include "jobs/Job.h"
#include "services/OperationStatus.h"
#include "support/Messages.h"

#include <gmock/gmock.h>

namespace alm::test {

namespace {

using resource2::AnyResource;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsSupersetOf;

using Prefix = AnyResource<std::u16string>;
using Length = AnyResource<std::size_t>;

/// Produces the length of its id plus that of the prefix. The id "a>b" adds the product of "b",
/// and a few ids misbehave.
class LengthJob : public Job<Length, Prefix, Length> {
public:
    std::shared_ptr<IJob> create() const override { return std::make_shared<LengthJob>(); }

    void requestDependentResources() override {
        // Thrown while the job is still naming its dependencies. The text ends up in the request's
        // error, but the user is not notified.
        if (getID() == u"refuses")
            throwMessage<artifact_service::NoServiceForArtifact>(u"refuses");
        // An int is no std::exception and carries no text, so the request's error becomes
        // "UNKNOWN".
        if (getID() == u"crashes")
            throw 1;
        requestResource<Prefix>();
        // doWorkImpl() reads the inner length under the same condition, so the two checks have to
        // stay alike.
        if (!inner().empty())
            requestResource<Length>(inner());
    }

private:
    // What follows the first arrow: "a>bcd" gives "bcd", and "a>b>c" gives "b>c", whose own job
    // then asks for "c". The result is empty without an arrow, and no other length is needed.
    std::u16string inner() const {
        const auto arrow = getID().find(u'>');
        return arrow == std::u16string::npos ? u"" : getID().substr(arrow + 1);
    }

    void doWorkImpl() override {
        if (getID() == u"fails")
            throw std::runtime_error("out of luck");
        provide(getResource<Prefix>().size() + getID().size() +
                (inner().empty() ? 0 : getResource<Length>(inner())));
    }
};

class Working : public testing::Test {
protected:
    // Each LengthJob asks for the prefix, so it is provided before a test makes its requests. The
    // worker keeps the returned request.
    Working() { worker.providedRequests.push_back(manager.provideExternal(Prefix(u"--"))); }

    auto request(const std::u16string& id) { return manager.requestExternal<Length>(id); }

    // The order of these members matters: worker is built from status, and manager refers to an
    // object that worker holds.
    OperationStatus::SharedPtr status = OperationStatus::create(0);
    Worker<LengthJob> worker{status};
    resource2::ResourceManager& manager = *worker.resourceManager;
    LogCapture log;
};

TEST_F(Working, AProductReachesItsCallerAndTheJobsThatWaitForIt) {
    const auto outer = request(u"a>bcd");
    // The job for "a>bcd" asks for this same length, so one product has to serve both the caller
    // and that job.
    const auto inner = request(u"bcd");
    EXPECT_FALSE(inner->available());

    worker();

    // "bcd" gives 2 for the prefix plus 3, which is 5. "a>bcd" gives 2 plus 5 plus that 5, which
    // is 12.
    EXPECT_EQ(inner->getResource().getValue(), 5U);
    EXPECT_EQ(outer->getResource().getValue(), 12U);
    EXPECT_EQ(status->getProgress(), 1);
}

TEST_F(Working, AFailedJobIsReportedAndTheOthersRun) {
    std::vector<std::u16string> shown;
    status->onAnyUserNotification([&](const UserMessage& m) { shown.push_back(m.getText()); });
    const auto failed = request(u"fails");
    const auto refused = request(u"refuses");
    const auto crashed = request(u"crashes");
    const auto good = request(u"good");

    worker();

    EXPECT_TRUE(good->available());
    EXPECT_FALSE(failed->available());
    EXPECT_EQ(failed->getError(), u"out of luck");
    EXPECT_NE(refused->getError().find(u"refuses"), std::u16string::npos);
    EXPECT_EQ(crashed->getError(), u"UNKNOWN");
    // Of the three failures, the user is shown just the one thrown while the job was doing its
    // work.
    EXPECT_THAT(shown, ElementsAre(u"out of luck"));
    EXPECT_THAT(log.lines(), Contains("ERROR Job fails failed: out of luck"));
}

TEST_F(Working, JobsThatCanNeverRunCancelTheRunAfterTheOthers) {
    // Its job waits for the length of "fails", whose own job throws, so it can never start.
    const auto stuck = request(u"a>fails");
    const auto good = request(u"good");

    worker();

    EXPECT_TRUE(good->available());
    EXPECT_FALSE(stuck->available());
    EXPECT_TRUE(status->getCanceled());
    EXPECT_THAT(log.lines(), IsSupersetOf({"DEBUG Resource request with id fails not available.",
                                           "ERROR Queue not empty, needs clearing."}));
}

TEST_F(Working, SaysWhichJobClassItRunsWhenItGivesUp) {
    const LogCapture workerLog("Worker");
    const auto stuck = request(u"a>fails");

    worker();

    EXPECT_THAT(workerLog.functions(),
                ElementsAre(testing::AllOf(HasSubstr("alm::Worker<"), HasSubstr("LengthJob"))));
}

TEST_F(Working, CancellationIsReadBetweenJobs) {
    const auto first = request(u"first");
    const auto second = request(u"second");
    status->onProgress([&](OperationStatus& operation) {
        // Progress may be reported before a product exists; cancelling then could stop the first
        // job as well.
        if (first->available())
            operation.cancel();
    });

    worker();

    EXPECT_TRUE(first->available());
    EXPECT_FALSE(second->available());
    // The request that was not reached stays valid, though it has no product.
    EXPECT_TRUE(second->valid());
}

TEST_F(Working, MisuseIsRefusedAndDisturbsNothing) {
    const auto first = request(u"a");
    EXPECT_THAT([&] { request(u"a"); }, testing::ThrowsMessage<InternalException>(
                                            "Cannot request resource with same ID twice!"));
    EXPECT_THROW(first->setResource(Length(u"b", 1)), InternalException);
    // An unrequested product is logged and otherwise ignored, where the two misuses above throw.
    manager.provide(Length(u"unasked", 1));
    // The id is taken by a Length, but requests are told apart by type too, so this one is
    // accepted. No job here produces a Prefix, so it stays open.
    const auto withoutJob = manager.requestExternal<Prefix>(u"a");

    worker();

    EXPECT_TRUE(first->available());
    EXPECT_FALSE(withoutJob->available());
    EXPECT_THAT(log.lines(),
                Contains("ERROR No valid resource request found for provided resource unasked"));
    // The run is over, so nothing would handle a new request.
    EXPECT_THROW(request(u"late"), InternalException);
    EXPECT_THROW(manager.provideExternal(Prefix(u"late")), InternalException);
}

TEST(Worker, ADependencyMayBeProvidedAfterItIsRequestedAndARequestMayOutliveTheWorker) {
    std::shared_ptr<resource2::IResourceRequest> product, provided;
    {
        Worker<LengthJob> worker;
        // The job's prefix does not exist yet; it is enough that it is provided before the worker
        // runs.
        product = worker.resourceManager->requestExternal<Length>(u"a");
        provided = worker.resourceManager->provideExternal(Prefix(u""));
        worker();
    }
    // The worker is gone by now. Letting go of one request and reading the other must not depend
    // on it.
    provided.reset();
    EXPECT_TRUE(product->available());
}

} // namespace

} // namespace alm::test
