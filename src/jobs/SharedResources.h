#pragma once

#include "jobs/Resource.h"

#include <memory>

namespace alm {
class ArtifactTracker;
}
namespace alm::gdb {
class Graph;
}

namespace alm::artifactservice {

class SafeMultiTransactionList;

// What the service lends to the jobs of a run, each under the empty id.
using GraphResource = resource2::AnyResource<std::shared_ptr<gdb::Graph>>;
using PendingListResource = resource2::AnyResource<std::shared_ptr<SafeMultiTransactionList>>;
using TrackerResource = resource2::AnyResource<std::shared_ptr<ArtifactTracker>>;

/// The product of a job that has nothing to say but that it is done. Its value is 0.
using CompletionMark = resource2::AnyResource<int>;

} // namespace alm::artifactservice
