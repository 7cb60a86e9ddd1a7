/*
 * Keeps evidence builders in a map under the id of their task, guarded by one mutex. `insert`
 * takes the id from the builder's template, and the lookups compute it from type and custom id.
 */
#include "staleness/EvidenceCache.h"

#include "staleness/EvidenceBuilder.h"

#include <stdexcept>

namespace alm::artifactservice::staleness {

std::shared_ptr<EvidenceCache> EvidenceCache::get() {
    // The constructor is private, which rules out make_shared. The language makes the first call
    // initialise the static once, even with several threads.
    static const std::shared_ptr<EvidenceCache> instance(new EvidenceCache);
    return instance;
}

void EvidenceCache::insert(std::shared_ptr<EvidenceBuilder> builder) {
    if (!builder)
        throw std::invalid_argument("Cannot cache an empty evidence builder.");
    const Uuid id = builder->getTemplate().getId();

    // A builder's destructor calls into the host, so the one replaced outlives the lock.
    const std::lock_guard lock(mutex_);
    // A new id starts as a null slot. After the swap the parameter holds the old builder, and it
    // is destroyed after the local lock.
    builders_[id].swap(builder);
}

std::shared_ptr<EvidenceBuilder> EvidenceCache::try_get(const std::string& type,
                                                        const std::string& customId) const {
    const std::lock_guard lock(mutex_);
    const auto found = builders_.find(TaskEvidence::createId(type, customId));
    // The cache keeps its own reference, so the caller shares the builder with later callers.
    return found == builders_.end() ? nullptr : found->second;
}

std::shared_ptr<EvidenceBuilder> EvidenceCache::try_pop(const std::string& type,
                                                        const std::string& customId) {
    const std::lock_guard lock(mutex_);
    // Finding and removing happen under one lock, so two threads cannot pop the same entry.
    auto node = builders_.extract(TaskEvidence::createId(type, customId));
    return node ? std::move(node.mapped()) : nullptr;
}

bool EvidenceCache::isCached(const std::string& type, const std::string& customId) const {
    // Takes no lock itself, because `try_get` locks a mutex that is not recursive.
    return try_get(type, customId) != nullptr;
}

std::uint64_t EvidenceCache::size() const {
    const std::lock_guard lock(mutex_);
    return builders_.size();
}

void EvidenceCache::clear() {
    Builders removed; // Outlives the lock, as in insert.
    const std::lock_guard lock(mutex_);
    builders_.swap(removed);
}

} // namespace alm::artifactservice::staleness
