#pragma once

#include "artifacts/Types.h"
#include "foundation/Uuid.h"

#include <vector>

namespace alm::artifactservice {

class SafeMultiTransactionList;

/// Work that becomes pending once a change has been committed.
///
/// Recording work calls subscribers, and a subscriber may start an update of its own. Inside an
/// open transaction, that update would be undone with it. So a job collects the work here, commits,
/// and only then records it.
class FollowUpWork {
public:
    void add(TransactionType type, const Uuid& uuid = nilUuid) { work_.emplace_back(type, uuid); }

    /// In the order of adding. All of it is recorded even when a subscriber throws; the first such
    /// exception leaves at the end.
    void recordIn(SafeMultiTransactionList& list) const;

private:
    std::vector<std::pair<TransactionType, Uuid>> work_;
};

} // namespace alm::artifactservice
