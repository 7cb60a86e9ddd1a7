/*
 * Supplies what handlers share whatever their storage: defaults built on the virtual operations,
 * the decision whether an item kept its content, and the final form of a checksum.
 */
#include "services/StorageHandler.h"

#include "foundation/Digest.h"
#include "foundation/Text.h"

#include <system_error>

namespace alm {

std::vector<bool> IStorageHandler::existEach(const std::vector<std::u16string>& addresses) const {
    std::vector<bool> answers;
    for (const auto& address : addresses)
        answers.push_back(exists(address));
    return answers;
}

IStorageHandler::Version IStorageHandler::computeVersion(const std::u16string& address) const {
    // Must come before the checksum. A write between the two then leaves an outdated revision,
    // which costs another read later; the other order could pair a new revision with old content.
    auto revision = getRevision(address);
    return {computeChecksum(address), std::move(revision), false};
}

bool IStorageHandler::heldSince(const std::u16string& address, WriteWatch* watch,
                                const std::string& revision, bool revisionVouched) const {
    switch (watch ? watch->ask() : WriteWatch::Answer::Unknown) {
    case WriteWatch::Answer::Written:
        return false;
    case WriteWatch::Answer::NotWritten:
        return true;
    case WriteWatch::Answer::Unknown:
        break;
    }
    // Without a vouched revision the answer is false and the item is not looked at.
    return revisionVouched && getRevision(address) == revision;
}

IStorageHandler::Content IStorageHandler::readContent(const std::u16string& address,
                                                      std::size_t) const {
    throw std::system_error(std::make_error_code(std::errc::operation_not_supported),
                            fl::i18n::to_string(toAbsoluteAddress(address)));
}

std::string IStorageHandler::toChecksum(std::string digest, const std::string* extra) {
    // The extra bytes follow the raw digest, not its hex text. An empty `extra` still hashes
    // again, so it differs from null.
    if (extra)
        digest = foundation::crypto::Sha512().update(digest).update(*extra).finish();
    return foundation::crypto::utils::hexEncode(digest);
}

} // namespace alm
