#include "services/WatchedTree.h"

#include "foundation/Folder.h"

#include <ranges>

namespace alm {

namespace {

using fl::filesystem::FileStamp;
using Kind = FolderWatches::Event::Kind;

bool isCertainlyNoFolder(const fl::filesystem::upath& path) {
    std::error_code error;
    const auto status = symlink_status(path, error);
    return status_known(status) && !is_directory(status);
}

std::optional<fl::filesystem::FolderContent> tryToList(const fl::filesystem::upath& path) {
    try {
        return fl::filesystem::listFolder(path);
    } catch (const std::filesystem::filesystem_error&) {
        return std::nullopt;
    }
}

/// The prefix of a file's folder, and its name.
std::pair<std::string, std::string> splitAddress(const std::string& address) {
    const auto nameBegin = address.rfind('/') + 1;
    return {address.substr(0, nameBegin), address.substr(nameBegin)};
}

/// The first text after all those that begin with a prefix.
std::string pastPrefix(std::string prefix) {
    ++prefix.back();
    return prefix;
}

} // namespace

WatchedTree::WatchedTree(StorageRoot root, std::size_t watchLimit)
    : root_(std::move(root)), watches_(root_.getPrefix(), watchLimit) {
    suspect("");
    visitDueFolders(true);
    changes_ = {};
    named_ = {};
}

WatchedTree::Changes WatchedTree::takeChanges(const std::set<std::string>& filesInUse,
                                              bool scanUnwatched) {
    takeEvents();
    visitDueFolders(scanUnwatched);

    // An event names only the link that was written through, and a scan only the one in its
    // folder. The others could be anywhere in the tree.
    auto writes = std::exchange(scannedWrites_, {});
    writes.insert(writes.end(), changes_.written.begin(), changes_.written.end());
    std::set<std::uint64_t> linked;
    for (const auto& address : writes) {
        const auto state = reportFile(address);
        if (state.hasOtherNames) {
            linked.insert(state.stamp->inode);
        } else if (const auto* file = state.stamp ? nullptr : findFile(address)) {
            // Out of reach now, as its folder can no longer be searched. The tree knows its number.
            recordNamesOf(file->inode);
        }
    }
    // Where the numbers cannot be trusted, only a look at every file can find them.
    if (!linked.empty() && !inodesAgree_) {
        suspect("");
        visitDueFolders(true);
        scannedWrites_.clear();
        linked.clear();
    }
    for (const auto inode : linked)
        reportOtherNames(inode);

    for (const auto& address : filesInUse) {
        if (!findFile(address))
            reportFile(address);
    }
    return std::exchange(changes_, {});
}

void WatchedTree::takeEvents() {
    for (const auto& event : watches_.takeEvents())
        note(event);
}

std::set<std::string> WatchedTree::takeNamed() {
    return std::exchange(named_, {});
}

bool WatchedTree::isWatched(const std::string& address) const {
    const auto watched = [](const Folder& folder) {
        return folder.watch != FolderWatches::none && !folder.suspect;
    };
    const auto folder = folders_.find(splitAddress(address).first);
    if (folder == folders_.end() || !watched(folder->second))
        return false;
    // A write through another name is told only by the watch of that name's folder.
    const auto* file = findFile(address);
    if (!file || file->inode == 0)
        return true;
    for (auto [found, end] = byInode_.equal_range(file->inode); found != end; ++found) {
        if (!watched(found->second.folder->second))
            return false;
    }
    return true;
}

void WatchedTree::note(const FolderWatches::Event& event) {
    if (event.kind == Kind::Overflow)
        return suspect("");
    if (event.name.empty())
        return suspect(event.prefix);
    if (!fl::filesystem::isListedName(root_.getPrefix() + event.prefix, event.name))
        return;
    if (event.kind == Kind::Folder)
        return suspect(event.prefix + event.name + '/');
    const auto address = event.prefix + event.name;
    using enum FolderWatches::Event::Writer;
    if (event.writer == Wrote)
        writing_.insert(address);
    else if (event.writer == Closed || event.writer == Gone)
        writing_.erase(address);
    changes_.written.insert(address);
    named_.insert(address);
    // For the write watches of the file's other names, which may be gone by the time they ask.
    if (const auto* file = findFile(address); file && file->inode != 0) {
        for (auto [found, end] = byInode_.equal_range(file->inode); found != end; ++found)
            named_.insert(found->second.folder->first + found->second.file->first);
    }
}

void WatchedTree::suspect(const std::string& prefix) {
    named_.insert(prefix);
    if (folders_[prefix].suspect)
        return;
    for (auto [folder, end] = findSubtree(prefix); folder != end; ++folder)
        folder->second.suspect = true;
    due_.insert(prefix);
}

void WatchedTree::visitDueFolders(bool scanUnwatched) {
    if (scanUnwatched)
        due_.merge(std::exchange(unwatched_, {}));
    while (!due_.empty()) {
        const auto prefix = std::move(due_.extract(due_.begin()).value());
        if (const auto found = folders_.find(prefix); found != folders_.end())
            visit(*found);
        if (const auto found = folders_.find(prefix);
            found != folders_.end() && found->second.watch == FolderWatches::none)
            unwatched_.insert(prefix);
    }
    // Nobody watches the root's parent, so no event would tell that the root was replaced. Its
    // watch is renewed in every call; without one, it is scanned with the other unwatched folders.
    if (!unwatched_.contains(""))
        due_.insert("");
}

void WatchedTree::visit(FolderEntry& entry) {
    auto& [prefix, folder] = entry;
    // Watch first and list after, so that no file falls between the two.
    const auto previous = std::exchange(folder.watch, watches_.renew(prefix, folder.watch));
    const bool watched = folder.watch != FolderWatches::none;
    if (watched && folder.watch == previous && !folder.suspect)
        return;

    // The root stays, as an empty folder, so that it is noticed when it returns.
    if (!watched && !prefix.empty() &&
        isCertainlyNoFolder(root_.getPrefix() + prefix.substr(0, prefix.size() - 1)))
        removeFolder(prefix);
    else
        scan(entry);
}

void WatchedTree::scan(FolderEntry& entry) {
    auto& [prefix, folder] = entry;
    folder.suspect = false;
    // Those that are gone find that out when they are visited.
    for (auto& subFolder : getSubFolders(prefix))
        due_.insert(std::move(subFolder));

    auto content = tryToList(root_.getPrefix() + prefix);
    folder.listed = content.has_value();
    if (content) {
        for (const auto& name : content->folders) {
            folders_.try_emplace(prefix + name + '/');
            due_.insert(prefix + name + '/');
        }
        compareFiles(entry, std::move(content->files), content->fileInodes);
    } else {
        // The files that are known may still be within reach, and may come back into it.
        watches_.remove(prefix, std::exchange(folder.watch, FolderWatches::none));
        std::vector<std::string> names;
        std::vector<std::uint64_t> inodes;
        for (const auto& [name, file] : folder.files) {
            names.push_back(name);
            inodes.push_back(file.inode);
        }
        compareFiles(entry, std::move(names), inodes);
    }
}

void WatchedTree::compareFiles(FolderEntry& entry, std::vector<std::string> names,
                               const std::vector<std::uint64_t>& inodes) {
    auto& [prefix, folder] = entry;
    const bool watched = folder.watch != FolderWatches::none;
    auto before = std::exchange(folder.files, {});
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto address = prefix + names[i];
        auto known = before.extract(names[i]);
        const bool hadStamp = known && known.mapped().stamp;

        // A file that is out of reach has the blank stamp for as long as it is. The first file of
        // each listing shows whether its inode numbers are those of the files.
        FileStamp stamp;
        if (hadStamp || !watched || i == 0)
            stamp = FileStamp::of(root_.getPrefix() + address).value_or(FileStamp{});
        if (stamp.inode != 0 && inodes[i] != 0 && stamp.inode != inodes[i])
            inodesAgree_ = false;
        const bool changed = !hadStamp || *known.mapped().stamp != stamp;
        changes_.gone.erase(address);
        if (changed)
            changes_.records.insert(address);
        if (changed && known && !watched)
            scannedWrites_.push_back(address);

        // Put back in place, so that `byInode_` still finds it.
        auto& kept = known ? *folder.files.insert(std::move(known)).position
                           : addFile(entry, std::move(names[i]), inodes[i]);
        setInode(kept, inodes[i]);
        const bool settled = stamp.isSettled();
        kept.second.stamp = !watched && settled ? std::optional(stamp) : std::nullopt;
        if (!watched && !settled && stamp.inode != 0)
            unsettled_ = std::max(unsettled_.value_or(stamp.settlesAt()), stamp.settlesAt());
    }
    for (const auto& file : before) {
        record(prefix + file.first, false);
        forgetFile(file);
    }
}

