/*
 * Merges the folder lists of several owners into one search path. Each change rebuilds the merged
 * list under the lock and publishes it as a new object, so a reader can go on using the one it
 * holds without locking.
 */
#include "services/SearchPath.h"

#include "foundation/Path.h"

#include <algorithm>
#include <unordered_set>

namespace alm {

SearchPathManager::Folders SearchPathManager::setFolders(const void* owner, Folders folders) {
    const std::lock_guard lock(mutex_);
    auto known = std::ranges::find(contributions_, owner, &Contribution::owner);
    if (known == contributions_.end())
        known = contributions_.insert(known, {owner, {}});
    // After the swap the parameter holds the owner's former folders, which are empty for a new
    // owner.
    known->folders.swap(folders);
    merge();
    return folders;
}

void SearchPathManager::removeFolders(const void* owner) {
    const std::lock_guard lock(mutex_);
    std::erase_if(contributions_, [&](const auto& known) { return known.owner == owner; });
    merge();
}

std::shared_ptr<const SearchPathManager::Folders> SearchPathManager::getSearchPath() const {
    const std::lock_guard lock(mutex_);
    return searchPath_;
}

void SearchPathManager::merge() {
    auto merged = std::make_shared<Folders>();
    // The views point into contributions_, which stays unchanged while the caller holds the lock.
    // Lists [a, b] and [b, c] merge to [a, b, c].
    std::unordered_set<std::u16string_view> seen;
    for (const auto& contribution : contributions_) {
        for (const auto& folder : contribution.folders) {
            if (seen.insert(folder).second)
                merged->push_back(folder);
        }
    }
    searchPath_ = std::move(merged);
}

Zdispatcher& Zdispatcher::getDispatcher() {
    static auto& dispatcher = *new Zdispatcher;
    return dispatcher;
}

std::u16string Zdispatcher::GetCurrentWorkingFolder() const {
    std::error_code leavesThePathEmpty;
    return fl::filesystem::to_text(std::filesystem::current_path(leavesThePathEmpty));
}

} // namespace alm
