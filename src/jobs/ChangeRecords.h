#pragma once

#include "services/StorageHandler.h"

namespace alm::artifactservice {

/// The files that a storage's change records speak of.
struct ExpandedRecords {
    /// Relative, sorted, and each once.
    std::vector<std::u16string> addresses;
    /// The absolute addresses of the folders that could not be listed for lack of permission.
    std::vector<std::u16string> unreadableFolders;
    /// Whether a folder whose files are not the storage's had a record: files may have gone from it
    /// unnamed.
    bool filesGoneElsewhere = false;
};

/// Replaces each folder record by the files below that folder and the storage's artifacts whose
/// address begins with the folder's, but for those in a folder that cannot be read. The record of a
/// folder whose files are not the storage's, outside it or in a place that it passes over such as
/// ".shared", gives the files directly in it.
ExpandedRecords expandFolderRecords(const std::vector<std::u16string>& records,
                                    const ArtifactStorage& storage, const IStorageHandler& handler);

/// The record that names a folder.
std::u16string toFolderRecord(const std::u16string& folder);

} // namespace alm::artifactservice
