/*
 * Passes the collected entries to the list one by one, catching what each throws so that a failing
 * entry does not hold up those after it.
 */
#include "jobs/FollowUpWork.h"

#include "jobs/SafeMultiTransactionList.h"

#include <exception>

namespace alm::artifactservice {

void FollowUpWork::recordIn(SafeMultiTransactionList& list) const {
    std::exception_ptr failure;
    for (const auto& [type, uuid] : work_) {
        try {
            list.add(type, uuid);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace alm::artifactservice