const WatchedTree::File* WatchedTree::findFile(const std::string& address) const {
    const auto [prefix, name] = splitAddress(address);
    const auto folder = folders_.find(prefix);
    if (folder == folders_.end())
        return nullptr;
    const auto file = folder->second.files.find(name);
    return file == folder->second.files.end() ? nullptr : &file->second;
}

FileState WatchedTree::reportFile(const std::string& address) {
    const auto state = root_.inspect(address);
    record(address, state.mayExist());
    const auto [prefix, name] = splitAddress(address);
    if (const auto folder = folders_.find(prefix); folder != folders_.end()) {
        auto& files = folder->second.files;
        if (state.mayExist()) {
            const auto inode = state.stamp ? state.stamp->inode : 0;
            auto& file = addFile(*folder, name, inode);
            if (inode != 0)
                setInode(file, inode);
        } else if (const auto file = files.find(name); file != files.end()) {
            forgetFile(*file);
            files.erase(file);
        }
    }
    return state;
}

void WatchedTree::record(const std::string& address, bool mayExist) {
    changes_.records.insert(address);
    if (mayExist)
        changes_.gone.erase(address);
    else
        changes_.gone.insert(address);
}

WatchedTree::FileEntry& WatchedTree::addFile(FolderEntry& folder, std::string name,
                                             std::uint64_t inode) {
    const auto [file, added] = folder.second.files.try_emplace(std::move(name));
    if (added) {
        file->second.inode = inode;
        byInode_.emplace(inode, FileRef{&folder, &*file});
    }
    return *file;
}

