#include "jobs/ElementResolutionJob.h"

#include "jobs/Announce.h"
#include "jobs/SafeMultiTransactionList.h"
#include "services/HandlerServiceManager.h"
#include "storage/StorageHelper.h"
#include "support/Messages.h"
#include "support/ModelLookups.h"

#include <optional>

namespace alm::artifactservice {

namespace {

constexpr utils::Logger logger("ElementResolutionJob");

/// Closing may fail and that must be reported, which a destructor could not do.
void whileLoaded(ArtifactHandler& handler, auto work) {
    if (handler.isFileLoaded())
        return work();
    handler.loadFile();
    try {
        work();
    } catch (...) {
        handler.closeFile();
        throw;
    }
    handler.closeFile();
}

class ElementResolution {
public:
    ElementResolution(gdb::Graph& graph, const Artifact& file, SafeMultiTransactionList& list)
        : graph_(graph), file_(file), list_(list) {}

    void run() {
        const std::u16string address = file_.getAddress();
        logger.info("Resolving elements for artifact {0}...", address);
        auto transaction = graph_.getModel().beginTransaction();
        try {
            if (const auto open = connectKnownTargets(); !open.empty())
                askHandlerService(open);
            logger.info("Resolved elements for artifact {0}.", address);
        } catch (...) {
            logger.error("An error occurent during element resolution of artifact {0}: {1}",
                         address, currentExceptionText());
        }
        transaction.commit();
    }

private:
    using Targets = std::vector<std::pair<Slot, Artifact>>;

    /// Returns the slots that are still open.
    std::vector<Slot> connectKnownTargets() {
        std::vector<Slot> open;
        for (const auto& slot : file_.getSlots()) {
            if (slot.container().getIsConnected())
                continue;
            if (slot.getElementAddress().empty())
                graph_.connectRelationship(slot.container(), file_);
            else if (!connectToElement(slot, slot.getElementAddress()))
                open.push_back(slot);
        }
        return open;
    }

    void askHandlerService(const std::vector<Slot>& open) {
        const auto service = HandlerServiceManager::get().getServiceByType(file_.getType());
        if (!service || !service->getMetaData().getElementResolution())
            return;
        // Before the handler reads, so that it sees every write from then on.
        const auto storage = StorageHelper::createHandler(file_.getStorage());
        const auto watch = storage ? storage->watchWrites(file_.getAddress()) : nullptr;
        // Where the watch cannot tell, a revision that vouches and still holds after the read must.
        std::optional<IStorageHandler::Version> before;
        if (storage && (!watch || watch->ask() == IStorageHandler::WriteWatch::Answer::Unknown))
            before = takeVersion(*storage);
        const auto handler = service->createArtifactHandler(file_, std::make_shared<gdb::Graph>());
        Targets found;
        std::exception_ptr failure;
        try {
            whileLoaded(*handler, [&] { resolveThenRedirect(*handler, open, found); });
        } catch (...) {
            failure = std::current_exception();
        }
        if (readWhatWasAnalysed(*handler, storage.get(), watch.get(), before)) {
            for (const auto& [slot, element] : found)
                graph_.connectRelationship(slot.container(), element);
        } else {
            // Its answers may be of another content than the elements. No event may tell of the
            // write that made the difference, as through a name outside the project, so the file
            // is analysed again, which takes in what it holds then. Asked for again after that,
            // the answers are of the content that the graph holds, whether the analysis took in a
            // new one or found the old one back.
            logger.info("Artifact {0} was written while its elements were resolved.",
                        file_.getAddress());
            list_.add(TransactionType::Analysis, file_.getUuid());
            list_.add(TransactionType::ElementResolution, file_.getUuid());
            return;
        }
        if (failure)
            std::rethrow_exception(failure);
    }

    /// Adds to `found` the targets that the handler finds for the open slots. Those found before a
    /// failure stay there.
    void resolveThenRedirect(ArtifactHandler& handler, const std::vector<Slot>& open,
                             Targets& found) {
        std::vector<Slot> missing;
        std::vector<std::u16string> missingAddresses;
        const auto resolved = handler.resolveElementAddresses(open);
        for (std::size_t i = 0; i < std::min(open.size(), resolved.size()); ++i) {
            if (resolved[i].empty())
                continue;
            if (const Artifact element = graph_.findElement(file_, resolved[i])) {
                found.emplace_back(open[i], element);
            } else {
                missing.push_back(open[i]);
                missingAddresses.push_back(resolved[i]);
            }
        }
        const auto redirected = handler.redirectElementAddresses(missingAddresses);
        for (std::size_t i = 0; i < std::min(missing.size(), redirected.size()); ++i) {
            if (redirected[i].empty())
                continue;
            if (const Artifact element = graph_.findElement(file_, redirected[i]))
                found.emplace_back(missing[i], element);
        }
    }

    /// Whether the handler read the content whose elements the graph holds. One that reads the
    /// file through readContent tells by the checksum of what it read. Of one that reads it on its
    /// own, the watch tells; where it cannot, the file must have held the graph's content under a
    /// revision that vouched before the read and still holds after it.
    bool readWhatWasAnalysed(const ArtifactHandler& handler, const IStorageHandler* storage,
                             IStorageHandler::WriteWatch* watch,
                             const std::optional<IStorageHandler::Version>& before) const {
        if (const auto& read = handler.getContentChecksum(); !read.empty())
            return read == file_.getChecksum();
        try {
            // A revision vouches only for the content that it was taken with.
            const bool vouched =
                before && before->vouches && before->checksum == file_.getChecksum();
            return storage &&
                   storage->heldSince(file_.getAddress(), watch,
                                      before ? before->revision : std::string(), vouched);
        } catch (...) {
            return false;
        }
    }

    /// Empty where the storage cannot tell, as for a file that is gone.
    std::optional<IStorageHandler::Version> takeVersion(const IStorageHandler& storage) const {
        try {
            return storage.computeVersion(file_.getAddress());
        } catch (...) {
            return std::nullopt;
        }
    }

    /// False when the file has no such element.
    bool connectToElement(const Slot& slot, const std::u16string& address) {
        const Artifact element = graph_.findElement(file_, address);
        if (element)
            graph_.connectRelationship(slot.container(), element);
        return bool(element);
    }

    gdb::Graph& graph_;
    const Artifact& file_;
    SafeMultiTransactionList& list_;
};

} // namespace

std::shared_ptr<IJob> ElementResolutionJob::create() const {
    return std::make_shared<ElementResolutionJob>();
}

void ElementResolutionJob::requestDependentResources() {
    requestResource<GraphResource>();
    requestResource<PendingListResource>();
}

void ElementResolutionJob::doWorkImpl() {
    const Uuid uuid = uuidFromUString(getID());
    const auto graph = getResource<GraphResource>();
    const auto list = getResource<PendingListResource>();

    const Artifact file = findArtifactByUuid(graph->getModel(), uuid);
    if (file && file.getLastAnalysisStatus() == AnalysisStatusType::SUCCESS) {
        announce(*this, artifact_service::NotifyElementResolutionStarted(file.getAddress()));
        // Tested again, since a listener may have removed it.
        if (file)
            ElementResolution(*graph, file, *list).run();
        list->add(TransactionType::SharedDataUpdate, nilUuid);
    }
    provide(0);
}

} // namespace alm::artifactservice
