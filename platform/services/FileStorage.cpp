/*
 * Serves a storage whose artifacts are files below one folder. Queries about a file first make the
 * address relative to the root, and an address that the root does not admit is not looked up on
 * disk. inspect yields the state from which existence, revision, settle time and checksum are
 * derived. Checksums go through getDigest, which asks the shared ChecksumCache before it reads the
 * file. The prototype at the end makes the storage, its handler and its observer, the last two
 * from the same root.
 */
#include "services/FileStorage.h"

#include "foundation/Digest.h"
#include "foundation/Messages.h"
#include "foundation/Text.h"
#include "services/ChecksumCache.h"
#include "services/FileStorageObserver.h"
#include "services/StorageHandler.h"

namespace alm {

namespace {

using fl::filesystem::FileStamp;
using foundation::crypto::Sha512;

StorageRoot rootOf(const ArtifactStorage& storage) {
    return StorageRoot(storage.getCustomData(ArtifactStorage::addressKey));
}

// Reads in pieces of 32 KiB, so that memory use does not grow with the file. Each piece is hashed
// before the next read reuses the buffer. An empty file gives the digest of no bytes.
std::string digestOf(fl::filesystem::InputFile& file) {
    Sha512 digest;
    std::array<char, 32 * 1024> buffer;
    for (auto bytes = file.read(buffer); !bytes.empty(); bytes = file.read(buffer))
        digest.update(bytes);
    return digest.finish();
}

// Joins size, inode, modification and change time with spaces, as in "120 77 5 6", so a difference
// in one of them gives another revision. Without a stamp the revision is empty.
std::string revisionOf(const FileState& state) {
    if (!state.stamp)
        return {};
    const FileStamp& stamp = *state.stamp;
    return std::to_string(stamp.size) + ' ' + std::to_string(stamp.inode) + ' ' +
           std::to_string(stamp.modified) + ' ' + std::to_string(stamp.changed);
}

class FileStorageHandler : public IStorageHandler {
public:
    explicit FileStorageHandler(const ArtifactStorage& storage)
        : IStorageHandler(storage), root_(rootOf(storage)) {}

    std::u16string toAbsoluteAddress(const std::u16string& address) const override {
        return root_.toAbsolute(address);
    }
    std::u16string toRelativeAddress(const std::u16string& address) const override {
        return root_.toRelative(address);
    }
    std::u16string toArtifactAddress(const std::u16string& address) const override {
        return std::u16string(fl::filesystem::extract_filename(root_.toRelative(address)));
    }

    bool exists(const std::u16string& address) const override {
        // An address that is not admitted is answered from a default FileState, without touching
        // the disk.
        return inspect(root_.toRelative(address)).mayExist();
    }
    std::vector<bool> existEach(const std::vector<std::u16string>& addresses) const override;
    bool ownsAddress(const std::u16string& address) const override {
        return StorageRoot::admits(root_.toRelative(address));
    }

    std::string computeChecksum(const std::u16string& address,
                                const std::string* extra) const override;
    std::string getRevision(const std::u16string& address) const override;
    Version computeVersion(const std::u16string& address) const override;
    std::optional<std::chrono::system_clock::time_point>
    getSettleTime(const std::u16string& address) const override {
        const auto state = inspect(root_.toRelative(address));
        // Without a stamp there is nothing to wait for, and the result is empty.
        return state.stamp ? std::optional(state.stamp->settlesAt()) : std::nullopt;
    }
    Content readContent(const std::u16string& address, std::size_t maxSize) const override;
    std::unique_ptr<WriteWatch> watchWrites(const std::u16string& address) const override;
    std::vector<std::u16string> listAddresses() const override;

private:
    FileState inspect(std::u16string_view relative) const;
    std::string checksumOf(const std::u16string& relative, const FileState& state,
                           const std::string* extra) const;
    std::string getDigest(const std::string& relative, const FileStamp& stamp) const;

    StorageRoot root_;
};

std::vector<bool>
FileStorageHandler::existEach(const std::vector<std::u16string>& addresses) const {
    std::vector<bool> answers;
    // The latest address that had a stamp. It is handed to the next inspection, and addresses
    // without a stamp leave it as it is.
    std::string lastFound;
    for (const auto& address : addresses) {
        const auto relative = root_.toRelative(address);
        auto name = fl::i18n::to_string(relative);
        const auto state =
            StorageRoot::admits(relative) ? root_.inspect(name, lastFound) : FileState{};
        // Exactly one answer per address, in the order of the addresses, also for those not
        // admitted.
        answers.push_back(state.mayExist());
        if (state.stamp)
            lastFound = std::move(name);
    }
    return answers;
}

std::string FileStorageHandler::computeChecksum(const std::u16string& address,
                                                const std::string* extra) const {
    // The same relative form serves the inspection and the reading, so both concern one file.
    const auto relative = root_.toRelative(address);
    return checksumOf(relative, inspect(relative), extra);
}

std::string FileStorageHandler::getRevision(const std::u16string& address) const {
    return revisionOf(inspect(root_.toRelative(address)));
}

IStorageHandler::Version FileStorageHandler::computeVersion(const std::u16string& address) const {
    const auto relative = root_.toRelative(address);
    const auto state = inspect(relative);
    // First, since a stamp that settles while the file is read does not vouch for what was read.
    auto revision = revisionOf(state);
    // Asked before checksumOf reads the file, for the same reason. One inspection supplies the
    // revision and the stamp for the checksum; a missing file has an empty revision, but
    // checksumOf then throws and no version is returned.
    const bool vouches = state.stamp && state.stamp->isSettled();
    return {checksumOf(relative, state, nullptr), std::move(revision), vouches};
}

IStorageHandler::Content FileStorageHandler::readContent(const std::u16string& address,
                                                         std::size_t maxSize) const {
    const auto relative = root_.toRelative(address);
    // Reported as a missing file by std::system_error, whereas checksumOf throws messages of its
    // own.
    if (!StorageRoot::admits(relative)) {
        throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory),
                                fl::i18n::to_string(root_.toAbsolute(relative)));
    }
    auto bytes =
        fl::filesystem::readFile(root_.getPrefix() + fl::i18n::to_string(relative), maxSize);
    // Computed from the very bytes that are returned, not taken from the cache, so content and
    // checksum belong together even if the file changes meanwhile.
    auto checksum = toChecksum(Sha512().update(bytes).finish(), nullptr);
    return {std::move(bytes), std::move(checksum)};
}

