#include "services/FolderFilesObserver.h"

#include "foundation/Folder.h"
#include "foundation/Text.h"
#include "services/FolderWatches.h"

#include <algorithm>
#include <iterator>

namespace alm {

namespace {

using Kind = FolderWatches::Event::Kind;

std::string toPrefix(const std::u16string& folder) {
    auto prefix = fl::i18n::to_string(folder);
    return prefix.ends_with('/') ? prefix : prefix + '/';
}

/// Empty when the folder cannot be listed for other reasons than that it is not there, is no
/// folder, or may not be read: those show no files to a lookup either.
std::optional<std::set<std::string>> listFiles(const std::string& prefix) {
    try {
        const auto content = fl::filesystem::listFolder(prefix.substr(0, prefix.size() - 1));
        return std::set<std::string>(content.files.begin(), content.files.end());
    } catch (const fl::filesystem::AccessDenied&) {
        return std::set<std::string>();
    } catch (const std::filesystem::filesystem_error&) {
        return std::nullopt;
    }
}

// A host that polls before each of its calls would otherwise list on each: a folder of 30,000 files
// without a watch took 33 ms a call. So the listings come at most four times a second, and take at
// most a fifth of the time, however large the folders.
constexpr std::chrono::milliseconds minListingInterval{250};
constexpr int intervalPerListingTime = 4;

bool isFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() ==
           std::filesystem::file_type::regular;
}

} // namespace

std::shared_ptr<FolderFilesObserver> FolderFilesObserver::create(std::size_t watchLimit,
                                                                 Clock clock) {
    if (!clock)
        clock = &std::chrono::steady_clock::now;
    std::shared_ptr<FolderFilesObserver> observer(
        new FolderFilesObserver(watchLimit, std::move(clock)));
    utils::MainLoop::addEventSource(observer);
    return observer;
}

FolderFilesObserver::FolderFilesObserver(std::size_t watchLimit, Clock clock)
    : watchLimit_(watchLimit), clock_(std::move(clock)) {}

FolderFilesObserver::~FolderFilesObserver() {
    FolderFilesObserver::stop();
}

std::vector<std::u16string>
FolderFilesObserver::setFolders(const std::vector<std::u16string>& folders) {
    const std::lock_guard lock(mutex_);
    std::map<std::string, Folder> kept;
    std::vector<std::u16string> added;
    for (const auto& folder : folders) {
        const auto prefix = toPrefix(folder);
        if (kept.contains(prefix))
            continue;
        auto known = folders_.extract(prefix);
        if (!known) {
            added.push_back(folder);
            auto& entry = kept[prefix];
            if (watches_)
                look(prefix, entry, nullptr);
        } else {
            kept.insert(std::move(known));
        }
    }
    for (auto& [prefix, folder] : folders_) {
        if (watches_)
            watches_->remove(prefix, folder.watch);
    }
    folders_ = std::move(kept);
    return added;
}

std::vector<std::u16string> FolderFilesObserver::getFolders() {
    const std::lock_guard lock(mutex_);
    std::vector<std::u16string> folders;
    // The root's prefix is its path.
    for (const auto& [prefix, folder] : folders_)
        folders.push_back(
            fl::i18n::to_ustring(prefix.substr(0, std::max<std::size_t>(prefix.size() - 1, 1))));
    return folders;
}

void FolderFilesObserver::start() {
    const std::lock_guard lock(mutex_);
    if (watches_)
        return;
    watches_ = std::make_unique<FolderWatches>("", watchLimit_);
    for (auto& [prefix, folder] : folders_) {
        folder.suspect = true;
        look(prefix, folder, nullptr);
    }
    nextListing_ = clock_() + minListingInterval;
}

void FolderFilesObserver::stop() {
    const std::lock_guard lock(mutex_);
    watches_.reset();
    for (auto& [prefix, folder] : folders_)
        folder.watch = FolderWatches::none;
}

void FolderFilesObserver::catchUp() {
    collect(true);
}

void FolderFilesObserver::processEvents() {
    collect(false);
}

void FolderFilesObserver::collect(bool listUnwatched) {
    SafeChangeList::Records records;
    {
        const std::lock_guard lock(mutex_);
        if (!watches_)
            return;
        listUnwatched |= clock_() >= nextListing_;
        const auto begin = listUnwatched ? clock_() : std::chrono::steady_clock::time_point();
        for (const auto& event : watches_->takeEvents()) {
            const auto folder = folders_.find(event.prefix);
            if (event.kind == Kind::Overflow) {
                for (auto& [prefix, each] : folders_)
                    each.suspect = true;
            } else if (folder != folders_.end() && event.name.empty()) {
                folder->second.suspect = true;
            } else if (folder != folders_.end() && event.kind == Kind::File) {
                check(event.prefix, folder->second, event.name, records);
            }
        }
        // Nobody watches a folder's parent, so only a new watch tells that it was replaced.
        for (auto& [prefix, folder] : folders_)
            look(prefix, folder, &records, listUnwatched);
        if (listUnwatched) {
            const auto end = clock_();
            nextListing_ = end + std::max<std::chrono::steady_clock::duration>(
                                     minListingInterval, intervalPerListingTime * (end - begin));
        }
    }
    getChangeList().add(std::move(records));
}

void FolderFilesObserver::look(const std::string& prefix, Folder& folder,
                               SafeChangeList::Records* records, bool listUnwatched) {
    // Watch first and list after, so that no file falls between the two. A folder that has just
    // been made gets its watch here, and is listed at once.
    const auto previous = std::exchange(folder.watch, watches_->renew(prefix, folder.watch));
    if (folder.watch != FolderWatches::none && folder.watch == previous && !folder.suspect)
        return;
    if (folder.watch == FolderWatches::none && previous == FolderWatches::none && !listUnwatched)
        return;
    auto files = listFiles(prefix);
    folder.suspect = !files;
    if (!files)
        return;
    if (records) {
        std::vector<std::string> changed;
        std::ranges::set_symmetric_difference(folder.files, *files, std::back_inserter(changed));
        for (const auto& name : changed)
            records->push_back(fl::i18n::to_ustring(prefix + name));
    }
    folder.files = std::move(*files);
}

void FolderFilesObserver::check(const std::string& prefix, Folder& folder, const std::string& name,
                                SafeChangeList::Records& records) {
    const bool present = fl::filesystem::isListedName(prefix, name) && isFile(prefix + name);
    if (present == folder.files.contains(name))
        return;
    if (present)
        folder.files.insert(name);
    else
        folder.files.erase(name);
    records.push_back(fl::i18n::to_ustring(prefix + name));
}

} // namespace alm
