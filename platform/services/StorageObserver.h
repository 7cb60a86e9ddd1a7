#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace alm {

/// The change records of one storage that have not been applied yet.
///
/// A record is an address; with a trailing "*" it names a folder whose content changed as a whole:
/// the root's is "*", another's "folder/*". A file's name may end in "*" too, so such a record is
/// to be read both ways. A record says only where to look, not what happened, so the list holds
/// each once, in the order they first came: a file that keeps being written while nobody takes the
/// records costs one.
///
/// The list stays small however long nobody takes the records. A folder with more than
/// `folderLimit` records below it gets its folder record in their place, and a record below a
/// folder record is not held. Past `listLimit` records in all, "*" takes the place of every one.
/// An absolute path, of a file outside the storage, lies in its own folder alone: past the limit,
/// "/far/folder/*" takes the place of the records of the files directly in "/far/folder".
///
/// Safe from any thread. The callbacks run with no lock held.
class SafeChangeList {
public:
    using Records = std::vector<std::u16string>;
    static constexpr std::size_t folderLimit = 4096;
    static constexpr std::size_t listLimit = 4 * folderLimit;

    /// The callback gets false whenever records arrive, also by `swap`, and true when the list
    /// turns empty.
    void setCallback(std::function<void(bool empty)> callback);
    /// Whether the graph may hold a file at an address. Without the test, it may at every one.
    void setGraphTest(std::function<bool(const std::u16string& address)> mayHold);

    void add(Records records);
    /// Then forgets `gone`, addresses at which the disk certainly has no file now, where the graph
    /// test says that the graph has none either: a look at them would find nothing to do. The
    /// callback hears of the arrival as with the other `add`, and also when the list turns empty.
    void add(Records records, const Records& gone);
    /// Holds the records without bounding them: for a listing of the whole storage, which grows
    /// with the storage alone.
    void addListing(Records records);
    void swap(Records& records);
    /// With `remove` the records leave the list, unless the callback throws.
    Records fetchRecords(bool remove);
    Records getRecords() const;
    std::size_t getNumRecords() const;

private:
    /// Each appends those that the list does not hold yet. The mutex must be held.
    void append(Records records);
    void appendBounded(Records records);
    /// Whether it is held, or lies below a folder record that is.
    bool isCovered(const std::u16string& record) const;
    void hold(std::u16string record);
    /// Replaces the records that lie in the folder, or below it, by its folder record.
    void collapse(const std::u16string& prefix);
    void release(const std::u16string& record);
    void clear();
    void unlockAndNotify(std::unique_lock<std::mutex>& lock) const;

    mutable std::mutex mutex_;
    Records records_;
    /// The same records, to tell at once whether one is held.
    std::unordered_set<std::u16string> held_;
    /// By the prefix of a folder, as "a/b/", and "" for the root: how many records lie below.
    std::unordered_map<std::u16string, std::size_t> below_;
    std::size_t folderRecords_ = 0;
    std::function<void(bool)> callback_;
    std::function<bool(const std::u16string&)> mayHold_;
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
    /// Where the latest look at the folders without a watch found files whose times had not yet
    /// settled, the time from which they will have; empty otherwise. Until then such a file may be
    /// written again without a change of its times, so every look records it again; a catchUp from
    /// then on records it for the last time, unless it is written again.
    virtual std::optional<std::chrono::system_clock::time_point> getUnsettled() const {
        return std::nullopt;
    }

    SafeChangeList& getChangeList() { return changeList_; }
    void onDirtyStatusChanged(std::function<void(bool empty)> callback) {
        changeList_.setCallback(std::move(callback));
    }

private:
    SafeChangeList changeList_;
};

} // namespace alm