std::unique_ptr<IStorageHandler::WriteWatch>
FileStorageHandler::watchWrites(const std::u16string& address) const {
    const auto relative = root_.toRelative(address);
    const auto observer = FileStorageObserver::find(root_);
    // Null tells the caller that writes to this address cannot be watched: no observer is found
    // for the root, or the address is not admitted.
    if (!observer || !StorageRoot::admits(relative))
        return nullptr;
    return observer->watchWrites(fl::i18n::to_string(relative));
}

std::string FileStorageHandler::checksumOf(const std::u16string& relative, const FileState& state,
                                           const std::string* extra) const {
    // The relative form of such an address is absolute.
    if (relative.starts_with(u'/'))
        throwMessage<artifacts::OutsideStorage>(relative, root_.toAbsolute(u""));
    // Comes before the test for an error, so a file known to be missing is reported as such and
    // not as unreadable. After both tests the state is expected to hold a stamp, which is
    // dereferenced below.
    if (!state.mayExist())
        throwMessage<artifacts::FileNotExisting>(relative, root_.toAbsolute(relative));
    if (state.error)
        throwMessage<artifacts::FileNotReadable>(root_.toAbsolute(relative), state.error.message());

    try {
        // The file may vanish or become unreadable after it was inspected. A std::system_error
        // from the reading therefore ends in the same message as an error found by the inspection.
        return toChecksum(getDigest(fl::i18n::to_string(relative), *state.stamp), extra);
    } catch (const std::system_error& error) {
        throwMessage<artifacts::FileNotReadable>(root_.toAbsolute(relative),
                                                 error.code().message());
    }
}

std::vector<std::u16string> FileStorageHandler::listAddresses() const {
    // Counted in UTF-16 units, because the addresses are UTF-16. The prefix "/ä/" has 4 bytes in
    // UTF-8 but 3 units; erasing 4 would take the first character of each name.
    const auto prefixSize = fl::i18n::to_ustring(root_.getPrefix()).size();
    auto addresses = utils::getFilesInFolder(root_.getPrefix(), true);
    for (auto& address : addresses)
        address.erase(0, prefixSize);
    return addresses;
}

FileState FileStorageHandler::inspect(std::u16string_view relative) const {
    return StorageRoot::admits(relative) ? root_.inspect(fl::i18n::to_string(relative))
                                         : FileState{};
}

std::string FileStorageHandler::getDigest(const std::string& relative,
                                          const FileStamp& stamp) const {
    // Null while no one owns a cache for this root; the file is then read on every call. With a
    // cache, a failed lookup has already noted the miss before the digest is computed.
    const auto cache = ChecksumCache::borrow(root_);
    if (auto digest = cache ? cache->find(relative, stamp) : std::nullopt)
        return *std::move(digest);

    // The stamp vouches for the content only if a write during or after the reading changes it.
    const bool settled = stamp.isSettled();
    const fl::filesystem::upath path = root_.getPrefix() + relative;
    fl::filesystem::InputFile file(path);
    auto digest = digestOf(file);
    // The open file reveals a write in place, and the path reveals that another file has been put
    // there by a rename. If either stamp differs from the one inspected, the digest is still
    // returned but not remembered, so the next call reads again.
    if (cache && settled && file.getStamp() == stamp && FileStamp::of(path) == stamp)
        cache->remember(relative, stamp, digest);
    return digest;
}

} // namespace

ArtifactStorage FileStoragePrototype::createStorage(const qf::zero::Model& model,
                                                    const std::string& customId,
                                                    const Parameters& parameters) const {
    return createFolderStorage(model, customId, parameters);
}

std::unique_ptr<IStorageHandler>
FileStoragePrototype::createHandler(const ArtifactStorage& storage) const {
    return std::make_unique<FileStorageHandler>(storage);
}

std::shared_ptr<IStorageObserver>
FileStoragePrototype::createObserver(const ArtifactStorage& storage) const {
    // Uses the same root as the handlers, which look up the observer and the cache by it.
    return FileStorageObserver::create(rootOf(storage));
}

} // namespace alm
