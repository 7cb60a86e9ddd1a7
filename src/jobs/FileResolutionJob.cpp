/*
 * Links unresolved references to the files they mean, and hands references back when files come or
 * go. A run walks the unresolved slots inside one transaction, finds a file by address or by
 * symbol, creates its artifact when the graph has none, and connects the slot. Follow-up work and
 * user messages gather on the side and leave only after the commit. Two of the functions at the
 * end go the other way: they disconnect references that a symbol had resolved, so that a later run
 * looks them up again.
 */
#include "jobs/FileResolutionJob.h"

#include "foundation/Logger.h"
#include "foundation/Path.h"
#include "foundation/Text.h"
#include "jobs/Announce.h"
#include "jobs/FollowUpWork.h"
#include "jobs/ProjectSearchPath.h"
#include "services/OperationStatus.h"
#include "storage/SearchPathService.h"
#include "storage/StorageHelper.h"
#include "storage/StorageResolver.h"
#include "support/HandlerLookups.h"
#include "support/Messages.h"

#include <algorithm>
#include <unordered_set>

namespace alm::artifactservice {

namespace {

using namespace artifact_service;

constexpr utils::Logger logger("FileResolutionJob");

std::u16string join(const std::vector<std::u16string>& paths) {
    // "a" and "b" become "a; b", for the message about a shadowed file.
    std::u16string joined;
    for (const auto& path : paths)
        joined += (joined.empty() ? u"" : u"; ") + path;
    return joined;
}

/// The names of the files that the slot's symbol may find, with the symbol's letter case.
std::vector<std::u16string> fileNamesOf(const Slot& slot) {
    // Symbol "foo" with the extensions "x" and "y" gives "foo.x" and "foo.y". Without extensions
    // the result is empty, and the slot matches no file name.
    std::vector<std::u16string> names;
    for (const auto& extension : slot.getParentAddressResolutionCriteria().fileExtensions)
        names.push_back(slot.getParentAddress() + u'.' + extension);
    return names;
}

/// A name that differs in letter case alone counts too, since it is reported. The unresolved
/// symbols are folded, not the names: a first update has thousands of names and none of those.
bool anyUnresolvedSymbolNaming(const qf::zero::Model& model,
                               const std::set<std::u16string>& fileNames) {
    // An unresolved "Foo" with the extension "x" enters the set as "foo.x", so a file named
    // "FOO.x" counts as a match.
    std::unordered_set<std::u16string> named;
    for (const Slot& slot : Slot::queryUnresolved(model)) {
        if (slot.getResolutionType() == ResolutionType::Symbol) {
            for (const auto& name : fileNamesOf(slot))
                named.insert(fl::i18n::to_lower(name));
        }
    }
    return !named.empty() && std::ranges::any_of(fileNames, [&](const std::u16string& name) {
        return named.contains(fl::i18n::to_lower(name));
    });
}

/// One run over the unresolved slots.
class FileResolution {
public:
    explicit FileResolution(gdb::Graph::SharedPtr graph)
        : graph_(std::move(graph)),
          resolver_(graph_, true),
          searchPath_(getSearchPathService()),
          pwdHasStorage_(resolver_.findOwningStorage(searchPath_->getPwd())) {}

    void run(SafeMultiTransactionList& list, const OperationStatus& status) {
        auto transaction = graph_->getModel().beginTransaction();
        for (const auto& slot : Slot::queryUnresolved(graph_->getModel())) {
            if (!slot.getParentAddress().empty())
                resolve(slot);
        }
        // Saved in the same transaction as the results of the lookups, so the two are committed
        // together or not at all. The search path reconciler compares the current entries with
        // this value to decide whether symbols need another look.
        if (auto [storage, entries] = getProjectSearchPath(graph_, *searchPath_); storage)
            storage.setZORBINSearchPath(std::move(entries));
        // What a lookup found, or missed, may not have been the project's own file. The user has
        // been told that the folder has gone, and a failure to find a file would say otherwise.
        if (StorageHelper::projectFolderGone(*graph_)) {
            // A separate object, because followUp_ may name artifacts that were created in this
            // transaction, which is left here without a commit. The one entry makes file
            // resolution pending again, and the collected messages are dropped.
            FollowUpWork again;
            again.add(TransactionType::FileResolution);
            again.recordIn(list);
            return;
        }
        transaction.commit();

        followUp_.recordIn(list);
        for (const auto& message : messages_)
            status.notifyUser(message);
    }

private:
    void resolve(const Slot& slot) {
        const auto type = slot.getResolutionType();
        // Only these two are known here. A slot of any other kind stays unresolved, unreported.
        if (type != ResolutionType::Address && type != ResolutionType::Symbol)
            return;
        const bool byAddress = type == ResolutionType::Address;
        // A failure is not remembered, so that each file with a broken reference is named.
        Artifact& file = filesByKey_[slot.getResolutionKey()];
        if (!file) {
            file = byAddress ? resolveFileAddress(slot.getParentAddress(), slot)
                             : resolveSlotSymbol(slot);
            if (!file)
                return;
            followUp_.add(TransactionType::ElementResolution, file.getUuid());
        }
        // Reached for a remembered file too, since each slot needs its own link. A slot found by
        // address also moves to the address that the graph keeps for the file, which is relative
        // to its storage.
        slot.setHandlingArtifact(file);
        if (byAddress)
            graph_->moveSlot(slot, file.getAddress(), {});
    }

