#include "jobs/FileChangeUpdateJob.h"

#include "foundation/Path.h"
#include "foundation/Text.h"
#include "jobs/Announce.h"
#include "jobs/ChangeRecords.h"
#include "jobs/FileResolutionJob.h"
#include "jobs/FollowUpWork.h"
#include "jobs/SharedDataUpdateJob.h"
#include "services/HandlerServiceManager.h"
#include "storage/ArtifactTracker.h"
#include "storage/SearchPathService.h"
#include "storage/StorageHelper.h"
#include "support/HandlerLookups.h"
#include "support/Messages.h"

#include <set>

namespace alm::artifactservice {

namespace {

constexpr utils::Logger logger("FileChangeUpdateJob");

/// A file without an artifact, or an artifact without a file.
struct FileOperationRecord {
    enum class Kind { Addition, Removal };

    Kind kind;
    std::u16string address;
    /// Empty when it is not known. Such a record is never paired.
    std::string checksum;
    /// Of a removal.
    Artifact artifact = {};
    bool paired = false;
};

using Kind = FileOperationRecord::Kind;

/// The project's folder went while the disk was looked at.
struct FolderGoneMeanwhile {};

/// What was seen on disk, or found missing, may not have been the project's own. Once this has
/// passed it was, so the graph may take it in, even if the folder goes just after.
void throwIfFolderGoneSinceTheLook(const gdb::Graph& graph) {
    if (StorageHelper::projectFolderGone(graph))
        throw FolderGoneMeanwhile();
}

/// The changes that one run makes to the graph.
class FileChanges {
public:
    FileChanges(gdb::Graph::SharedPtr graph, ArtifactStorage storage,
                const IStorageHandler& handler, FollowUpWork& followUp)
        : graph_(std::move(graph)),
          storage_(std::move(storage)),
          handler_(handler),
          followUp_(followUp) {}

    /// With `filesGoneElsewhere`, files may have gone unnamed from a folder outside the storage.
    void apply(std::vector<std::u16string> addresses, bool filesGoneElsewhere) {
        filesGoneElsewhere_ = filesGoneElsewhere;
        std::erase_if(addresses, [](const auto& address) {
            return !HandlerServiceManager::get().isServiceByExtension(extensionOf(address));
        });
        noteFilesElsewhere(addresses);
        const auto present = handler_.existEach(addresses);
        auto transaction = graph_->getModel().beginTransaction(/*durable=*/true);
        for (std::size_t i = 0; i < addresses.size(); ++i)
            classify(addresses[i], present[i]);
        // Before any artifact goes, while the references that found it are still connected.
        reviewSymbolsOfChangedNames();
        // Pair first: a moved file must keep its artifact, and with it its evidence.
        pairMoves();
        applyLeftovers();
        throwIfFolderGoneSinceTheLook(*graph_);
        transaction.commit();
    }

private:
    void classify(const std::u16string& address, bool present) {
        const Artifact artifact = graph_->getArtifactByAddress(address, storage_.getCustomId());
        if (artifact && present)
            followUp_.add(TransactionType::Analysis, artifact.getUuid());
        else if (artifact)
            records_.push_back({Kind::Removal, address, artifact.getChecksum(), artifact});
        else if (present)
            records_.push_back({Kind::Addition, address, checksumIfReadable(address)});
    }

    /// A file that cannot be read must not hold up the others. Its analysis says what is wrong.
    std::string checksumIfReadable(const std::u16string& address) const {
        try {
            return handler_.computeChecksum(address);
        } catch (const IUserException&) {
            return {};
        }
    }

    /// Each record takes the earliest one of the other kind that is still waiting.
    void pairMoves() {
        using Key = std::tuple<Kind, std::string_view, std::u16string>;
        std::multimap<Key, FileOperationRecord*> waiting;
        bool moved = false;
        for (auto& record : records_) {
            if (record.checksum.empty())
                continue;
            const bool added = record.kind == Kind::Addition;
            Key key{added ? Kind::Removal : Kind::Addition, record.checksum,
                    handler_.toArtifactAddress(record.address)};
            const auto match = waiting.lower_bound(key);
            if (match == waiting.end() || match->first != key) {
                std::get<Kind>(key) = record.kind;
                waiting.emplace(std::move(key), &record);
                continue;
            }
            auto& other = *waiting.extract(match).mapped();
            moveArtifactToStorage((added ? other : record).artifact,
                                  (added ? record : other).address);
            record.paired = other.paired = moved = true;
        }
        if (moved)
            followUp_.add(TransactionType::FileResolution);
    }

    void moveArtifactToStorage(const Artifact& file, const std::u16string& address) {
        graph_->moveArtifact(file, storage_, address);
        // The new folder may be off the search path, and labels go by address.
        disconnectSymbolReferences(*graph_, file);
        if (bearsOnSharedData(file))
            followUp_.add(TransactionType::SharedDataUpdate);
    }

    void applyLeftovers() {
        std::erase_if(records_, [](const auto& record) { return record.paired; });
        std::ranges::stable_sort(records_, {}, &FileOperationRecord::checksum);
        for (const auto& record : records_) {
            if (record.kind == Kind::Addition) {
                createArtifact(record.address);
            } else {
                followUp_.add(TransactionType::SharedDataUpdate);
                graph_->removeArtifact(record.artifact);
            }
        }
    }

