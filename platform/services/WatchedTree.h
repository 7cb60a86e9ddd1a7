#pragma once

#include "services/FolderWatches.h"
#include "services/StorageRoot.h"

#include <chrono>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

namespace alm {

/// Tells which files below a root have changed.
///
/// An event is taken only as a hint where to look; what is there is then read from the disk. So
/// neither the order of events nor the pairing of moves matters. The tree knows the files of each
/// folder, so it can name those that went with a folder or while events were lost. A folder without
/// a watch, be it unreadable or beyond the limit, is compared by its files' stamps in the calls
/// that ask for it.
///
/// A write through one hard link is reported for the file's other names in the tree too. The tree
/// keeps every file by the inode number that its listing gives, so a write, the first included,
/// looks only at the file's names. Where those numbers differ from the files' own, as on some
/// stacked file systems, a write to a file with other names rescans the whole tree instead. A name
/// that leaves its file, by going, moving, or coming to stand for another file, with its folder or
/// alone, reports the file's other names as well, since a write through it may have come first; so
/// does a written name that is out of reach.
///
/// The kernel tells of no write that comes through a hard link outside the tree or from another
/// machine, and of one through a mapping only when the file is closed.
class WatchedTree {
public:
    /// Relative addresses in UTF-8.
    struct Changes {
        /// As SafeChangeList holds them.
        std::set<std::string> records;
        /// The files that an event named. The other records are only worth a second look.
        std::set<std::string> written;
        /// The records at which the disk certainly holds no file now.
        std::set<std::string> gone;
    };

    WatchedTree(StorageRoot root, std::size_t watchLimit);
    WatchedTree(const WatchedTree&) = delete;
    WatchedTree& operator=(const WatchedTree&) = delete;

    /// What may have changed since the previous call, or since the tree was made. Without
    /// `scanUnwatched`, the folders without a watch wait for a later call, unless an event names
    /// them.
    ///
    /// A file can come and go between two calls without a trace: in a folder that is new or
    /// scanned, or while events are lost. It is still reported if it is among `filesInUse`.
    Changes takeChanges(const std::set<std::string>& filesInUse, bool scanUnwatched);

    /// Takes in the events that the kernel holds now, for the next takeChanges, and looks at no
    /// folder.
    void takeEvents();
    /// What events have named since the previous call: files, with the other names that the tree
    /// knows them by, and folders by their prefix, whose files may all have changed. The empty
    /// prefix stands for every file.
    std::set<std::string> takeNamed();
    /// Whether events tell of every write to the file: its folder, and that of each other name
    /// that the tree knows it by, has a watch that is in no doubt. A name outside the tree is not
    /// known.
    bool isWatched(const std::string& address) const;
    /// Whether, by the events taken in so far, the file was written through that name by a writer
    /// that has not closed it since. A writer that goes without closing, by a mapping or a lost
    /// event, can leave that true for good.
    bool isBeingWritten(const std::string& address) const { return writing_.contains(address); }
    /// When the stamps that scans have found too young to keep, since the previous call, will have
    /// settled; empty when there were none. Until a scan after that time keeps them, each scan
    /// records their files again, as a write within the same tick would leave the stamp as it was.
    std::optional<std::chrono::system_clock::time_point> takeUnsettled() {
        return std::exchange(unsettled_, std::nullopt);
    }
    /// How many files the searches for the other names of files have looked at so far:
    /// only a measure of their work.
    std::size_t getNameSearchWork() const { return nameSearchWork_; }

private:
    struct File {
        /// A file without a stamp counts as changed in the next scan. Stamps are taken only while
        /// there is no watch, and once they are settled.
        std::optional<fl::filesystem::FileStamp> stamp;
        /// Zero while it is not known.
        std::uint64_t inode = 0;
    };
    struct Folder {
        FolderWatches::Id watch = FolderWatches::none;
        /// Whether it must be scanned even though its watch is in place.
        bool suspect = false;
        /// Whether `files` is complete: the latest scan could read the folder.
        bool listed = false;
        /// By name.
        std::map<std::string, File> files;
    };
    /// By prefix, so a folder is followed by all that lies below it.
    using Folders = std::map<std::string, Folder>;
    using FolderEntry = Folders::value_type;
    using FileEntry = std::map<std::string, File>::value_type;
    /// Where a file is in the tree. The entries of a std::map stay in place until they are erased.
    struct FileRef {
        const FolderEntry* folder;
        const FileEntry* file;
    };
    using FilesByInode = std::unordered_multimap<std::uint64_t, FileRef>;

    void note(const FolderWatches::Event& event);
    void suspect(const std::string& prefix);
    void visitDueFolders(bool scanUnwatched);
    void visit(FolderEntry& entry);
    void scan(FolderEntry& entry);
    void compareFiles(FolderEntry& entry, std::vector<std::string> names,
                      const std::vector<std::uint64_t>& inodes);
    const File* findFile(const std::string& address) const;
    FileState reportFile(const std::string& address);
    void record(const std::string& address, bool mayExist);
    /// The file of that name, added to the folder and to `byInode_` with that number if it is new.
    FileEntry& addFile(FolderEntry& folder, std::string name, std::uint64_t inode);
    /// Removes the file from `byInode_`, before it leaves the tree.
    void forgetFile(const FileEntry& file);
    FilesByInode::iterator findByInode(const FileEntry& file);
    /// A name that comes to stand for another file leaves its former one, as `forgetFile` does.
    void setInode(FileEntry& file, std::uint64_t inode);
    /// Records the names that the file of that number has in the tree; none for zero. Called once
    /// one of its names has left it or is out of reach: a write may have come through that name
    /// first, and neither an event nor a stamp of the name can tell of it any more, but the tree
    /// still knows the number.
    void recordNamesOf(std::uint64_t inode);
    void reportOtherNames(std::uint64_t inode);
    void removeFolder(const std::string& prefix);

    std::pair<Folders::iterator, Folders::iterator> findSubtree(const std::string& prefix);
    std::vector<std::string> getSubFolders(const std::string& prefix);

    StorageRoot root_;
    FolderWatches watches_;
    Folders folders_;
    /// The folders to visit in this call, parents first; between calls, in the next.
    std::set<std::string> due_;
    /// The folders without a watch, to visit in the next call that scans them.
    std::set<std::string> unwatched_;
    /// Every file of the tree, by its inode number; zero while that is not known. About 50 bytes a
    /// file.
    FilesByInode byInode_;
    /// False once a listing has given another inode number than a file's status: then the
    /// numbers cannot tell which names share a file.
    bool inodesAgree_ = true;
    /// The files, known before, whose stamp a scan found changed.
    std::vector<std::string> scannedWrites_;
    std::optional<std::chrono::system_clock::time_point> unsettled_;
    Changes changes_;
    std::set<std::string> named_;
    /// The files that events showed written, and not closed after that since.
    std::set<std::string> writing_;
    std::size_t nameSearchWork_ = 0;
};

} // namespace alm
