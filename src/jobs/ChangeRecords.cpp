#include "jobs/ChangeRecords.h"

#include "artifacts/Artifact.h"
#include "foundation/Folder.h"
#include "foundation/Text.h"

#include <algorithm>
#include <optional>

namespace alm::artifactservice {

namespace {

using fl::filesystem::upath;

constexpr char16_t folderMark = u'*';

/// The file system tells letter case apart, so a folder that was renamed only in case is gone.
bool existsWithExactCase(const upath& folder) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(folder, error);
    // A folder that may not be looked at is not known to be gone.
    return is_directory(status) || error == std::errc::permission_denied;
}

class Expansion {
public:
    Expansion(const ArtifactStorage& storage, const IStorageHandler& handler)
        : storage_(storage), handler_(handler) {}

    void add(const std::u16string& record) {
        auto address = handler_.toRelativeAddress(record);
        if (address.ends_with(folderMark)) {
            if (isElsewhere(address.substr(0, address.size() - 1)))
                addFolderElsewhere(address.substr(0, address.size() - 1));
            else
                addFolder(address.substr(0, address.size() - 1));
            // The name of a file may end in the mark too.
            if (!namesFile(address))
                return;
        }
        result_.addresses.push_back(std::move(address));
    }

    ExpandedRecords finish() && {
        for (auto* texts : {&result_.addresses, &result_.unreadableFolders}) {
            std::ranges::sort(*texts, fl::i18n::code_unit_less());
            texts->erase(std::unique(texts->begin(), texts->end()), texts->end());
        }
        return std::move(result_);
    }

private:
    /// Whether the folder's files are no files of the storage: it lies outside, which keeps its
    /// address absolute, or inside in a place that the storage passes over, such as ".shared/".
    bool isElsewhere(const std::u16string& folder) const {
        const auto name = folder.substr(0, folder.find_last_not_of(u'/') + 1);
        return folder.starts_with(u'/') || (!name.empty() && !handler_.ownsAddress(name));
    }

    /// The handler's `exists` would not do: in an unreadable folder it says yes to any name.
    bool namesFile(const std::u16string& address) {
        std::error_code error;
        return is_regular_file(toPath(address), error) ||
               std::ranges::binary_search(known(), address);
    }

    upath toPath(const std::u16string& address) const {
        return fl::filesystem::to_path(handler_.toAbsoluteAddress(address));
    }

    /// The graph may hold files that have left a folder that is still there, as well as those of
    /// one that is gone. Those in a folder that cannot be read stay as they are.
    void addFolder(const std::u16string& folder) {
        const auto path = toPath(folder);
        const auto unreadable =
            existsWithExactCase(path) ? addFilesBelow(path) : std::vector<std::u16string>();
        addArtifactsBeginningWith(folder, unreadable);
    }

    /// A folder that a lookup reads and whose files are not the storage's, whose observer follows
    /// only the files directly in it. Those that went are not known.
    void addFolderElsewhere(const std::u16string& folder) {
        result_.filesGoneElsewhere = true;
        try {
            for (const auto& name : fl::filesystem::listFolder(toPath(folder)).files)
                result_.addresses.push_back(folder + fl::i18n::to_ustring(name));
        } catch (const std::filesystem::filesystem_error&) {
            // Then a lookup finds nothing there either.
        }
    }

    /// Folder by folder, so that an unreadable one hides nothing but its own content. Returns the
    /// prefixes of the addresses in those that could not be read.
    std::vector<std::u16string> addFilesBelow(const upath& top) {
        std::vector<std::u16string> unreadable;
        for (std::vector<upath> folders{top}; !folders.empty();) {
            const upath folder = std::move(folders.back());
            folders.pop_back();
            try {
                const auto content = fl::filesystem::listFolder(folder);
                for (const auto& name : content.files)
                    addIfOwned(handler_.toRelativeAddress(fl::filesystem::to_text(folder / name)));
                for (const auto& name : content.folders)
                    folders.push_back(folder / name);
            } catch (const fl::filesystem::AccessDenied&) {
                result_.unreadableFolders.push_back(fl::filesystem::to_text(folder));
                const auto relative = handler_.toRelativeAddress(result_.unreadableFolders.back());
                unreadable.push_back(relative.empty() ? relative : relative + u'/');
            }
        }
        return unreadable;
    }

    void addIfOwned(std::u16string address) {
        if (handler_.ownsAddress(address))
            result_.addresses.push_back(std::move(address));
    }

    void addArtifactsBeginningWith(const std::u16string& prefix,
                                   const std::vector<std::u16string>& except) {
        const auto& addresses = known();
        for (auto address = std::ranges::lower_bound(addresses, prefix);
             address != addresses.end() && address->starts_with(prefix); ++address) {
            if (std::ranges::none_of(
                    except, [&](const auto& other) { return address->starts_with(other); }))
                result_.addresses.push_back(*address);
        }
    }

    /// The sorted addresses of the storage's artifacts. Most updates never need them.
    const std::vector<std::u16string>& known() {
        if (!known_) {
            known_.emplace();
            for (const auto& artifact : storage_.getArtifacts())
                known_->push_back(artifact.getAddress());
            std::ranges::sort(*known_, fl::i18n::code_unit_less());
        }
        return *known_;
    }

    const ArtifactStorage& storage_;
    const IStorageHandler& handler_;
    std::optional<std::vector<std::u16string>> known_;
    ExpandedRecords result_;
};

} // namespace

ExpandedRecords expandFolderRecords(const std::vector<std::u16string>& records,
                                    const ArtifactStorage& storage,
                                    const IStorageHandler& handler) {
    Expansion expansion(storage, handler);
    for (const auto& record : records)
        expansion.add(record);
    return std::move(expansion).finish();
}

std::u16string toFolderRecord(const std::u16string& folder) {
    return folder + u'/' + folderMark;
}

} // namespace alm::artifactservice
