/*
 * Keeps file digests in memory and carries them between runs in one file. A lookup succeeds only
 * when the stamp equals the remembered one; otherwise the address is noted as a miss until the
 * misses are taken. The entries are loaded by the first call that needs them, and the mutex guards
 * them, the misses and the changed flag. The destructor writes them back through serialize and
 * save, and parse accepts only what matches its CRC.
 */
#include "services/ChecksumCache.h"

#include "services/FolderRegistry.h"

#include <boost/crc.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

// The file holds the signature, a CRC of the rest, and then for each entry the address, a NUL and
// the fingerprint.

namespace alm {

namespace {

using fl::filesystem::FileDescriptor;
using fl::filesystem::FileStamp;

constexpr const char* cacheAddress = ".alm/checksums";
constexpr std::string_view signature = "alm checksums 1\n";
// 16 bytes of signature and 8 of CRC, so the entries start at byte 24.
constexpr std::size_t headerSize = signature.size() + sizeof(std::uint64_t);
/// Room for several million files.
constexpr std::size_t maxFileSize = std::size_t{1} << 30;

template <class T>
std::string_view bytesOf(const T& value) {
    // A type with padding would bring indeterminate bytes into the file and the CRC. The view
    // refers to the value and must not outlive it.
    static_assert(std::has_unique_object_representations_v<T>);
    return {reinterpret_cast<const char*>(&value), sizeof value};
}

// A CRC rather than SHA-512, because the cache may be saved at exit, after OpenSSL has shut down.
std::string headerFor(std::string_view body) {
    boost::crc_optimal<64, 0x42F0E1EBA9EA3693, ~0ULL, ~0ULL, true, true> crc;
    crc.process_bytes(body.data(), body.size());
    return std::string(signature).append(bytesOf(std::uint64_t{crc.checksum()}));
}

bool writeAll(const FileDescriptor& file, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto count = TEMP_FAILURE_RETRY(::write(file.get(), bytes.data(), bytes.size()));
        if (count <= 0)
            return false;
        // A write may take only part of the bytes; the next round goes on with the rest.
        bytes.remove_prefix(count);
    }
    return true;
}

} // namespace

std::shared_ptr<ChecksumCache> ChecksumCache::acquire(const StorageRoot& root) {
    return FolderRegistry<ChecksumCache>::get().findOrMake(
        root.getPrefix(), [&] { return std::make_shared<ChecksumCache>(root); });
}

std::shared_ptr<ChecksumCache> ChecksumCache::borrow(const StorageRoot& root) {
    return FolderRegistry<ChecksumCache>::get().find(root.getPrefix());
}

ChecksumCache::~ChecksumCache() {
    // The flag is set only after getEntries has run, so serialize finds the entries loaded.
    if (changed_)
        save();
}

std::optional<std::string> ChecksumCache::find(const std::string& address, const FileStamp& stamp) {
    const std::lock_guard lock(mutex_);
    auto& entries = getEntries();
    const auto found = entries.find(address);
    if (found == entries.end() || found->second.fingerprint.stamp != stamp) {
        // An outdated stamp counts as a miss just as an unknown address does. The old entry stays
        // until remember replaces it or forget removes it.
        misses_.insert(address);
        return std::nullopt;
    }
    found->second.confirmed = true;
    return std::string(bytesOf(found->second.fingerprint.digest));
}

void ChecksumCache::remember(const std::string& address, const FileStamp& stamp,
                             std::string_view digest) {
    Entry entry{.fingerprint = {stamp, {}}, .confirmed = true};
    // Copies at most 64 bytes; a shorter digest would leave zeros at the end.
    digest.copy(entry.fingerprint.digest.data(), entry.fingerprint.digest.size());
    const std::lock_guard lock(mutex_);
    getEntries().insert_or_assign(address, entry);
    changed_ = true;
}

void ChecksumCache::forget(const std::string& address) {
    const std::lock_guard lock(mutex_);
    if (getEntries().erase(address) != 0)
        changed_ = true;
}

std::set<std::string> ChecksumCache::takeMisses() {
    const std::lock_guard lock(mutex_);
    return std::exchange(misses_, {});
}

ChecksumCache::Entries& ChecksumCache::getEntries() {
    if (!entries_) {
        try {
            entries_ =
                parse(fl::filesystem::readFile(root_.getPrefix() + cacheAddress, maxFileSize));
        } catch (const std::system_error&) {
            // A file that cannot be read gives an empty cache. Since entries_ is now set, loading
            // is not tried again.
            entries_.emplace();
        }
    }
    return *entries_;
}

ChecksumCache::Entries ChecksumCache::parse(std::string_view content) {
    // Content shorter than the header leaves an empty body, and then fails the comparison with a
    // full header.
    auto body = content.substr(std::min(headerSize, content.size()));
    if (!content.starts_with(headerFor(body)))
        return {};

    Entries entries;
    while (!body.empty()) {
        const auto addressSize = body.find('\0');
        if (addressSize == body.npos || body.size() - addressSize - 1 < sizeof(Fingerprint))
            return {};
        // A new entry starts with confirmed false, so serialize checks its file again unless find
        // or remember confirms it first.
        auto& entry = entries[std::string(body.substr(0, addressSize))];
        // Copied bytewise, because an entry begins wherever the previous one ended: after the
        // address "a.m" the fingerprint starts at offset 4, with no regard to alignment.
        std::memcpy(&entry.fingerprint, body.data() + addressSize + 1, sizeof(Fingerprint));
        body.remove_prefix(addressSize + 1 + sizeof(Fingerprint));
    }
    return entries;
}

std::string ChecksumCache::serialize() const {
    std::string body;
    // Takes no lock, as only the destructor gets here, through save. An unconfirmed entry is
    // dropped when its file is gone or has another stamp.
    for (const auto& [address, entry] : *entries_) {
        // No event tells of files that went while the project was closed.
        if (entry.confirmed || root_.inspect(address).stamp == entry.fingerprint.stamp)
            body.append(address).append(1, '\0').append(bytesOf(entry.fingerprint));
    }
    return headerFor(body) + body;
}

// Nothing is synced and no failure is reported: the worst outcome is that files are read again.
void ChecksumCache::save() const {
    const auto path = root_.getPrefix() + cacheAddress;
    const auto draft = path + ".new";
    ::unlink(draft.c_str());
    // The entries go to a draft that is renamed over the old file, so a reader meets either the
    // old cache or the complete new one. If writing or renaming fails, the draft is removed and
    // the old file stays.
    const FileDescriptor file(::open(draft.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (file && !(writeAll(file, serialize()) && ::rename(draft.c_str(), path.c_str()) == 0))
        ::unlink(draft.c_str());
}

} // namespace alm
