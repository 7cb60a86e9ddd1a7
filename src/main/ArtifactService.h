#pragma once

#include "artifacts/Artifact.h"
#include "foundation/Logger.h"
#include "objects/StdShareable.h"
#include "services/ServiceConnector.h"
#include "staleness/StalenessStatus.h"

#include <array>
#include <mutex>
#include <unordered_set>

namespace alm {

struct AddressAndType;
class ArtifactTracker;
class IStorageHandler;
class ProjectServicePlatform;

namespace artifactservice {
class Backlog;
class SafeMultiTransactionList;
} // namespace artifactservice
namespace artifactservice::staleness {
class EvidenceBuilder;
}
namespace gdb {
class Graph;
}
namespace resource {
class LoadedArtifact;
}

/// Keeps the graph of one project in step with its files, and the evidence of its tasks.
///
///     auto service = ArtifactService::get(root);
///     service->reconcile(false);            // once, to catch up with the disk
///     utils::MainLoop::processEvents();     // before each update, to learn of later changes
///     service->updateArtifacts();
///
/// Every call runs on the caller's thread, and one thread uses a service at a time. Only `get`, the
/// start-up configuration, recording and counting pending work, subscribing, and the two state
/// flags are safe from any thread. An operation that needs the graph throws before the service is
/// initialised. A path is absolute, or relative to the project root.
class ArtifactService : public zcos::factory::full::StdShareable, public IProjectLifecycleService {
public:
    using SharedPtr = std::shared_ptr<ArtifactService>;
    using Subscriber = std::function<void(SharedPtr)>;
    using UuidSet = std::unordered_set<Uuid>;
    /// The types to run. An empty set stands for all uuids pending under its type.
    using TransactionMap = std::unordered_map<TransactionType, UuidSet>;
    using StatusPtr = std::shared_ptr<OperationStatus>;
    using BuilderPtr = std::shared_ptr<artifactservice::staleness::EvidenceBuilder>;
    using StalenessStatuses = std::vector<artifactservice::staleness::StalenessStatus>;

    // Lifecycle

    /// The project's one service, created when missing. Initialisation runs on the main thread,
    /// while a caller on another thread waits; when it has failed, the next call tries again.
    /// Throws "InvalidServicePlatform" for a null platform, and for a folder that is no project,
    /// which it names, saying why.
    static SharedPtr get(const std::shared_ptr<ProjectServicePlatform>& platform, bool initialize);
    static SharedPtr get(const fl::filesystem::upath& projectRoot);
    static SharedPtr
    createAndInitializeOnMainThread(const std::shared_ptr<ProjectServicePlatform>& platform);

    explicit ArtifactService(fl::filesystem::upath projectRoot);
    ~ArtifactService() override;

    int getSharingType() const override { return 0; }
    std::string getFullyQualifiedZcosTypeName() const override { return "alm.ArtifactService"; }

    /// Replaces the graph by one over the database file, or in memory with "memorygraphonly".
    void connectDatabase();
    /// Stops observing and releases the database file. From then on every call but a subscription
    /// throws "ProjectClosed" before it does anything, and no signal fires; `get` opens the project
    /// anew, with another service.
    void onProjectClosed() override;
    /// Deletes the "*.vqtsrf" files in the folder "vqtest" beside an existing database file. A
    /// "vqtest" that is a link is left alone.
    void cleanupVelmaricTestSessionResultFiles();
    /// Null before the first connection.
    std::shared_ptr<gdb::Graph> getGraph() const;
    bool isProjectReconciled() const;
    /// Throws "ProjectClosed" once the project is closed.
    void throwIfProjectClosed() const;

    // Start-up configuration

    /// The keys, in any case, are "reconcileoninit", "trackfiles" and "memorygraphonly"; others are
    /// ignored. A value that reads neither as "0" nor as "1" throws.
    static void setStartupConfig(const std::string& key, const std::string& value);
    /// "1" or "0"; empty for an unknown key.
    static std::string getStartupConfig(const std::string& key);
    /// Leaves "memorygraphonly" as it is.
    static void setDefaultStartupConfig();
    /// Empty for a folder that is no project, and when it cannot be determined; only the second is
    /// logged, as an error.
    static fl::filesystem::upath getDatabaseLocation(const fl::filesystem::upath& projectRoot);

    static std::mutex StaticServiceMutex;
    static std::atomic<bool> GblStartupCfg_ReconcileOnInit;
    static std::atomic<bool> GblStartupCfg_TrackFiles;
    static std::atomic<bool> GblStartupCfg_MemoryGraphOnly;

    // Events. Subscribers run on the emitting thread; an exception of theirs reaches the emitter.

    /// The pending work as a whole has turned empty or non-empty.
    boost::signals2::connection onDirtyStatusChanged(Subscriber subscriber);
    boost::signals2::connection onArtifactUpdateStarted(Subscriber subscriber);
    /// Follows every start exactly once, also when the update fails or is cancelled.
    boost::signals2::connection onArtifactUpdateEnded(Subscriber subscriber);
    void emitDirtyStatusChanged();
    void emitArtifactUpdateStarted();
    void emitArtifactUpdateEnded();

