#include "jobs/AnalysisJob.h"

#include "jobs/AnalysisMerge.h"
#include "jobs/Announce.h"
#include "jobs/FollowUpWork.h"
#include "jobs/SharedDataUpdateJob.h"
#include "storage/StorageHelper.h"
#include "support/HandlerLookups.h"
#include "support/Messages.h"
#include "support/ModelLookups.h"
#include "support/TypeNames.h"

namespace alm::artifactservice {

namespace {

using Status = AnalysisStatusType;

constexpr utils::Logger logger("AnalysisJob");

/// How long a writer that has the file open and has paused is waited for before another attempt.
constexpr std::chrono::milliseconds writerWait{20};

struct Failure {
    Status status;
    std::u16string text;
    std::optional<UserMessage> message = {};
};

Failure describeCurrentException() {
    try {
        throw;
    } catch (const Exception<artifact_service::NoServiceForArtifact>& exception) {
        return {Status::UNSUPPORTED, exception.GetUnicodeMessageTxt()};
    } catch (const Exception<handler_services::UnsavedChanges>& exception) {
        return {Status::UNSAVED, exception.GetUnicodeMessageTxt(), UserMessage::error(exception)};
    } catch (const IUserException& exception) {
        return {Status::ERROR, exception.ToUstring(), UserMessage::error(exception)};
    } catch (...) {
        return {Status::ERROR, currentExceptionText()};
    }
}

/// One analysis of one file, in two halves. The first reads the file and may call listeners; the
/// second changes the graph and calls none before it has committed.
class FileAnalysis {
public:
    FileAnalysis(const IJob& job, gdb::Graph& graph, Artifact file)
        : job_(job),
          graph_(graph),
          file_(std::move(file)),
          address_(file_.getAddress()),
          result_{file_.getUuid()} {}

    AnalysisResult run(SafeMultiTransactionList& list) {
        const std::string checksumBefore = file_.getChecksum();
        const Finding finding = examine();
        if (!file_) {
            result_.removed = true;
        } else if (file_.getAddress() != address_ || file_.getChecksum() != checksumBefore) {
            // A listener has run an update of its own, whose result may be newer than this one.
            followUp_.add(TransactionType::Analysis, result_.artifactUuid);
        } else if (finding != Finding::Unchanged && StorageHelper::projectFolderGone(graph_)) {
            // What was read, or found missing, may not be the project's own file.
            followUp_.add(TransactionType::Analysis, result_.artifactUuid);
        } else if (finding == Finding::Vanished) {
            remove();
        } else if (finding == Finding::Rewritten || finding == Finding::BeingWritten) {
            // The elements, or the failure, might be of another content than the checksum, or of
            // one that is still being written: both are taken anew.
            followUp_.add(TransactionType::Analysis, result_.artifactUuid);
            result_.changedWhileRead = true;
            result_.retryFrom = retryFrom(finding);
            logger.info("Dropped the analysis of artifact {0}, since it was written meanwhile.",
                        address_);
        } else if (finding == Finding::Unchanged) {
            logger.info("Skipped analysis of artifact {0}, since checksum is up-to-date.",
                        address_);
        } else {
            store();
        }
        if (file_)
            result_.status = file_.getLastAnalysisStatus();

        followUp_.recordIn(list);
        if (failure_ && failure_->message)
            job_.notifyUser(*failure_->message);
        return result_;
    }

private:
    enum class Finding { Vanished, Unchanged, Changed, Rewritten, BeingWritten };

    Finding examine() {
        try {
            storage_ = StorageHelper::createHandler(file_.getStorage());
            if (!storage_)
                return Finding::Vanished;
            // A failure keeps the old checksum, which matches again once the old content is back.
            const bool mayBeUnchanged = !file_.getChecksum().empty() && !file_.hasFailedAnalysis();
            const bool plain = file_.getType() == type_names::atomicFile;
            // Most files are unchanged, and a plain file is not read: those need no watch, which
            // costs a look at the kernel's queue.
            if (mayBeUnchanged || plain) {
                if (!takeChecksum(*storage_))
                    return Finding::Vanished;
                if (mayBeUnchanged && checksum_ == file_.getChecksum())
                    return Finding::Unchanged;
                if (plain)
                    return Finding::Changed;
            }
            // Before the checksum that the analysis goes by, so that it sees every write from then
            // on.
            watch_ = storage_->watchWrites(address_);
            if (!takeChecksum(*storage_))
                return Finding::Vanished;
            if (mayBeUnchanged && checksum_ == file_.getChecksum())
                return Finding::Unchanged;
            return analyze(*storage_);
        } catch (...) {
            failure_ = describeCurrentException();
        }
        return Finding::Changed;
    }

    /// When a new attempt may take in what the file holds: once its stamp has settled. A file that
    /// has gone, and one in a storage that cannot tell, is tried again at once.
    std::chrono::system_clock::time_point retryFrom(Finding finding) const {
        const auto now = std::chrono::system_clock::now();
        std::optional<std::chrono::system_clock::time_point> settled;
        try {
            settled = storage_ ? storage_->getSettleTime(address_) : std::nullopt;
        } catch (...) {
        }
        // A writer that has paused keeps the file open; it is given a moment more.
        if (finding == Finding::BeingWritten)
            return std::max(settled.value_or(now), now + writerWait);
        return settled.value_or(now);
    }