    Artifact resolveFileAddress(const std::u16string& address, const Slot& slot) {
        const ArtifactStorage storage = resolver_.findStorageWithAddress(address);
        if (!storage) {
            messages_.push_back(UserMessage::warn(
                ExternalTraceabilityWarning(address, getSlotParentAbsoluteAddress(slot))));
            return {};
        }
        const auto relative = resolver_.getHandler(storage.getUuid())->toRelativeAddress(address);
        const Artifact file = graph_->findFile(storage, relative);
        // A file that the graph already knows is used as it is. Creating one is the fallback, and
        // only that adds work for analysis.
        return file ? file : createFileArtifact(storage, relative);
    }

    Artifact createFileArtifact(const ArtifactStorage& storage, const std::u16string& address) {
        const auto claim = claimFile(storage, address);
        // Without a claim no artifact is made, and the slot stays unresolved with no message from
        // here.
        if (!claim)
            return {};
        logger.debug("Creating new artifact of type {0} with address {1} during file resolution",
                     claim.type, address);
        Artifact file = graph_->addArtifact(claim.factory->createFile(claim.type, address, {}));
        followUp_.add(TransactionType::Analysis, file.getUuid());
        return file;
    }

    Artifact resolveSlotSymbol(const Slot& slot) {
        const auto& symbol = slot.getParentAddress();
        const auto& [extensions, flag] = slot.getParentAddressResolutionCriteria();
        // The current folder is looked at only if it belongs to a storage. A match there is
        // reported as an error and ends the lookup, even if the search path would have found a
        // file as well.
        if (pwdHasStorage_) {
            const auto inPwd = searchPath_->findSymbolFilesInPwd(symbol, extensions, flag);
            for (const auto& path : inPwd) {
                reportError(FileNotOnPathInPwd(path, getSlotParentAbsoluteAddress(slot), symbol,
                                               searchPath_->getPwd()));
            }
            if (!inPwd.empty())
                return {};
        }

        const auto paths = searchPath_->findSymbolFiles(symbol, extensions, flag);
        if (paths.empty()) {
            messages_.push_back(
                UserMessage::warn(CannotResolveSymbol(getSlotParentAbsoluteAddress(slot), symbol)));
            return {};
        }
        // From here exactly one path can go on: none has given a warning, and several are an error
        // that lists them all, since picking one would hide the ambiguity.
        if (paths.size() > 1) {
            reportError(FileShadowed(getSlotParentAbsoluteAddress(slot), symbol, join(paths)));
            return {};
        }
        Artifact file = resolveFileAddress(paths[0], slot);
        // The lookup may return a file whose name differs from the symbol, for instance "foo.x"
        // for "Foo". Such a slot is reported and not linked. The artifact may have been created by
        // then, and its analysis stays recorded.
        if (file && fl::filesystem::extract_stem(paths[0]) != symbol) {
            reportError(FileNoExactMatch(getSlotParentAbsoluteAddress(slot), symbol, paths[0]));
            return {};
        }
        return file;
    }

    /// The absolute address of the file that holds the slot.
    std::u16string getSlotParentAbsoluteAddress(const Slot& slot) const {
        const Artifact file = getSlotParentArtifact(slot);
        // Without a handler for the storage, messages fall back to the stored relative address.
        const auto handler = resolver_.getHandler(file.getStorage().getUuid());
        return handler ? handler->toAbsoluteAddress(file.getAddress()) : file.getAddress();
    }

    void reportError(resource_core::BaseMsgID id) {
        messages_.push_back(UserMessage::error(std::move(id)));
    }

    // The order of these members matters: resolver_ is built from graph_, and pwdHasStorage_ from
    // both resolver_ and searchPath_.
    gdb::Graph::SharedPtr graph_;
    StorageResolver resolver_;
    std::unique_ptr<ISearchPathService> searchPath_;
    bool pwdHasStorage_;
    std::unordered_map<Uuid, Artifact> filesByKey_;
    FollowUpWork followUp_;
    /// Held back until the commit, for the same reason as the follow-up work.
    std::vector<UserMessage> messages_;
};

} // namespace

void FileResolutionJob::operator()(const gdb::Graph::SharedPtr& graph,
                                   SafeMultiTransactionList& list, OperationStatus& status) const {
    announce(status, NotifyFileResolution());
    FileResolution(graph).run(list, status);
}

Artifact getSlotParentArtifact(const Slot& slot) {
    return slot.container().getSourceItem().as<Artifact>().getFile();
}

bool disconnectSymbolReferences(gdb::Graph& graph, const Artifact& file) {
    bool found = false;
    for (const auto& slot : file.getSlots()) {
        if (slot.getResolutionType() == ResolutionType::Symbol) {
            graph.disconnectRelationship(slot.container(), false);
            found = true;
        }
    }
    return found;
}

bool anyUnresolvedSymbol(const qf::zero::Model& model) {
    return std::ranges::any_of(Slot::queryUnresolved(model), [](const Slot& slot) {
        return slot.getResolutionType() == ResolutionType::Symbol;
    });
}

// Opens no transaction, which is left to the caller. For "foo.x" it visits the slots resolved by
// the symbol "foo" and disconnects those whose extensions include "x"; one that accepts only "y"
// keeps its file. Letter case must match here, unlike for the unresolved symbols.
bool reviewReferencesToFiles(gdb::Graph& graph, const std::set<std::u16string>& fileNames) {
    if (fileNames.empty())
        return false;
    bool review = false;
    for (const auto& name : fileNames) {
        for (const auto& slot :
             Slot::queryResolvedBySymbol(graph.getModel(), fl::filesystem::extract_stem(name))) {
            if (const auto names = fileNamesOf(slot);
                std::ranges::find(names, name) != names.end()) {
                graph.disconnectRelationship(slot.container(), false);
                review = true;
            }
        }
    }
    // Once a reference has been handed back the answer is known, and the scan of the unresolved
    // slots is skipped.
    return review || anyUnresolvedSymbolNaming(graph.getModel(), fileNames);
}

} // namespace alm::artifactservice
