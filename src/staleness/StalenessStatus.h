#pragma once

#include "foundation/Uuid.h"

namespace alm::artifactservice::staleness {

/// The verdict on one task.
struct StalenessStatus {
    Uuid TaskUuid{};
    /// An input or output has changed, has failed its analysis or is gone.
    bool DirectStale = false;
    /// A task upstream is stale or gone.
    bool TransitiveStale = false;
    /// A live query gives another result, or fails.
    bool QueryStale = false;
    /// Any of the three.
    bool Stale = false;

    bool operator==(const StalenessStatus&) const = default;
};

} // namespace alm::artifactservice::staleness
