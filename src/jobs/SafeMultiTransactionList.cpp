/*
 * Keeps sets of pending uuids by type and reports when a set, or the whole list, turns empty or
 * non-empty. Every edit goes through change, which compares emptiness before and after under the
 * exclusive lock and signals once it is released. Readers share the lock and return values or
 * copies.
 */
#include "jobs/SafeMultiTransactionList.h"

#include <boost/signals2/signal.hpp>

#include <algorithm>

namespace alm::artifactservice {

struct SafeMultiTransactionList::Signals {
    boost::signals2::signal<void(bool, TransactionType)> typeChanged;
    boost::signals2::signal<void(bool)> emptyChanged;
};

SafeMultiTransactionList::SafeMultiTransactionList() : signals_(std::make_unique<Signals>()) {}

// Defined here because the unique_ptr needs the complete Signals type to delete it.
SafeMultiTransactionList::~SafeMultiTransactionList() = default;

template <class Edit>
auto SafeMultiTransactionList::change(TransactionType type, Edit edit) {
    std::unique_lock lock(mutex_);
    // Creates the type's set on first use, and nothing erases it later. An entry in the map
    // therefore does not mean work, and the sets themselves have to be tested.
    auto& uuids = pending_[type];
    const bool hadWork = !uuids.empty();
    auto result = edit(uuids);
    const bool hasWork = !uuids.empty();
    if (hasWork == hadWork)
        return result;

    // Worked out under the lock, as other threads may edit once it is released. If type A has work
    // and B gets its first uuid, only typeChanged fires; emptyChanged waits until both are empty.
    const bool othersAreEmpty = std::ranges::all_of(
        pending_, [&](const auto& entry) { return entry.first == type || entry.second.empty(); });
    lock.unlock();

    signals_->typeChanged(hasWork, type);
    if (othersAreEmpty)
        signals_->emptyChanged(hasWork);
    return result;
}

bool SafeMultiTransactionList::add(TransactionType type, const Uuid& uuid) {
    return change(type, [&](UuidSet& pending) { return pending.insert(uuid).second; });
}

bool SafeMultiTransactionList::remove(TransactionType type, const UuidSet& uuids) {
    return change(type, [&](UuidSet& pending) {
        const auto before = pending.size();
        for (const auto& uuid : uuids)
            pending.erase(uuid);
        // With {a, b} pending, removing {b, c} erases b but gives false, since 2 - 1 is not 2. An
        // empty argument gives true if the type had work.
        return before > 0 && before - pending.size() == uuids.size();
    });
}

bool SafeMultiTransactionList::remove(TransactionType type, const Uuid& uuid) {
    return change(type, [&](UuidSet& pending) { return pending.erase(uuid) > 0; });
}

SafeMultiTransactionList::UuidSet SafeMultiTransactionList::exchange(TransactionType type,
                                                                     UuidSet uuids) {
    // Replacing one non-empty set by another fires no signal, even if their members differ.
    return change(type, [&](UuidSet& pending) { return std::exchange(pending, std::move(uuids)); });
}

SafeMultiTransactionList::UuidSet SafeMultiTransactionList::take(TransactionType type) {
    return exchange(type, {});
}

bool SafeMultiTransactionList::contains(TransactionType type, const Uuid& uuid) const {
    const std::shared_lock lock(mutex_);
    // Uses find, since operator[] could insert, which a shared lock does not permit.
    const auto entry = pending_.find(type);
    return entry != pending_.end() && entry->second.contains(uuid);
}

std::size_t SafeMultiTransactionList::pendingCount(TransactionType type) const {
    const std::shared_lock lock(mutex_);
    const auto entry = pending_.find(type);
    return entry == pending_.end() ? 0 : entry->second.size();
}

std::size_t SafeMultiTransactionList::pendingCount() const {
    const std::shared_lock lock(mutex_);
    std::size_t count = 0;
    // A uuid pending under two types counts twice.
    for (const auto& [type, uuids] : pending_)
        count += uuids.size();
    return count;
}

SafeMultiTransactionList::UuidSet
SafeMultiTransactionList::getPendingSet(TransactionType type) const {
    const std::shared_lock lock(mutex_);
    const auto entry = pending_.find(type);
    return entry == pending_.end() ? UuidSet() : entry->second;
}

boost::signals2::connection SafeMultiTransactionList::connectTypeChanged(
    std::function<void(bool, TransactionType)> subscriber) {
    // Dropping the returned connection does not end the subscription; it has to be disconnected.
    return signals_->typeChanged.connect(std::move(subscriber));
}

boost::signals2::connection
SafeMultiTransactionList::connectEmptyChanged(std::function<void(bool)> subscriber) {
    return signals_->emptyChanged.connect(std::move(subscriber));
}

} // namespace alm::artifactservice