    /// False when the file is gone. Asking that only after a failure spares a look at the disk, and
    /// also covers a file that goes just now.
    bool takeChecksum(const IStorageHandler& storage) {
        try {
            auto version = storage.computeVersion(address_);
            checksum_ = std::move(version.checksum);
            revision_ = std::move(version.revision);
            revisionVouches_ = version.vouches;
            return true;
        } catch (...) {
            if (storage.exists(address_))
                throw;
            return false;
        }
    }

    Finding analyze(const IStorageHandler& storage) {
        const auto service = requireHandlerService(file_);
        logger.info("Analyzing artifact {0}...", address_);
        auto handler = service->createArtifactHandler(file_, std::make_shared<gdb::Graph>());
        const boost::signals2::scoped_connection forwarding = handler->onAnyUserNotification(
            [this](const UserMessage& message) { job_.notifyUser(message); });
        try {
            handler->analyze();
        } catch (...) {
            // What failed may be a content that the file held only for a moment, as it was written,
            // or the first part of one that a writer is still writing.
            if (!heldThroughout(storage, handler->getContentChecksum()))
                return Finding::Rewritten;
            if (watch_ && watch_->isBeingWritten())
                return Finding::BeingWritten;
            throw;
        }
        logger.info("Analyzed artifact {0}.", address_);
        // Those very bytes are what the elements come from, whatever the file holds now.
        if (const auto& read = handler->getContentChecksum(); !read.empty())
            checksum_ = read;
        else if (handler->dependsOnContent() && !heldThroughout(storage, {}))
            return Finding::Rewritten;
        handler_ = std::move(handler);
        return Finding::Changed;
    }

    /// Whether the file has held the content of the checksum from before that was taken until now,
    /// and so while the handler read it; `read` is the checksum of what it read, where it tells.
    /// The watch vouches for the time in between, or else a revision that does. A write that is
    /// still going on has not reached the watch yet, but it has changed the content that is read
    /// again first.
    bool heldThroughout(const IStorageHandler& storage, const std::string& read) const {
        try {
            if (!read.empty() && read != checksum_)
                return false;
            // The checksum cache may answer: it keeps a digest only under a stamp that had settled
            // before the file was read, and a write since would have changed the stamp.
            if (storage.computeChecksum(address_) != checksum_)
                return false;
            return storage.heldSince(address_, watch_.get(), revision_, revisionVouches_);
        } catch (...) {
            return false;
        }
    }

    void remove() {
        logger.info("Skipped analysis of artifact {0}, since it does not exist anymore.", address_);
        if (bearsOnSharedData(file_))
            followUp_.add(TransactionType::SharedDataUpdate);
        graph_.removeArtifact(file_);
        result_.removed = true;
    }

    void store() {
        auto transaction = graph_.getModel().beginTransaction();
        if (handler_)
            merge();
        if (failure_) {
            logger.error("An error occurent during analysis of artifact {0}: {1}", address_,
                         failure_->text);
            followUp_.add(TransactionType::Analysis, result_.artifactUuid);
        } else {
            file_.setChecksum(std::move(checksum_));
        }
        file_.setLastAnalysisStatus(failure_ ? failure_->status : Status::SUCCESS);
        file_.setLastAnalysisInfo(failure_ ? failure_->text : u"");
        transaction.commit();
        result_.analyzed = true;
    }

    void merge() {
        try {
            auto transaction = graph_.getModel().beginTransaction();
            mergeAnalysisGraph(graph_, followUp_, *handler_);
            transaction.commit();
        } catch (...) {
            failure_ = describeCurrentException();
            followUp_ = {};
            return;
        }
        followUp_.add(TransactionType::FileResolution, result_.artifactUuid);
        followUp_.add(TransactionType::ElementResolution, result_.artifactUuid);
        followUp_.add(TransactionType::SharedDataUpdate);
        logger.info("Integrated analysis resVisited of artifact {0} into main graph.", address_);
    }

    const IJob& job_;
    gdb::Graph& graph_;
    const Artifact file_;
    const std::u16string address_;
    AnalysisResult result_;

    /// Null until examined, and where the storage has gone.
    std::shared_ptr<const IStorageHandler> storage_;
    std::string checksum_;
    /// Stands for the content of the checksum; empty when the storage could not tell.
    std::string revision_;
    bool revisionVouches_ = false;
    /// Null where the storage cannot watch the file.
    std::unique_ptr<IStorageHandler::WriteWatch> watch_;
    /// Set once it has analysed the file.
    std::shared_ptr<ArtifactHandler> handler_;
    std::optional<Failure> failure_;
    FollowUpWork followUp_;
};

} // namespace

std::shared_ptr<IJob> AnalysisJob::create() const {
    return std::make_shared<AnalysisJob>();
}

void AnalysisJob::requestDependentResources() {
    requestResource<GraphResource>();
    requestResource<PendingListResource>();
}

void AnalysisJob::doWorkImpl() {
    const Uuid uuid = uuidFromUString(getID());
    const auto graph = getResource<GraphResource>();
    const auto list = getResource<PendingListResource>();

    // An element stands for its file. Looked for on disk, it would be taken for vanished.
    const Artifact artifact = findArtifactByUuid(graph->getModel(), uuid);
    const Artifact file = artifact ? artifact.getFile() : Artifact();
    if (file)
        announce(*this, artifact_service::NotifyAnalysisStarted(file.getAddress()));
    // Tested again, since a listener may have removed it.
    provide(file ? FileAnalysis(*this, *graph, file).run(*list)
                 : AnalysisResult{.artifactUuid = uuid, .removed = true});
}

} // namespace alm::artifactservice
