#include "services/StorageObserver.h"

#include <utility>

namespace alm {

void SafeChangeList::setCallback(std::function<void(bool empty)> callback) {
    const std::lock_guard lock(mutex_);
    callback_.swap(callback);
}

void SafeChangeList::add(Records records) {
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
    held_.clear();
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
        held_.clear();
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
        if (held_.insert(record).second)
            records_.push_back(std::move(record));
    }
}

void SafeChangeList::unlockAndNotify(std::unique_lock<std::mutex>& lock) const {
    const auto callback = callback_;
    const bool empty = records_.empty();
    lock.unlock();
    if (callback)
        callback(empty);
}

} // namespace alm
