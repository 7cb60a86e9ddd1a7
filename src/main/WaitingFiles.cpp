// What the service tells of the file changes that it has observed and not yet applied.

#include "main/ArtifactService.h"
#include "storage/ArtifactTracker.h"

#include <algorithm>

namespace alm {

std::size_t ArtifactService::getNumWaitingFiles() const {
    throwIfProjectClosed();
    return tracker_->getNumRecords();
}

std::vector<std::u16string> ArtifactService::trackerPollRecords() const {
    throwIfProjectClosed();
    auto records = tracker_->pollRecords();
    records.erase(std::unique(records.begin(), records.end()), records.end());
    return records;
}

bool ArtifactService::trackerHasRecords() const {
    return getNumWaitingFiles() != 0;
}

std::size_t ArtifactService::trackerGetNumRecords() const {
    return trackerPollRecords().size();
}

} // namespace alm
