#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fl::filesystem {

using upath = std::filesystem::path;

/// Converts between a path and its UTF-16 text. Unlike the standard conversions these never throw.
upath to_path(std::u16string_view text);
std::u16string to_text(const upath& path);

/// The last component of a "/"-separated text; that component without its extension; its extension
/// without the dot. The results point into `path`.
std::u16string_view extract_filename(std::u16string_view path);
std::u16string_view extract_stem(std::u16string_view path);
std::u16string_view extract_extension(std::u16string_view path);

/// A folder could not be read for lack of permission; `path1()` is the folder.
class AccessDenied : public std::filesystem::filesystem_error {
public:
    explicit AccessDenied(const upath& folder);
};

} // namespace fl::filesystem

namespace alm::utils {

/// The full paths of the regular files in a folder and, if asked, in all folders below it, sorted.
///
/// Passes over entries that begin with a dot, symbolic links, and (with one warning each) names
/// that are not UTF-8. A missing folder has no files; an unreadable one throws AccessDenied.
std::vector<std::u16string> getFilesInFolder(const fl::filesystem::upath& folder, bool recursive);

} // namespace alm::utils
