#include "services/OperationStatus.h"
#include "zi/Conversions.h"
#include "zi/HostClasses.h"
#include "zi/ServiceEvents.h"

#include <nlohmann/json.hpp>

namespace alm::zi {

namespace {

using Service = ArtifactService;

/// Only `get` gives a working object.
Service::SharedPtr noService() {
    return nullptr;
}

Service::SharedPtr get(const Text& projectRoot) {
    auto service = Service::get(fl::filesystem::to_path(projectRoot));
    if (service->isProjectReconciled())
        return service;

    if (Service::getStartupConfig("reconcileoninit") == "1")
        service->reconcile(false);
    else
        service->initializeStoragesAndObservers();
    return service;
}

Text getDatabaseLocation(const Text& projectRoot) {
    return fl::filesystem::to_text(
        Service::getDatabaseLocation(fl::filesystem::to_path(projectRoot)));
}

std::string addArtifact(Service& self, const Text& address) {
    return uuidToString(self.addArtifact(address));
}

bool touchArtifactByUuid(Service& self, const std::string& uuid) {
    return self.touchArtifact(uuidFromString(uuid));
}

bool touchArtifact(Service& self, const Text& address) {
    return self.touchArtifact(address);
}

std::string findArtifact(const Service& self, const Text& address) {
    return uuidToString(self.findArtifact(address));
}

void openArtifact(Service& self, const Text& uuid) {
    self.openArtifact(uuidFromUString(uuid));
}

Text serviceCallAdapter(Service& self, const std::string& name, const Text& arguments) {
    return formatJson(self.serviceCall(name, parseJson(arguments)));
}

std::uint64_t countPendingOfType(const Service& self, TransactionType type) {
    return self.getNumPendingTransactions(type);
}

std::uint64_t countAllPending(const Service& self) {
    return self.getNumPendingTransactions();
}

Service::UuidSet parseUuidSet(const std::vector<Text>& texts) {
    const auto uuids = parseUuidTextList(texts);
    return {uuids.begin(), uuids.end()};
}

void updateGiven(Service& self, const std::vector<Text>& uuids) {
    self.updateArtifacts(parseUuidSet(uuids));
}

void executeGiven(Service& self, TransactionType type, const std::vector<Text>& texts) {
    const auto uuids = parseUuidSet(texts);
    self.executeTransaction(createOperationForService(self, 1), type, uuids);
}

void executeAll(Service& self, TransactionType type) {
    executeGiven(self, type, {});
}

void recordNil(Service& self, TransactionType type) {
    self.recordTransaction(type, nilUuid);
}

void recordGiven(Service& self, TransactionType type, const Text& uuid) {
    self.recordTransaction(type, uuidFromUString(uuid));
}

std::string addTaskEvidence(Service& self, const Service::BuilderPtr& builder) {
    return uuidToString(self.addTaskEvidence(builder));
}

Service::StalenessStatuses updateStalenessAdapter(Service& self,
                                                  const std::vector<std::string>& tasks,
                                                  const std::vector<StalenessType>& checks) {
    return self.updateStaleness(parseUuidTextList(tasks), {checks.begin(), checks.end()});
}

Service::StalenessStatuses updateAllStaleness(Service& self,
                                              const std::vector<std::string>& tasks) {
    return updateStalenessAdapter(self, tasks, {StalenessType::All});
}

Service::StalenessStatuses getStaleness(const Service& self,
                                        const std::vector<std::string>& tasks) {
    return self.getStaleness(parseUuidTextList(tasks));
}

std::vector<Text> pollRecords(const Service& self) {
    return self.trackerPollRecords();
}

void notifyUser(const Service& self, const std::string& type, const zx::Value& messageId) {
    if (auto id = convertBaseMsgIDFromZ(messageId))
        self.notifyUser(UserMessage::fromStringType(type, std::move(*id)));
}

class CosArtifactService : public zcos::factory::ClassInfo<Service> {
    void initializeClass() override {
        constructor(&noService, zcos::Private);
        staticMethod("get", &get);
        staticMethod("setStartupConfig", &Service::setStartupConfig);
        staticMethod("getStartupConfig", &Service::getStartupConfig);
        staticMethod("setDefaultStartupConfig", &Service::setDefaultStartupConfig);
        staticMethod("getDatabaseLocation", &getDatabaseLocation);

        method("addArtifact", &addArtifact);
        method("touchArtifactByUuid", &touchArtifactByUuid);
        method("touchArtifact", &touchArtifact);
        method("removeArtifact", &Service::removeArtifact);
        method("findArtifact", &findArtifact);
        method("getGraph", &Service::getGraph);
        method("serviceCall", &serviceCallAdapter);
        method("reset", &Service::reset);
        method("isUnanalyzedProject", &Service::isUnanalyzedProject);
        method("getNumPendingTransactions", &countPendingOfType);
        method("getNumPendingTransactions", &countAllPending);
        method("updateArtifacts", [](Service& self) { self.updateArtifacts(); });
        method("updateArtifacts", &updateGiven);
        method("getIsUpdatingArtifacts", &Service::getIsUpdatingArtifacts);
        method("executeTransaction", &executeAll);
        method("executeTransaction", &executeGiven);
        method("recordTransaction", &recordNil);
        method("recordTransaction", &recordGiven);
        method("forceFullAnalysis", &Service::forceFullAnalysis);
        method("reconcile", [](Service& self) { self.reconcile(true); });
        method("addTaskEvidence", &addTaskEvidence);
        method("saveInputBaseline", &Service::saveInputBaseline);
        method("saveOutputBaseline", &Service::saveOutputBaseline);
        method("updateStaleness", &updateStalenessAdapter);
        method("updateStaleness", &updateAllStaleness);
        method("getStaleness", &getStaleness);
        method("openArtifact", &openArtifact);
        method("getDirtyArtifacts", &Service::getDirtyArtifacts);
        method("saveArtifacts", &Service::saveArtifacts);
        method("resolveStorageHandler", &Service::resolveStorageHandler);
        method("pollRecords", &pollRecords, zcos::Hidden);
        method("hasRecords", &Service::trackerHasRecords, zcos::Hidden);
        method("numRecords", &Service::trackerGetNumRecords, zcos::Hidden);
        method("notifyUser", &notifyUser);
        method("cleanupVelmaricTestSessionResultFiles",
               &Service::cleanupVelmaricTestSessionResultFiles);

        event<GenericServiceEventInfo>(
            "GenericServiceEvent", "Event gets triggered on any event provided by the service.");
        event<NotifyUserEventInfo>("UserNotificationEvent",
                                   "Event gets triggered on any user notification by the service.");
    }
};

} // namespace

void registerArtifactServiceClass(const zcos::COSPackage& package) {
    package.addClass(std::make_unique<CosArtifactService>(), "ArtifactService", "");
}

} // namespace alm::zi
