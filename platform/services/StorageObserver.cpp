#include "services/StorageObserver.h"

#include <optional>
#include <utility>

namespace alm {

namespace {

constexpr char16_t folderMark = u'*';

/// An absolute record is mostly of a file outside the storage, or the folder record of one's
/// folder. Those come from the observer of the folders of the search path, which follows only the
/// files directly in each. The others are the folder records of unreadable folders of the storage.
bool isAbsolute(const std::u16string& record) {
    return record.starts_with(u'/');
}

/// Calls `visit` with the prefix of each folder that the record lies in, the root's first. An
/// absolute record lies in its own folder alone.
template <class Visit>
void forEachFolder(const std::u16string& record, Visit visit) {
    if (isAbsolute(record))
        return visit(record.substr(0, record.rfind(u'/') + 1));
    visit(std::u16string());
    for (auto end = record.find(u'/'); end != record.npos; end = record.find(u'/', end + 1))
        visit(record.substr(0, end + 1));
}

bool liesIn(const std::u16string& record, const std::u16string& prefix) {
    bool found = false;
    forEachFolder(record, [&](const std::u16string& folder) { found |= folder == prefix; });
    return found;
}

} // namespace

void SafeChangeList::setCallback(std::function<void(bool empty)> callback) {
    const std::lock_guard lock(mutex_);
    callback_.swap(callback);
}

void SafeChangeList::setGraphTest(std::function<bool(const std::u16string& address)> mayHold) {
    const std::lock_guard lock(mutex_);
    mayHold_.swap(mayHold);
}

void SafeChangeList::add(Records records) {
    if (records.empty())
        return;
    std::unique_lock lock(mutex_);
    appendBounded(std::move(records));
    unlockAndNotify(lock);
}

void SafeChangeList::add(Records records, const Records& gone) {
    std::unique_lock lock(mutex_);
    const auto mayHold = mayHold_;
    lock.unlock();
    std::unordered_set<std::u16string> dropped;
    for (const auto& address : gone) {
        if (mayHold && !address.ends_with(folderMark) && !mayHold(address))
            dropped.insert(address);
    }
    std::erase_if(records, [&](const auto& record) { return dropped.contains(record); });

    lock.lock();
    const bool arrived = !records.empty();
    const bool wasEmpty = records_.empty();
    appendBounded(std::move(records));
    if (!dropped.empty()) {
        std::erase_if(records_, [&](const auto& record) {
            if (!dropped.contains(record))
                return false;
            release(record);
            return true;
        });
    }
    if (arrived || (!wasEmpty && records_.empty()))
        unlockAndNotify(lock);
}

void SafeChangeList::addListing(Records records) {
    if (records.empty())
        return;
    std::unique_lock lock(mutex_);
    append(std::move(records));
    unlockAndNotify(lock);
}

void SafeChangeList::swap(Records& records) {
    std::unique_lock lock(mutex_);
    if (records.empty() && records_.empty())
        return;
    auto incoming = std::exchange(records, std::exchange(records_, {}));
    clear();
    append(std::move(incoming));
    unlockAndNotify(lock);
}

SafeChangeList::Records SafeChangeList::fetchRecords(bool remove) {
    if (!remove)
        return getRecords();
    Records records;
    try {
        swap(records);
    } catch (...) {
        // The caller never sees the records, so they must not be lost with the exception.
        const std::lock_guard lock(mutex_);
        auto later = std::exchange(records_, {});
        clear();
        append(std::move(records));
        append(std::move(later));
        throw;
    }
    return records;
}

SafeChangeList::Records SafeChangeList::getRecords() const {
    const std::lock_guard lock(mutex_);
    return records_;
}

std::size_t SafeChangeList::getNumRecords() const {
    const std::lock_guard lock(mutex_);
    return records_.size();
}

void SafeChangeList::append(Records records) {
    for (auto& record : records) {
        if (!isCovered(record))
            hold(std::move(record));
    }
}

void SafeChangeList::appendBounded(Records records) {
    for (auto& record : records) {
        if (isCovered(record))
            continue;
        // Only the folders of this record can pass their limit. The deepest of them goes, which
        // leaves those above it within theirs too.
        std::optional<std::u16string> full;
        forEachFolder(record, [&](std::u16string prefix) {
            const auto limit = prefix.empty() ? listLimit : folderLimit;
            if (const auto count = below_.find(prefix);
                count != below_.end() && count->second >= limit)
                full = std::move(prefix);
        });
        hold(std::move(record));
        if (full)
            collapse(*full);
    }
}

bool SafeChangeList::isCovered(const std::u16string& record) const {
    if (held_.contains(record))
        return true;
    bool covered = false;
    if (folderRecords_ > 0) {
        forEachFolder(record, [&](std::u16string prefix) {
            prefix += folderMark;
            covered |= prefix != record && held_.contains(prefix);
        });
    }
    return covered;
}

void SafeChangeList::hold(std::u16string record) {
    forEachFolder(record, [&](std::u16string prefix) { ++below_[std::move(prefix)]; });
    folderRecords_ += record.ends_with(folderMark);
    held_.insert(record);
    records_.push_back(std::move(record));
}

void SafeChangeList::collapse(const std::u16string& prefix) {
    std::erase_if(records_, [&](const auto& record) {
        if (!liesIn(record, prefix))
            return false;
        release(record);
        return true;
    });
    hold(prefix + folderMark);
}

void SafeChangeList::release(const std::u16string& record) {
    held_.erase(record);
    folderRecords_ -= record.ends_with(folderMark);
    forEachFolder(record, [&](const std::u16string& prefix) {
        if (const auto count = below_.find(prefix); --count->second == 0)
            below_.erase(count);
    });
}

void SafeChangeList::clear() {
    records_.clear();
    held_.clear();
    below_.clear();
    folderRecords_ = 0;
}

void SafeChangeList::unlockAndNotify(std::unique_lock<std::mutex>& lock) const {
    const auto callback = callback_;
    const bool empty = records_.empty();
    lock.unlock();
    if (callback)
        callback(empty);
}

} // namespace alm
