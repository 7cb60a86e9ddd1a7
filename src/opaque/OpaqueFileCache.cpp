/*
 * Holds one map of records behind one mutex, which each method that touches the map locks for
 * itself. The insert overloads all end in the one that takes the separate values and builds a new
 * record from them. Lookups copy records out, while pop hands over the stored one and remove
 * builds on pop. The mutex is not recursive, so a method that calls another must not hold it.
 */
#include "opaque/OpaqueFileCache.h"

namespace alm::artifactservice::opaque {

std::shared_ptr<OpaqueFileCache> OpaqueFileCache::getInstance() {
    // The language initialises a local static once, even when threads race here. Plain new is
    // needed because make_shared cannot reach the private constructor.
    static const std::shared_ptr<OpaqueFileCache> instance(new OpaqueFileCache);
    return instance;
}

bool OpaqueFileCache::insert(const std::u16string& address, const std::u16string& type,
                             const Uuid& uuid, const std::shared_ptr<gdb::Graph>& graph,
                             const std::vector<Uuid>& resultSetUuids) {
    // Built before locking, so that other threads do not wait for the copying. The record is
    // discarded if the address turns out to be taken.
    auto record = std::make_shared<OpaqueFileContents>(address, type, uuid, graph, resultSetUuids);
    const std::lock_guard lock(mutex_);
    // The first record wins: a second insert for the same address returns false and leaves the
    // stored uuid and result sets as they were.
    return records_.try_emplace(address, std::move(record)).second;
}

bool OpaqueFileCache::insert(const ContentsPtr& contents) {
    return contents && insert(*contents);
}

bool OpaqueFileCache::insert(const OpaqueFileContents& contents) {
    return insert(contents.getAddress(), contents.getType(), contents.getUuid(),
                  contents.getGraph(), contents.getResultSetUuids());
}

OpaqueFileCache::ContentsPtr OpaqueFileCache::get(const std::u16string& address) const {
    const std::lock_guard lock(mutex_);
    const auto entry = records_.find(address);
    // Copied while the lock is held, since a concurrent pop or clear could invalidate the
    // iterator.
    return entry == records_.end() ? nullptr : std::make_shared<OpaqueFileContents>(*entry->second);
}

std::vector<OpaqueFileCache::ContentsPtr> OpaqueFileCache::get() const {
    const std::lock_guard lock(mutex_);
    std::vector<ContentsPtr> copies;
    copies.reserve(records_.size());
    for (const auto& [address, record] : records_)
        copies.push_back(std::make_shared<OpaqueFileContents>(*record));
    return copies;
}

OpaqueFileCache::ContentsPtr OpaqueFileCache::pop(const std::u16string& address) {
    const std::lock_guard lock(mutex_);
    // Unlinks the entry without copying the record; an absent address yields an empty node, hence
    // the null.
    auto entry = records_.extract(address);
    return entry ? std::move(entry.mapped()) : nullptr;
}

bool OpaqueFileCache::remove(const std::u16string& address) {
    return pop(address) != nullptr;
}

void OpaqueFileCache::clear() {
    const std::lock_guard lock(mutex_);
    records_.clear();
}

std::uint64_t OpaqueFileCache::count() const {
    const std::lock_guard lock(mutex_);
    return records_.size();
}

} // namespace alm::artifactservice::opaque
