/*
 * Exposes ArtifactService to the host's language as a class. The free functions adapt calls whose
 * types or overloads do not fit directly, for the most part by turning texts into uuids, paths or
 * JSON and back. CosArtifactService lists them, together with member functions that fit as they
 * are, under their host names and help texts, and registerArtifactServiceClass adds that list to a
 * package. A host call on a project runs through the adapter to the service, which must first have
 * been obtained through `get`; the adapters keep no state of their own.
 */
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

// Gives the service ready for use. One that is already reconciled comes back at once, so repeated
// calls for such a project do not compare it with the disk again. Otherwise the startup setting
// decides: with "1" the graph is reconciled, with "0" only the storages and observers are set up.
Service::SharedPtr get(const Text& projectRoot) {
    auto service = Service::get(fl::filesystem::to_path(projectRoot));
    if (service->isProjectReconciled())
        return service;

    // Passing false leaves the file changes that are found pending, for a later update; the host's
    // own reconcile method passes true and applies them.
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

// A text that is no uuid throws in uuidFromString, before the service is asked; a uuid that
// belongs to no file gives false.
bool touchArtifactByUuid(Service& self, const std::string& uuid) {
    return self.touchArtifact(uuidFromString(uuid));
}

bool touchArtifact(Service& self, const Text& address) {
    return self.touchArtifact(address);
}

// A path without an artifact does not throw: the nil uuid is formatted like any other, so a caller
// has to compare the text with the nil uuid.
std::string findArtifact(const Service& self, const Text& address) {
    return uuidToString(self.findArtifact(address));
}

void openArtifact(Service& self, const Text& uuid) {
    self.openArtifact(uuidFromUString(uuid));
}

// The arguments are parsed before the call, so malformed or too deeply nested text throws and the
// named service call does not run. An empty text is not a JSON value either; a call without
// arguments still has to pass one, such as "{}".
Text serviceCallAdapter(Service& self, const std::string& name, const Text& arguments) {
    return formatJson(self.serviceCall(name, parseJson(arguments)));
}

// The service's getNumPendingTransactions can be called with and without a type. This function and
// countAllPending each fix one way, so that the class below can register both.
std::uint64_t countPendingOfType(const Service& self, TransactionType type) {
    return self.getNumPendingTransactions(type);
}

std::uint64_t countAllPending(const Service& self) {
    return self.getNumPendingTransactions();
}

// Repeated texts collapse: three texts of which two are equal give two uuids. One text that is no
// uuid makes the whole conversion throw, so nothing is done for the others either.
Service::UuidSet parseUuidSet(const std::vector<Text>& texts) {
    const auto uuids = parseUuidTextList(texts);
    return {uuids.begin(), uuids.end()};
}

void updateGiven(Service& self, const std::vector<Text>& uuids) {
    self.updateArtifacts(parseUuidSet(uuids));
}

// The texts are parsed before the operation is created, so a bad one throws with no operation
// begun.
void executeGiven(Service& self, TransactionType type, const std::vector<Text>& texts) {
    const auto uuids = parseUuidSet(texts);
    self.executeTransaction(createOperationForService(self, 1), type, uuids);
}

// An empty set of uuids stands for everything pending under the type, which is why no texts are
// passed on.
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

// All task texts are converted before the service judges any task, so a text that is no uuid
// changes no status.
Service::StalenessStatuses updateStalenessAdapter(Service& self,
                                                  const std::vector<std::string>& tasks,
                                                  const std::vector<StalenessType>& checks) {
    return self.updateStaleness(parseUuidTextList(tasks), {checks.begin(), checks.end()});
}

// Goes through the adapter with StalenessType::All as the sole check, so both host forms share one
// path.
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

// A closed project throws first, whatever the message. After that, a messageId that
// convertBaseMsgIDFromZ cannot read, such as a text without a colon, sends nothing and raises no
// error, and the type is not looked at.
void notifyUser(const Service& self, const std::string& type, const zx::Value& messageId) {
    self.throwIfProjectClosed();
    if (auto id = convertBaseMsgIDFromZ(messageId))
        self.notifyUser(UserMessage::fromStringType(type, std::move(*id)));
}

// The host's view of the service. A name listed twice is an overload, and its two forms differ in
// their number of arguments: updateArtifacts takes none or one list, executeTransaction a type or
// a type and a list. A new overload should keep to that.
class CosArtifactService : public zcos::factory::ClassInfo<Service> {
    void initializeClass() override {
        constructor(&noService,
                    "Use ArtifactService.get(root) for the service of a project. This one is "
                    "bound to no service, and every call refuses it.",
                    zcos::Private);
        staticMethod("get", &get,
                     "The service of the project at root, opened and, once, reconciled with the "
                     "disk; the file changes stay pending.",
                     zcos::factory::takesPath);
        // The settings belong to no single project, and `get` reads "reconcileoninit" while it
        // opens one, so they have to be set before that call.
        staticMethod("setStartupConfig", &Service::setStartupConfig,
                     "Sets key \"reconcileoninit\", \"trackfiles\" or \"memorygraphonly\" to "
                     "\"0\" or \"1\", for the projects opened from then on.");
        staticMethod("getStartupConfig", &Service::getStartupConfig,
                     "\"0\" or \"1\" for one of the keys of setStartupConfig; \"\" for any other.");
        staticMethod("setDefaultStartupConfig", &Service::setDefaultStartupConfig,
                     "Sets \"reconcileoninit\" and \"trackfiles\" to \"1\" again.");
        staticMethod("getDatabaseLocation", &getDatabaseLocation,
                     "The path of the database file of the project at root; \"\" for no project.",
                     zcos::factory::takesPath);

        // zcos::factory::takesPath goes with the methods whose text argument is a path; those that
        // take a uuid instead, such as touchArtifactByUuid and openArtifact, are listed without
        // it.
        method("addArtifact", &addArtifact,
               "The uuid of the file at path, which gets an artifact when it has none and is "
               "recorded for analysis; the nil uuid when it can have none.",
               zcos::factory::takesPath);
        method("touchArtifactByUuid", &touchArtifactByUuid,
               "Records the file with this uuid for analysis; False when it is no file.");
        method("touchArtifact", &touchArtifact,
               "Records the file at path for analysis; False when it has no artifact.",
               zcos::factory::takesPath);
        method("removeArtifact", &Service::removeArtifact,
               "Removes the file at path from the graph, not from the disk; False when it had "
               "no artifact.",
               zcos::factory::takesPath);
        method("findArtifact", &findArtifact,
               "The uuid of the file at path; the nil uuid when it has no artifact.",
               zcos::factory::takesPath);
        method("getGraph", &Service::getGraph, "The project's graph.");
        method("serviceCall", &serviceCallAdapter,
               "Runs the service call of a name with arguments in JSON text, and gives the "
               "answer as JSON text.");
        method("reset", &Service::reset,
               "Empties the database, task evidence included; reconcile() finds the files again.");
        method("isUnanalyzedProject", &Service::isUnanalyzedProject,
               "Whether the graph has no file at all.");
        method("getNumPendingTransactions", &countPendingOfType,
               "The number of uuids pending under one alm.TransactionType.");
        method("getNumPendingTransactions", &countAllPending,
               "The number of uuids pending under all types together.");
        // The lambda picks the call without uuids. A bare member pointer could not, because
        // updateArtifacts is also called with a set.
        method(
            "updateArtifacts", [](Service& self) { self.updateArtifacts(); },
            "Runs all pending work, between the two update events.");
        method("updateArtifacts", &updateGiven,
               "The same, but only the files with these uuids are analysed.");
        method("getIsUpdatingArtifacts", &Service::getIsUpdatingArtifacts,
               "Whether an update is running.");
        method("executeTransaction", &executeAll,
               "Runs the work pending under one alm.TransactionType, without the update events.");
        method("executeTransaction", &executeGiven, "The same for these uuids only.");
        method("recordTransaction", &recordNil,
               "Records the nil uuid as pending under an alm.TransactionType.");
        method("recordTransaction", &recordGiven,
               "Records this uuid as pending under an alm.TransactionType.");
        method("forceFullAnalysis", &Service::forceFullAnalysis,
               "Makes the next update analyse every file, changed or not.");
        // The lambda fixes the argument at true, so the changes are applied within the call
        // instead of staying pending as they do after `get`.
        method(
            "reconcile", [](Service& self) { self.reconcile(true); },
            "Compares the graph with the disk, and applies the file changes at once.");
        // The full order around a task is saveInputBaseline, the task itself, saveOutputBaseline,
        // addTaskEvidence. A baseline left out is taken only here, after the task has run, so an
        // input that the task overwrote would be recorded in its new state.
        method("addTaskEvidence", &addTaskEvidence,
               "Takes the builder's missing baselines and writes its evidence durably; gives the "
               "task's uuid, nil when the builder's policy skipped it.");
        method("saveInputBaseline", &Service::saveInputBaseline,
               "Takes the builder's input baseline, before the task runs; once only.");
        method("saveOutputBaseline", &Service::saveOutputBaseline,
               "Takes the builder's output baseline, after the task has run.");
        // Judging does not bring the graph up to date. After a file change the order is
        // updateArtifacts, then updateStaleness, then getStaleness, which reads the statuses
        // without judging again.
        method("updateStaleness", &updateStalenessAdapter,
               "Judges these tasks by the graph as it stands, with these alm.StalenessType "
               "checks; update first.");
        method("updateStaleness", &updateAllStaleness,
               "Judges these tasks by the graph as it stands, with all checks; update first.");
        method("getStaleness", &getStaleness,
               "The statuses of these tasks as the last judgement left them.");
        method("openArtifact", &openArtifact,
               "Shows the artifact with this uuid to the user, through the host's opener.");
        // The caller supplies the graph in which the artifacts are built, here and for
        // saveArtifacts, so unsaved states stay apart from the project's graph.
        method("getDirtyArtifacts", &Service::getDirtyArtifacts,
               "The artifacts with unsaved changes, built in the scratch graph given.");
        method("saveArtifacts", &Service::saveArtifacts,
               "Saves the artifacts that these records name; gives, in the scratch graph, those "
               "that could not be saved.");
        method("resolveStorageHandler", &Service::resolveStorageHandler,
               "The storage that holds path; None when there is none.", zcos::factory::takesPath);
        method("pollRecords", &pollRecords,
               "The file changes observed and not yet applied, as texts.", zcos::Hidden);
        method("hasRecords", &Service::trackerHasRecords,
               "Whether file changes are observed and not yet applied.", zcos::Hidden);
        method("numRecords", &Service::trackerGetNumRecords,
               "The number of file changes observed and not yet applied.", zcos::Hidden);
        method("notifyUser", &notifyUser,
               "Sends the user a message of a type, \"error\", \"warning\" or \"status\": a "
               "message id \"component:key\", or a list of one and its arguments.");
        method("cleanupVelmaricTestSessionResultFiles",
               &Service::cleanupVelmaricTestSessionResultFiles,
               "Deletes the left-over \"*.vqtsrf\" files in the folder \"vqtest\" beside the "
               "database.");

        // The template argument names the class that carries the event's data, and it differs
        // between the two events.
        event<GenericServiceEventInfo>(
            "GenericServiceEvent", "Event gets triggered on any event provided by the service.");
        event<NotifyUserEventInfo>("UserNotificationEvent",
                                   "Event gets triggered on any user notification by the service.");
    }
};

} // namespace

// The package takes ownership of the class object. "ArtifactService" is the name that host code
// uses and that the constructor's message and the description here repeat, so a rename has to
// change all three.
void registerArtifactServiceClass(const zcos::COSPackage& package) {
    package.addClass(std::make_unique<CosArtifactService>(), "ArtifactService",
                     "The service of one project: it keeps a graph of the project's files and "
                     "their elements in step with the disk, records what each task read and wrote "
                     "and tells whether it is stale, and renders the architecture as a tree. "
                     "ArtifactService.get(root) gives the service of the project at root.");
}

} // namespace alm::zi
