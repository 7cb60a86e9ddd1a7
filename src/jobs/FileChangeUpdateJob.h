#pragma once

#include "jobs/Job.h"
#include "jobs/SharedResources.h"

namespace alm::artifactservice {

/// Applies the change records of the storage whose uuid is the job's id, in one transaction.
///
/// A new and a changed file become pending for analysis, and a vanished file loses its artifact. A
/// file that vanished in one place and appeared in another, with the same content and pairing key,
/// keeps its artifact. Records that cannot be applied go back to the tracker: all of them when the
/// job fails, and those of unreadable folders in any case.
class FileChangeUpdateJob final
    : public Job<CompletionMark, GraphResource, PendingListResource, TrackerResource> {
public:
    std::shared_ptr<IJob> create() const override;
    void requestDependentResources() override;

private:
    void doWorkImpl() override;
};

} // namespace alm::artifactservice
