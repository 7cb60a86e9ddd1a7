/*
 * Runs a job at most once, turning an exception of its work into a log entry, an error on its
 * request and a message to the user.
 */
#include "jobs/IJob.h"

#include "jobs/ResourceRequest.h"
#include "services/OperationStatus.h"

namespace alm {

void IJob::setResourceRequestToFulfill(
    const std::shared_ptr<resource2::IResourceRequest>& request) {
    id_ = request->getResourceID();
    setRequestToFulfill(request);
}

void IJob::doWork() {
    if (completed_ || !dependentResourcesAvailable())
        return;
    // Set before the work starts, so that a job that throws counts as completed too and is not run
    // again.
    completed_ = true;
    try {
        doWorkImpl();
    } catch (const IUserException& exception) {
        fail(UserMessage::error(exception));
    } catch (...) {
        fail(UserMessage::error(currentExceptionText()));
    }
    // Reached after success and failure alike.
    status_->progress();
}

void IJob::fail(const UserMessage& error) {
    const auto text = error.getText();
    jobLogger_.error("Job {0} failed: {1}", id_, text);
    setError(text);
    notifyUser(error);
}

void IJob::notifyUser(const UserMessage& message) const {
    status_->notifyUser(message);
}

void IJob::updateMessage(resource_core::BaseMsgID id) const {
    status_->updateMessage(std::move(id));
}

} // namespace alm
