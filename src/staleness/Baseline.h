#pragma once

#include "artifacts/QueryConfiguration.h"

#include <map>
#include <set>

namespace alm::artifactservice::staleness {

/// One side of a task at one moment, reduced to what later tells whether it has changed.
///
/// Whatever could not be vouched for is kept in a form that never matches: an empty checksum, or a
/// random uuid that names nothing. Such a task is stale from the start, not up to date for good.
struct Baseline {
    struct Query {
        gdb::QueryConfiguration configuration;
        std::string checksum;
    };

    /// The artifacts and tasks that were named and found.
    std::set<Uuid> items;
    /// Checksums, by the uuid of the artifact that carries them.
    std::map<Uuid, std::string> artifacts;
    /// The upstream tasks. Inputs only.
    std::set<Uuid> tasks;
    /// By the identity of the configuration. Inputs only.
    std::map<Uuid, Query> queries;
};

} // namespace alm::artifactservice::staleness
