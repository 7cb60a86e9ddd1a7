#pragma once

#include "foundation/MainLoop.h"
#include "services/StorageObserver.h"

#include <chrono>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>

namespace alm {

class FolderWatches;

/// Observes the files directly in some folders, not those in their sub-folders, without a thread:
/// the main loop polls it. It is for folders that no storage holds, such as those of a search path
/// that lie outside the project, where what matters is which names are there.
///
/// A record is the absolute path of a file that has come or gone since the folder was first looked
/// at: made, removed, renamed, or there or not with the folder that was put at its path. A file
/// that is only written is no record. Files are those that a folder listing shows: no symbolic
/// link, and nothing in a folder that is one or that cannot be read. A folder that cannot be
/// watched is listed by processEvents a few times a second at most, and always by catchUp. Safe
/// from any thread.
class FolderFilesObserver : public IStorageObserver, public utils::IEventSource {
public:
    static constexpr std::size_t noLimit = std::numeric_limits<std::size_t>::max();
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    /// An observer that the main loop polls, of no folder yet. Folders beyond `watchLimit` are
    /// listed, as are those beyond the system's own limit. `clock` stands in for the steady clock,
    /// which paces the listings.
    static std::shared_ptr<FolderFilesObserver> create(std::size_t watchLimit = noLimit,
                                                       Clock clock = {});
    ~FolderFilesObserver() override;

    /// Observes exactly these folders from now on: absolute, lexically normal and without a
    /// trailing "/". A folder that is new to it is looked at now, and gives no records for what it
    /// holds. Returns those folders, in the given order.
    std::vector<std::u16string> setFolders(const std::vector<std::u16string>& folders);
    /// In the order of their paths.
    std::vector<std::u16string> getFolders();

    void start() override;
    void stop() override;
    void catchUp() override;
    void processEvents() override;

private:
    struct Folder {
        /// The names of its files, as the latest look found them.
        std::set<std::string> files;
        int watch = -1;
        /// Whether it must be listed again, even though its watch is in place.
        bool suspect = true;
    };

    FolderFilesObserver(std::size_t watchLimit, Clock clock);

    void collect(bool listUnwatched);
    /// The mutex must be held for these. A folder without a watch is listed only with
    /// `listUnwatched`.
    void look(const std::string& prefix, Folder& folder, SafeChangeList::Records* records,
              bool listUnwatched = true);
    void check(const std::string& prefix, Folder& folder, const std::string& name,
               SafeChangeList::Records& records);

    std::mutex mutex_;
    /// By the folder's path and a "/".
    std::map<std::string, Folder> folders_;
    const std::size_t watchLimit_;
    const Clock clock_;
    /// Null while stopped.
    std::unique_ptr<FolderWatches> watches_;
    /// When processEvents may list the folders without a watch again.
    std::chrono::steady_clock::time_point nextListing_;
};

} // namespace alm
