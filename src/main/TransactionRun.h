#pragma once

#include "main/ArtifactService.h"

namespace alm::artifactservice {

/// One pass over the pending work, in phases of a fixed order: file changes, search path, analysis,
/// file resolution, element resolution, shared data. Each phase records work for the later ones.
///
/// Whatever a phase has taken from the list and not finished is pending again when it ends, also
/// by an exception. A commit that cannot be written, as on a full disk, is told to the user as an
/// error, in every phase alike, and the later phases still run. After a cancellation only the
/// shared data is still updated.
struct TransactionRun {
    /// Runs the phases of the given types. False when the run was cancelled.
    bool execute(const ArtifactService::TransactionMap& transactions) const;

    /// Asked anew by each phase, since a listener may reset the service.
    std::function<std::shared_ptr<gdb::Graph>()> graph;
    std::shared_ptr<SafeMultiTransactionList> list;
    std::shared_ptr<ArtifactTracker> tracker;
    fl::filesystem::upath projectRoot;
    ArtifactService::StatusPtr status;
    /// Where set, gets the files whose analysis was dropped, as they were written while read.
    ArtifactService::UuidSet* changedWhileRead = nullptr;
    /// Where set, holds the files whose latest analysis read them and stored a failure, which
    /// records them again by design. Each file that the analysis phase takes joins or leaves it.
    ArtifactService::UuidSet* failuresAsRead = nullptr;
};

} // namespace alm::artifactservice
