/*
 * Derives a configuration's identity from its contents, without any parent scope.
 */
#include "artifacts/QueryConfiguration.h"

#include "artifacts/Schema.h"

namespace alm::gdb {

Uuid QueryConfiguration::getIdentity() const {
    return schema::createId(QueryBaselineEntryClass, nilUuid, *this);
}

} // namespace alm::gdb