    /// The records of files that are not the storage's come from the folders that a lookup reads
    /// and the storage does not hold: outside it, or inside where it passes over what they hold.
    /// Such a file has no artifact, and counts only for the symbols that may name it.
    void noteFilesElsewhere(const std::vector<std::u16string>& addresses) {
        for (const auto& address : addresses) {
            if (!handler_.ownsAddress(address))
                filesElsewhere_.push_back(handler_.toAbsoluteAddress(address));
        }
    }

    /// A file of a symbol's name that comes, goes or moves can change what the symbol names: a
    /// second one shadows the first, and the last one of several is no longer shadowed. So every
    /// reference that such a file may satisfy is resolved anew, as a fresh scan would, at the cost
    /// of those references and the unresolved ones. A file that no lookup can find, in a folder
    /// off the search path or of another extension, changes nothing.
    void reviewSymbolsOfChangedNames() {
        auto paths = filesElsewhere_;
        bool review = false;
        for (const auto& record : records_) {
            paths.push_back(handler_.toAbsoluteAddress(record.address));
            // Those that found a file that goes need another, wherever it was.
            if (record.kind == Kind::Removal)
                review |= disconnectSymbolReferences(*graph_, record.artifact);
        }
        // Such a file may have shadowed the file of any reference that is unresolved.
        review |= filesGoneElsewhere_ && anyUnresolvedSymbol(graph_->getModel());
        std::set<std::u16string> names;
        if (!paths.empty()) {
            const auto searchPath = getSearchPathService();
            for (const auto& path : paths) {
                if (searchPath->mayFind(path))
                    names.emplace(fl::filesystem::extract_filename(path));
            }
        }
        if (reviewReferencesToFiles(*graph_, names) || review)
            followUp_.add(TransactionType::FileResolution);
    }

    void createArtifact(const std::u16string& address) {
        if (const auto claim = claimFile(storage_, address, graph_)) {
            const Artifact file = claim.factory->createFile(claim.type, address, {});
            followUp_.add(TransactionType::Analysis, file.getUuid());
        }
    }

    gdb::Graph::SharedPtr graph_;
    ArtifactStorage storage_;
    const IStorageHandler& handler_;
    FollowUpWork& followUp_;
    std::vector<FileOperationRecord> records_;
    /// Absolute.
    std::vector<std::u16string> filesElsewhere_;
    bool filesGoneElsewhere_ = false;
};

/// Returns the folders that could not be read.
std::vector<std::u16string> applyRecords(const ArtifactTracker::Records& records,
                                         const gdb::Graph::SharedPtr& graph,
                                         const ArtifactStorage& storage, FollowUpWork& followUp) {
    const auto handler = StorageHelper::createHandler(storage);
    if (!handler)
        throwMessage<artifact_service::NoStorageHandler>(
            storage.getCustomData(ArtifactStorage::addressKey), storage.getType());
    auto expanded = expandFolderRecords(records, storage, *handler);
    logger.debug("Found {0} file operation records.", std::ssize(expanded.addresses));
    FileChanges(graph, storage, *handler, followUp)
        .apply(std::move(expanded.addresses), expanded.filesGoneElsewhere);
    return std::move(expanded.unreadableFolders);
}

} // namespace

std::shared_ptr<IJob> FileChangeUpdateJob::create() const {
    return std::make_shared<FileChangeUpdateJob>();
}

void FileChangeUpdateJob::requestDependentResources() {
    requestResource<GraphResource>();
    requestResource<TrackerResource>();
    requestResource<PendingListResource>();
}

void FileChangeUpdateJob::doWorkImpl() {
    const Uuid storageUuid = uuidFromUString(getID());
    const auto graph = getResource<GraphResource>();
    const auto tracker = getResource<TrackerResource>();
    const auto list = getResource<PendingListResource>();

    logger.debug("Started integrating file changeList...");
    announce(*this, artifact_service::NotifyProcessingTrackedFileChanges());
    const auto storage = StorageHelper(graph).findStorage(storageUuid);
    if (!storage) {
        logger.warn("Cannot find storage anymore.");
        provide(0);
        return;
    }

    auto records = tracker->fetchRecords(storageUuid, true);
    try {
        FollowUpWork followUp;
        const auto unreadableFolders = applyRecords(records, graph, storage, followUp);
        followUp.recordIn(*list);
        for (const auto& folder : unreadableFolders) {
            notifyUser(UserMessage::error(artifact_service::FolderAccessDenied(folder)));
            tracker->restoreRecords(storageUuid, {toFolderRecord(folder)});
        }
    } catch (...) {
        // Applying a record twice does no harm.
        tracker->restoreRecords(storageUuid, std::move(records));
        // The user has been told that the folder has gone, and no more: a commit that was refused
        // since the database went with it would add a "Moved" whose advice is wrong here.
        if (StorageHelper::projectFolderGone(*graph))
            return;
        throw;
    }
    logger.info("Finished integrating file changeList.");
    provide(0);
}

} // namespace alm::artifactservice