void WatchedTree::forgetFile(const FileEntry& file) {
    byInode_.erase(findByInode(file));
    recordNamesOf(file.second.inode);
}

WatchedTree::FilesByInode::iterator WatchedTree::findByInode(const FileEntry& file) {
    auto [found, end] = byInode_.equal_range(file.second.inode);
    while (found->second.file != &file)
        ++found;
    return found;
}

void WatchedTree::setInode(FileEntry& file, std::uint64_t inode) {
    const auto left = file.second.inode;
    if (inode == left)
        return;
    auto node = byInode_.extract(findByInode(file));
    node.key() = inode;
    byInode_.insert(std::move(node));
    file.second.inode = inode;
    recordNamesOf(left);
}

void WatchedTree::recordNamesOf(std::uint64_t inode) {
    if (inode == 0)
        return;
    for (auto [found, end] = byInode_.equal_range(inode); found != end; ++found) {
        ++nameSearchWork_;
        changes_.records.insert(found->second.folder->first + found->second.file->first);
    }
}

void WatchedTree::reportOtherNames(std::uint64_t inode) {
    // A file whose number is not known may be one of them.
    for (const auto number : {inode, std::uint64_t{0}}) {
        for (auto [found, end] = byInode_.equal_range(number); found != end; ++found) {
            ++nameSearchWork_;
            changes_.records.insert(found->second.folder->first + found->second.file->first);
        }
    }
}

void WatchedTree::removeFolder(const std::string& prefix) {
    const auto [begin, end] = findSubtree(prefix);
    for (const auto& [folderPrefix, folder] : std::ranges::subrange(begin, end)) {
        watches_.remove(folderPrefix, folder.watch);
        for (const auto& file : folder.files) {
            record(folderPrefix + file.first, false);
            forgetFile(file);
        }
        // Only the graph can tell what it held. The "/" keeps like-named siblings out of that.
        if (!folder.listed)
            changes_.records.insert(folderPrefix + '*');
    }
    // First, since the prefix may be the key of one of them.
    std::erase_if(writing_,
                  [&](const std::string& address) { return address.starts_with(prefix); });
    folders_.erase(begin, end);
}

std::pair<WatchedTree::Folders::iterator, WatchedTree::Folders::iterator>
WatchedTree::findSubtree(const std::string& prefix) {
    return {folders_.lower_bound(prefix),
            prefix.empty() ? folders_.end() : folders_.lower_bound(pastPrefix(prefix))};
}

std::vector<std::string> WatchedTree::getSubFolders(const std::string& prefix) {
    std::vector<std::string> subFolders;
    auto [folder, end] = findSubtree(prefix);
    for (++folder; folder != end; folder = folders_.lower_bound(pastPrefix(folder->first)))
        subFolders.push_back(folder->first);
    return subFolders;
}

} // namespace alm
