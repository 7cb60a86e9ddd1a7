#pragma once

#include "foundation/Path.h"

#include <cstdint>

namespace fl::filesystem {

/// Whether an entry of that name can be part of a project: it does not begin with a dot, and it is
/// UTF-8. A name that is not UTF-8 is warned about, once per path and process.
bool isListedName(const upath& folder, std::string_view name);

/// The names of a folder's regular files and sub-folders, in no particular order.
struct FolderContent {
    std::vector<std::string> files;
    std::vector<std::string> folders;
    /// The inode number of each file, as the listing gives it. Some file systems give another
    /// number than a file's own status does.
    std::vector<std::uint64_t> fileInodes = {};
};

/// Lists one folder, without symbolic links, special files and the names that isListedName refuses.
///
/// A path that names nothing, a file or a symbolic link has no content. Neither has, with one
/// warning, a path that is too long for the system. Throws AccessDenied for lack of permission, and
/// std::filesystem::filesystem_error for any other failure.
FolderContent listFolder(const upath& folder);

} // namespace fl::filesystem
