/*
 * Moves the content into shared constant storage, so that copies of a result share it, and derives
 * the checksum once, on construction.
 */
#include "graph/QueryResult.h"

#include "foundation/Hash.h"

namespace alm::gdb {

QueryResult::QueryResult(Content content)
    : content_(std::make_shared<const Content>(std::move(content))) {
    // A sum does not depend on the order of its terms.
    for (const auto& item : content_->items) {
        const auto& uuid = item.getUuid();
        // The unsigned sum wraps on overflow without harm to its order independence. A result
        // without items keeps the checksum 0.
        checksum_ += stableHash({reinterpret_cast<const char*>(uuid.data), uuid.size()});
    }
}

std::vector<Artifact> QueryResult::getArtifacts() const {
    std::vector<Artifact> artifacts;
    artifacts.reserve(content_->items.size());
    for (const auto& item : content_->items) {
        if (auto artifact = item.as<Artifact>())
            artifacts.push_back(std::move(artifact));
    }
    return artifacts;
}

} // namespace alm::gdb
