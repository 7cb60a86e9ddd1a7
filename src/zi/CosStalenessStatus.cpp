#include "zi/HostClasses.h"

namespace alm::zi {

namespace {

using Status = StalenessStatus;

class CosStalenessStatus : public zcos::factory::CopyableDataTypeClassInfo<Status> {
    void initializeClass() override {
        CopyableDataTypeClassInfo::initializeClass();
        constructor([] { return Status(); });
        property("TaskUuid", [](const Status& self) { return uuidToString(self.TaskUuid); });
        property("DirectStale", &Status::DirectStale);
        property("TransitiveStale", &Status::TransitiveStale);
        property("QueryStale", &Status::QueryStale);
        property("Stale", &Status::Stale);
    }
};

} // namespace

void registerStalenessStatusClass(const zcos::COSPackage& package) {
    package.addClass(std::make_unique<CosStalenessStatus>(), "StalenessStatus", "Staleness Status");
}

} // namespace alm::zi
