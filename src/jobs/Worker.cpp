/*
 * Works through the queue shared with the resource manager, on the calling thread. A job not
 * completed by doWork goes back in, until the queue is empty, the status is cancelled or pop
 * yields no job.
 */
#include "jobs/Worker.h"

#include "jobs/IJob.h"
#include "jobs/JobQueue.h"
#include "services/OperationStatus.h"

namespace alm {

namespace {

constexpr utils::Logger logger("Worker");

} // namespace

// The initialiser of resourceManager reads queue_ and status_, so both must stay declared before
// it.
WorkerBase::WorkerBase(std::shared_ptr<OperationStatus> status)
    : status_(status ? std::move(status) : OperationStatus::create(1)),
      queue_(std::make_shared<JobQueue>()),
      resourceManager(resource2::ResourceManager::create(queue_, status_)) {}

void WorkerBase::run(const utils::LogFormat& stuck) {
    status_->start();
    resourceManager->setRunPhase();
    providedRequests.clear();

    while (!queue_->empty() && !status_->getCanceled()) {
        auto job = queue_->pop();
        if (!job) {
            logger.error(stuck);
            status_->cancel();
            break;
        }
        job->doWork();
        if (!job->completed())
            queue_->push(std::move(job));
    }

    queue_->clear();
    resourceManager->cleanup();
}

} // namespace alm
