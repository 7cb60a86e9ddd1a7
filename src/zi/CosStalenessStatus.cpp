/*
 * Describes StalenessStatus to the host as a copyable value and registers it with a package. The
 * task's uuid is converted to text on reading, while the flags are bound directly to the members
 * of the status.
 */
#include "zi/HostClasses.h"

namespace alm::zi {

namespace {

using Status = StalenessStatus;

class CosStalenessStatus : public zcos::factory::CopyableDataTypeClassInfo<Status> {
    void initializeClass() override {
        // The override replaces the base class's setup, so it has to call that itself; without
        // this line, whatever the base sets up for copyable types would be missing.
        CopyableDataTypeClassInfo::initializeClass();
        constructor([] { return Status(); }, "A status of no task, with every flag False.");
        property(
            "TaskUuid", [](const Status& self) { return uuidToString(self.TaskUuid); },
            "The uuid of the task.");
        property("DirectStale", &Status::DirectStale,
                 "Whether an input or output file has other content, has failed its analysis or "
                 "is gone.");
        property("TransitiveStale", &Status::TransitiveStale,
                 "Whether a task upstream is stale, replaced or gone.");
        property("QueryStale", &Status::QueryStale,
                 "Whether an input query finds other artifacts than before, or fails.");
        property("Stale", &Status::Stale, "Whether any of the three others is set.");
    }
};

} // namespace

void registerStalenessStatusClass(const zcos::COSPackage& package) {
    package.addClass(std::make_unique<CosStalenessStatus>(), "StalenessStatus", "Staleness Status");
}

} // namespace alm::zi
