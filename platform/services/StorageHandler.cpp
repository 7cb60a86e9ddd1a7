#include "services/StorageHandler.h"

#include "foundation/Digest.h"

namespace alm {

std::vector<bool> IStorageHandler::existEach(const std::vector<std::u16string>& addresses) const {
    std::vector<bool> answers;
    for (const auto& address : addresses)
        answers.push_back(exists(address));
    return answers;
}

IStorageHandler::Version IStorageHandler::computeVersion(const std::u16string& address) const {
    auto revision = getRevision(address);
    return {computeChecksum(address), std::move(revision), false};
}

std::string IStorageHandler::toChecksum(std::string digest, const std::string* extra) {
    if (extra)
        digest = foundation::crypto::Sha512().update(digest).update(*extra).finish();
    return foundation::crypto::utils::hexEncode(digest);
}

} // namespace alm
