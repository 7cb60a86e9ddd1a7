#pragma once

#include "services/StorageRoot.h"

#include <array>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>

namespace alm {

/// Remembers the digests of a file storage's files by their stamps, so that a file is read only
/// when it has changed.
///
/// The storage's observer owns the cache and its handlers borrow it. It is loaded from
/// ".alm/checksums" on first use. When it is released it is written back, if it has changed and
/// ".alm" exists. That file may be deleted at any time, and a damaged one is ignored.
///
/// Addresses are relative and in UTF-8. Safe from any thread.
class ChecksumCache {
public:
    /// The cache of that folder, made when there is none.
    static std::shared_ptr<ChecksumCache> acquire(const StorageRoot& root);
    /// Null while nobody owns a cache of that folder.
    static std::shared_ptr<ChecksumCache> borrow(const StorageRoot& root);

    explicit ChecksumCache(StorageRoot root) : root_(std::move(root)) {}
    ~ChecksumCache();

    /// The 64 bytes of the digest that was remembered with this very stamp.
    std::optional<std::string> find(const std::string& address,
                                    const fl::filesystem::FileStamp& stamp);
    /// The stamp must have been settled before the content was read, and still hold afterwards.
    void remember(const std::string& address, const fl::filesystem::FileStamp& stamp,
                  std::string_view digest);
    void forget(const std::string& address);

    /// The files that `find` has had no digest for since the previous call. A new file is among
    /// them before any checksum of it is handed out, whether or not the observer has seen it.
    std::set<std::string> takeMisses();

private:
    /// Written to the file as it lies in memory: a stamp means nothing on another machine anyway.
    struct Fingerprint {
        fl::filesystem::FileStamp stamp;
        std::array<char, 64> digest;
    };
    struct Entry {
        Fingerprint fingerprint;
        /// Whether this process has seen the file with that stamp.
        bool confirmed;
    };
    using Entries = std::unordered_map<std::string, Entry>;

    /// Loads them on the first call. The mutex must be held.
    Entries& getEntries();
    static Entries parse(std::string_view content);
    std::string serialize() const;
    void save() const;

    const StorageRoot root_;
    std::mutex mutex_;
    std::optional<Entries> entries_;
    std::set<std::string> misses_;
    bool changed_ = false;
};

} // namespace alm
