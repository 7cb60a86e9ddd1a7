#pragma once

#include "artifacts/ArtifactStorage.h"
#include "objects/StdShareable.h"

#include <chrono>
#include <optional>

namespace alm {

/// Reads and addresses the items of one storage. It outlives the storage element it was made from,
/// and is cheap to make: every job makes its own.
///
/// Every operation takes an address in its relative or its absolute form.
class IStorageHandler : public zcos::factory::full::StdShareable {
public:
    int getSharingType() const override { return 0; }
    std::string getFullyQualifiedZcosTypeName() const override { return "alm.StorageHandler"; }

    const Uuid& getStorageUuid() const { return storageUuid_; }
    const std::string& getCustomId() const { return customId_; }

    virtual std::u16string toAbsoluteAddress(const std::u16string& address) const = 0;
    /// The form that artifacts store; empty for the storage's own folder.
    virtual std::u16string toRelativeAddress(const std::u16string& address) const = 0;
    /// The pairing key: a removal and an addition can be a move only when their keys are equal.
    virtual std::u16string toArtifactAddress(const std::u16string& address) const = 0;

    /// Whether the storage holds an item there now.
    virtual bool exists(const std::u16string& address) const = 0;
    /// `exists` for each address. A storage may answer sorted ones faster together than one by one.
    virtual std::vector<bool> existEach(const std::vector<std::u16string>& addresses) const;
    /// Whether an item there would belong to the storage.
    virtual bool ownsAddress(const std::u16string& address) const = 0;
    /// 128 lower-case digits: the SHA-512 of the content or, with extra bytes, of that digest
    /// followed by them. Throws a user exception when the item is missing or cannot be read.
    virtual std::string computeChecksum(const std::u16string& address,
                                        const std::string* extra = nullptr) const = 0;
    /// Changes whenever the item is written, but for a write just after an earlier one, which may
    /// leave it as it was: so another one later shows, without a read, that the item was written.
    /// Empty for a missing item, and from a storage that cannot tell.
    virtual std::string getRevision(const std::u16string& /*address*/) const { return {}; }

    struct Version {
        std::string checksum;
        /// Taken before the content was read, so that it stands for the content of the checksum.
        std::string revision;
        /// Whether every write from then on changes the revision, so that an equal one later
        /// vouches that the content is still that of the checksum.
        bool vouches = false;
    };
    /// The checksum and the revision together, as cheaply as the checksum alone. Throws as
    /// computeChecksum does.
    virtual Version computeVersion(const std::u16string& address) const;
    /// From when on a revision taken now would vouch for the content, were the item not written
    /// again; empty for a missing item, and from a storage whose revisions never vouch.
    virtual std::optional<std::chrono::system_clock::time_point>
    getSettleTime(const std::u16string& /*address*/) const {
        return std::nullopt;
    }

    struct Content {
        std::string bytes;
        /// Of these very bytes, as computeChecksum gives it.
        std::string checksum;
    };
    /// The item's content, read once. Throws std::system_error when it is missing, cannot be read,
    /// or holds more than `maxSize` bytes, and from a storage whose items have no bytes to read.
    virtual Content readContent(const std::u16string& address, std::size_t maxSize) const;

    /// Tells whether an item was written from the moment it was made on.
    class WriteWatch {
    public:
        enum class Answer {
            /// A write may have come; so it may have come before the watch too.
            Written,
            /// None did: every write from then on would have been seen.
            NotWritten,
            /// The storage cannot tell, so the caller must judge by the revision and the content.
            Unknown,
        };

        /// How long a writer may leave the item open and unchanged and still count as writing.
        static constexpr std::chrono::seconds writerPause{2};

        virtual ~WriteWatch() = default;
        /// Learns of every write that has returned before the call.
        virtual Answer ask() = 0;
        /// Whether a writer may still be at work on the item, as far as the storage can tell: the
        /// item was written, by a writer that has not closed it since, less than `writerPause`
        /// ago. False where it cannot tell.
        virtual bool isBeingWritten() { return false; }
    };
    /// Whether the item has held one content since `watch` was made: as the watch says where it
    /// tells, and else by a revision taken then, which must have vouched and still be the item's.
    /// A null watch tells nothing. Throws as getRevision does.
    bool heldSince(const std::u16string& address, WriteWatch* watch, const std::string& revision,
                   bool revisionVouched) const;
    /// Null from a storage that cannot watch the item.
    virtual std::unique_ptr<WriteWatch> watchWrites(const std::u16string& /*address*/) const {
        return nullptr;
    }
    /// The relative addresses of all items.
    virtual std::vector<std::u16string> listAddresses() const = 0;

    virtual bool isRESTImpl() const { return false; }

protected:
    explicit IStorageHandler(const ArtifactStorage& storage)
        : storageUuid_(storage.getUuid()), customId_(storage.getCustomId()) {}

    /// What computeChecksum returns for the SHA-512 digest of a content.
    static std::string toChecksum(std::string digest, const std::string* extra);

private:
    Uuid storageUuid_;
    std::string customId_;
};

} // namespace alm
