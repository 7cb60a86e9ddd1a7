/*
 * Finds the next job that can run by rotating the queue.
 */
#include "jobs/JobQueue.h"

#include "jobs/IJob.h"

namespace alm {

std::shared_ptr<IJob> JobQueue::pop() {
    // One round at most; if no job is ready, the queue ends in its old order.
    for (auto untried = jobs_.size(); untried > 0; --untried) {
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        if (job->dependentResourcesAvailable())
            return job;
        jobs_.push_back(std::move(job));
    }
    for (const auto& job : jobs_)
        job->reportUnavailableRequests();
    return nullptr;
}

} // namespace alm
