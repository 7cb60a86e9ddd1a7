#pragma once

#include "jobs/Job.h"
#include "jobs/SharedResources.h"

namespace alm::artifactservice {

/// Connects the references that name the file whose uuid is the job's id to their targets in it.
///
/// The file is opened only for targets that the graph does not have, to ask what became of them. A
/// failure of its handler is logged and the connections made so far stay. Where the handler may
/// have read another content than the one whose elements the graph holds, as the file was written
/// meanwhile or by a write that no event told of, nothing is connected: the file's analysis is
/// asked for, and its resolution stays pending behind it. A file that was not analysed
/// successfully is passed over; its next analysis makes it pending again.
class ElementResolutionJob final : public Job<CompletionMark, GraphResource, PendingListResource> {
public:
    std::shared_ptr<IJob> create() const override;
    void requestDependentResources() override;

private:
    void doWorkImpl() override;
};

} // namespace alm::artifactservice
