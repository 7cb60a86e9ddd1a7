#pragma once

#include "artifacts/Types.h"
#include "foundation/Uuid.h"
#include "jobs/Job.h"
#include "jobs/SharedResources.h"

#include <chrono>
#include <optional>

namespace alm::artifactservice {

struct AnalysisResult {
    Uuid artifactUuid;
    /// The file was not skipped, whether its analysis then succeeded or not.
    bool analyzed = false;
    /// The artifact is gone: it was already, or its file has vanished.
    bool removed = false;
    /// The file was written while it was read, or may have been, or a writer was still at work on
    /// it: so the result was dropped, a failure included, and it is pending again.
    bool changedWhileRead = false;
    /// With changedWhileRead: from when on a new attempt may take the file in, which is once its
    /// stamp has settled.
    std::optional<std::chrono::system_clock::time_point> retryFrom = {};
    AnalysisStatusType status = AnalysisStatusType::NONE;
};

/// Brings the file artifact whose uuid is the job's id up to date with the file's content.
///
/// A failure of the analysis is that file's status: its earlier elements and checksum stay, and it
/// is pending again. A failure of a content that a writer was still writing is none. The job itself
/// fails only when it cannot store what it found.
class AnalysisJob final
    : public Job<resource2::AnyResource<AnalysisResult>, GraphResource, PendingListResource> {
public:
    std::shared_ptr<IJob> create() const override;
    void requestDependentResources() override;

private:
    void doWorkImpl() override;
};

} // namespace alm::artifactservice