    // File changes that have been observed and not yet applied

    std::size_t getNumWaitingFiles() const;
    /// Adjacent equal records count once.
    std::vector<std::u16string> trackerPollRecords() const;
    bool trackerHasRecords() const;
    std::size_t trackerGetNumRecords() const;

    // Pending work and updates

    void recordTransaction(TransactionType type, const Uuid& uuid);
    std::size_t getNumPendingTransactions() const;
    std::size_t getNumPendingTransactions(TransactionType type) const;

    /// Runs all pending work, between the two update events. Work that fails or is cancelled stays
    /// pending. Without a status the service makes its own. An update that a listener starts
    /// within another leaves out the work that the outer one has already taken.
    void updateArtifacts(StatusPtr status = nullptr);
    /// The same, but only these artifacts are analysed. Does nothing for an empty set.
    void updateArtifacts(const UuidSet& artifacts, StatusPtr status = nullptr);
    bool getIsUpdatingArtifacts() const;
    /// Runs the phases of the given types, without the events and the flag of an update. Adds to
    /// `changedWhileRead` the files whose analysis was dropped, as they were written while read.
    void executeTransactions(StatusPtr status, const TransactionMap& transactions,
                             UuidSet* changedWhileRead = nullptr);
    void executeTransaction(StatusPtr status, TransactionType type, const UuidSet& uuids);

    /// Records the work that brings the graph in step with the project as it is now. Only the file
    /// changes are applied at once, and only if asked.
    void reconcile(bool runFileChanges);
    void initializeStoragesAndObservers();
    void reconcileSharedData();
    /// Makes the next update analyse every file, changed or not.
    void forceFullAnalysis();
    /// Empties the database, task evidence included, and starts again with a new graph. An update
    /// finds the files again only after `reconcile`.
    void reset();

    // Artifacts

    /// Finds or creates the file's artifact and records it for analysis. Nil when there is none.
    Uuid addArtifact(const std::u16string& path);
    /// Nil when the file has no artifact.
    Uuid findArtifact(const std::u16string& path) const;
    /// Records a file for analysis. False for anything but a file of a project storage.
    bool touchArtifact(const std::u16string& path);
    bool touchArtifact(const Uuid& uuid);
    /// Both change the graph only, not the disk. The file must exist at the path, unless the move
    /// names a storage; then it is enough that the path lies in that storage.
    bool moveArtifact(const Artifact& artifact, const std::u16string& path,
                      const ArtifactStorage& storage);
    bool removeArtifact(const std::u16string& path);
    /// Null when no storage holds the path.
    std::shared_ptr<IStorageHandler> resolveStorageHandler(const std::u16string& path) const;
    /// Whether the graph has no file at all.
    bool isUnanalyzedProject() const;

    /// Does nothing for an artifact that does not exist; openArtifactOrThrow throws instead.
    void openArtifact(const Uuid& uuid);
    void openArtifactOrThrow(const Uuid& uuid);
    void openArtifactImpl(const Artifact& artifact);
    /// Keeps a file loaded for the life of the result.
    resource::LoadedArtifact loadArtifact(const Artifact& artifact);
    resource::LoadedArtifact loadArtifact(const Uuid& uuid);
    /// Takes the artifact's id, not its uuid.
    void closeArtifact(const Uuid& id);

    /// Both clear `scratch` and build their results in it, so it must be a graph of the caller's:
    /// one that some project's service holds is refused, whatever its storage.
    /// Each unsaved artifact is also reported to the user.
    std::vector<Artifact> getDirtyArtifacts(const std::shared_ptr<gdb::Graph>& scratch);
    /// Returns the artifacts that could not be saved, each with status ERROR and the reason.
    std::vector<Artifact> saveArtifacts(const std::shared_ptr<gdb::Graph>& scratch,
                                        const std::vector<AddressAndType>& records);
    /// Whether the service of any project holds the graph now. Safe from any thread.
    static bool isHeldByAService(const gdb::Graph& graph);

    // Embedded artifacts, whose content is custom data in the graph

    /// The address is relative: it is not empty and has no "::" in it.
    Artifact createEmbeddedArtifact(const std::u16string& address, const Parameters& parameters);
    /// Takes the relative address. A false handle when there is none.
    Artifact getEmbeddedArtifact(const std::u16string& address) const;
    bool deleteEmbeddedArtifact(const std::u16string& address);
    /// Removes any artifact with that uuid, whatever its storage.
    bool deleteEmbeddedArtifact(const Uuid& uuid);
    ArtifactStorage getStorage(const std::string& customId) const;

    // Task evidence

