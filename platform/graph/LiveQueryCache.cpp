/*
 * Answers a named query from a map of earlier results, keyed by the configuration's identity, and
 * drops the whole map when the revision of the queried classes has moved. The mutex is not held
 * while a query runs, so a long one does not keep other callers waiting.
 */
#include "graph/LiveQueryCache.h"

#include "graph/NamedQueries.h"
#include "model/Store.h"

#include <utility>

namespace alm::gdb {

namespace {

/// Task evidence is left out: no query reads it, and a staleness update changes it between queries.
std::uint64_t revisionOfQueriedClasses(const qf::zero::Store& store) {
    return store.revision(ArtifactClass) + store.revision(RelationshipClass) +
           store.revision(SharedPropertyClass) + store.revision(AssociationClass);
}

} // namespace

QueryResult LiveQueryCache::run(const qf::zero::Model& model,
                                const QueryConfiguration& configuration) {
    const Uuid identity = configuration.getIdentity();
    const auto revision = revisionOfQueriedClasses(model.store());
    {
        const std::lock_guard lock(mutex_);
        if (std::exchange(revision_, revision) != revision)
            results_ = {};
        if (const auto cached = results_.find(identity); cached != results_.end())
            return cached->second;
    }
    auto result = runNamedQuery(model, configuration);
    const std::lock_guard lock(mutex_);
    // When two threads ran the same query at once, the entry made first stays and `emplace`
    // changes nothing.
    results_.emplace(identity, result);
    return result;
}

void LiveQueryCache::clear() {
    const std::lock_guard lock(mutex_);
    results_ = {};
}

} // namespace alm::gdb
