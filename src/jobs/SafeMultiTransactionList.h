#pragma once

#include "artifacts/Types.h"
#include "foundation/Uuid.h"

#include <boost/signals2/connection.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_set>

namespace alm::artifactservice {

/// The uuids that still have work pending, by kind of work. The nil uuid is an ordinary member.
///
/// Safe from any thread. Signals fire after the lock is released, so a subscriber may call back
/// into the list. A subscriber's exception reaches the caller, and the change stays made.
class SafeMultiTransactionList {
public:
    using UuidSet = std::unordered_set<Uuid>;

    SafeMultiTransactionList();
    ~SafeMultiTransactionList();

    /// Returns false when the uuid was already pending.
    bool add(TransactionType type, const Uuid& uuid);
    /// Removes those that are pending. True when the type had work and all of them were among it.
    bool remove(TransactionType type, const UuidSet& uuids);
    bool remove(TransactionType type, const Uuid& uuid);
    /// Both return what was pending under the type.
    UuidSet exchange(TransactionType type, UuidSet uuids);
    UuidSet take(TransactionType type);

    bool contains(TransactionType type, const Uuid& uuid) const;
    std::size_t pendingCount(TransactionType type) const;
    std::size_t pendingCount() const;
    UuidSet getPendingSet(TransactionType type) const;

    /// One type has turned empty or non-empty.
    boost::signals2::connection
    connectTypeChanged(std::function<void(bool nonEmpty, TransactionType type)> subscriber);
    /// The list as a whole has. Fires after the type's signal.
    boost::signals2::connection connectEmptyChanged(std::function<void(bool nonEmpty)> subscriber);

private:
    struct Signals;

    /// Applies `edit` to the type's set under the lock, then signals what that changed.
    template <class Edit>
    auto change(TransactionType type, Edit edit);

    mutable std::shared_mutex mutex_;
    std::map<TransactionType, UuidSet> pending_;
    std::unique_ptr<Signals> signals_;
};

} // namespace alm::artifactservice