    /// Take these before and after the task runs. Each throws when it was taken already. These
    /// three and updateStaleness throw "ProjectFolderGone" once the project's folder has gone.
    void saveInputBaseline(const BuilderPtr& builder);
    void saveOutputBaseline(const BuilderPtr& builder);
    /// Takes the baselines that are missing and writes the evidence durably, or not at all. Returns
    /// its uuid; nil when the builder's policy skipped it.
    Uuid addTaskEvidence(const BuilderPtr& builder);
    /// Analyses the files of these artifacts and (path, element address) pairs now. Throws
    /// "BaselineNotAnalyzed" when that is cancelled or cannot be stored, or a file changed while it
    /// was read, so that no baseline is taken from an old checksum. A file that fails its analysis
    /// is no error here.
    void analyzeForBaseline(const std::vector<Uuid>& uuids,
                            const std::vector<std::array<std::u16string, 2>>& addresses);

    /// Judges the graph as it stands and runs no update. A stale flag never clears. A uuid that
    /// names no task gets no status.
    ///
    /// It refuses to judge a graph that may lag behind the disk, before it writes anything, and
    /// refuses the whole request when any one task would be judged so:
    /// - "UpdatePending", naming the first file and counting the rest, while what the verdict
    ///   reads has work pending of a kind that an update runs: a file that its direct checks
    ///   compare, of the tasks and, with the transitive check, of those upstream; for its query
    ///   checks, any part of the graph. A change that the observers hold, and one that the kernel
    ///   has queued and nobody has taken yet, count too. So does the whole graph while an update
    ///   runs. A file in error whose failure an analysis stored is judged as it stands, stale,
    ///   until a change or other work says that it may have changed since.
    /// - "UpdateNotStored" once an update could not write to the database, for as long as any of
    ///   the work that it left, on any file, is pending.
    /// - "Moved" once the database file is gone, and "Replaced" once another file is in its place.
    StalenessStatuses updateStaleness(const std::vector<Uuid>& tasks,
                                      const std::unordered_set<StalenessType>& kinds);
    /// The flags as the last updateStaleness left them.
    StalenessStatuses getStaleness(const std::vector<Uuid>& tasks) const;

    // The members behind serviceCall

    std::string serviceCall_transformToTree() const;
    nlohmann::json serviceCall_getArtifactByUuid(const std::string& uuid) const;
    void serviceCall_openArtifactByUuid(const std::string& uuid);
    std::vector<AddressAndType> serviceCall_getDirtyArtifacts();
    std::vector<AddressAndType>
    serviceCall_saveArtifacts(const std::vector<AddressAndType>& records);
    void serviceCall_reconcileOnce();
    nlohmann::json serviceCall_getTransactionStatus() const;
    nlohmann::json serviceCall_getTransactions(const std::string& typeName) const;
    nlohmann::json serviceCall_getInstalledArtifactTypes() const;

private:
    struct Signals;

    void initializeImpl() override;
    nlohmann::json serviceCallImpl(const std::string& name, const nlohmann::json& arguments,
                                   const StatusPtr& status) override;
    std::vector<boost::signals2::connection> addGenericEventListenerImpl() override;

    void subscribe();
    /// The project announces a change of its storages only once, so when that could not be stored,
    /// the next run tries again.
    void followChangedStorages();
    /// Runs the transactions between the two update events.
    void runUpdate(const StatusPtr& status, const TransactionMap& transactions);

    /// The pending work as it stands now.
    artifactservice::Backlog takeBacklog(const std::shared_ptr<gdb::Graph>& graph);
    /// Forgets the work that a failed write left, once none of it is pending in `backlog`.
    void forgetStoredWork(const artifactservice::Backlog& backlog, const gdb::Graph& graph);
    /// Throws "UpdatePending" when the verdict would read what lags in `backlog`.
    void throwIfVerdictLags(const artifactservice::Backlog& backlog, const gdb::Graph& graph,
                            const std::vector<Uuid>& tasks,
                            const std::unordered_set<StalenessType>& kinds) const;

    /// Replaces the graph, and keeps the list of graphs that services hold up to date.
    void holdGraph(std::shared_ptr<gdb::Graph> graph);

    /// Throws std::bad_weak_ptr when no shared pointer owns the service.
    SharedPtr self() const;
    /// The graph; throws before the first connection. A copy, since a listener may call `reset`.
    std::shared_ptr<gdb::Graph> connectedGraph() const;
    /// Also stops observing a folder that has gone, since what appears at its path is not its own.
    void throwIfFolderGone();

    static constexpr utils::Logger logger_{"ArtifactService"};

    std::shared_ptr<gdb::Graph> graph_;
    std::shared_ptr<artifactservice::SafeMultiTransactionList> transactionList_;
    std::shared_ptr<ArtifactTracker> tracker_;
    std::unique_ptr<Signals> signals_;
    std::atomic<bool> isUpdatingArtifacts_ = false;
    std::atomic<bool> projectReconciled_ = false;
    bool storagesChanged_ = false;
    std::atomic<bool> projectClosed_ = false;
    /// The work that was pending after an update could not write all that it did to the database,
    /// while some of it still is. Null otherwise.
    std::unique_ptr<artifactservice::Backlog> unstoredWork_;
    /// The files whose latest analysis stored a failure of what it read. See TransactionRun.
    UuidSet failuresAsRead_;
    /// Runs of pending work that have begun and not ended, nested ones included.
    std::atomic<int> runsUnderway_ = 0;
};

} // namespace alm
