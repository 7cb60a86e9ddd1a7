#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace alm {

/// The change records of one storage that have not been applied yet.
///
/// A record is an address; with a trailing "*" it names a folder whose content changed as a whole.
/// A file's name may end in "*" too, so such a record is to be read both ways. A record says only
/// where to look, not what happened, so the list holds each once, in the order they first came: a
/// file that keeps being written while nobody takes the records costs one.
///
/// Safe from any thread. The callback runs with no lock held.
class SafeChangeList {
public:
    using Records = std::vector<std::u16string>;

    /// The callback gets false whenever records arrive, also by `swap`, and true when the list
    /// turns empty.
    void setCallback(std::function<void(bool empty)> callback);

    void add(Records records);
    void swap(Records& records);
    /// With `remove` the records leave the list, unless the callback throws.
    Records fetchRecords(bool remove);
    Records getRecords() const;
    std::size_t getNumRecords() const;

private:
    /// Appends those that the list does not hold yet. The mutex must be held.
    void append(Records records);
    void unlockAndNotify(std::unique_lock<std::mutex>& lock) const;

    mutable std::mutex mutex_;
    Records records_;
    /// The same records, to tell at once whether one is held.
    std::unordered_set<std::u16string> held_;
    std::function<void(bool)> callback_;
};

/// Watches one storage and collects its changes.
class IStorageObserver {
public:
    virtual ~IStorageObserver() = default;

    /// Every change made after `start` is in the list after the main loop's next processEvents.
    /// Starting or stopping twice does nothing.
    virtual void start() = 0;
    virtual void stop() = 0;
    /// Brings every change made before the call into the list, also those that processEvents puts
    /// off to keep its own cost down. Call it before the records are applied. Costs more than
    /// processEvents.
    virtual void catchUp() {}

    SafeChangeList& getChangeList() { return changeList_; }
    void onDirtyStatusChanged(std::function<void(bool empty)> callback) {
        changeList_.setCallback(std::move(callback));
    }

private:
    SafeChangeList changeList_;
};

} // namespace alm
