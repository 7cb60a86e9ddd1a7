/*
 * Converts paths to and from UTF-16 text, cuts names out of such text as views, and lists the
 * files of a folder tree. The listing asks listFolder for one folder at a time, builds each full
 * path as UTF-16 text and sorts once at the end.
 */
#include "foundation/Path.h"

#include "foundation/Folder.h"
#include "foundation/Text.h"

#include <algorithm>

namespace fl::filesystem {

namespace {

/// Where a file name's last dot is, or its size. A leading dot begins no extension.
std::size_t stemSize(std::u16string_view name) {
    const auto dot = name.rfind(u'.');
    return dot == name.npos || dot == 0 || name == u".." ? name.size() : dot;
}

} // namespace

upath to_path(std::u16string_view text) {
    return i18n::to_string(text);
}

std::u16string to_text(const upath& path) {
    return i18n::to_ustring(path.native());
}

std::u16string_view extract_filename(std::u16string_view path) {
    const auto slash = path.rfind(u'/');
    return slash == path.npos ? path : path.substr(slash + 1);
}

std::u16string_view extract_stem(std::u16string_view path) {
    const auto name = extract_filename(path);
    return name.substr(0, stemSize(name));
}

std::u16string_view extract_extension(std::u16string_view path) {
    const auto name = extract_filename(path);
    // The 1 skips the dot: "a.txt" has a stem of 1, so the view starts at 2. Without an extension
    // the stem is the whole name, and the limit keeps substr from throwing.
    return name.substr(std::min(stemSize(name) + 1, name.size()));
}

AccessDenied::AccessDenied(const upath& folder)
    : filesystem_error("cannot list the folder", folder,
                       std::make_error_code(std::errc::permission_denied)) {}

} // namespace fl::filesystem

namespace alm::utils {

std::vector<std::u16string> getFilesInFolder(const fl::filesystem::upath& folder, bool recursive) {
    std::vector<std::u16string> files;
    // A work list, so that the depth of the tree costs neither stack nor open descriptors.
    std::vector<fl::filesystem::upath> pending{folder};
    while (!pending.empty()) {
        const auto current = std::move(pending.back());
        pending.pop_back();

        const auto content = fl::filesystem::listFolder(current);
        // Joining an empty component ends the text in a separator, so "/a" gives "/a/" and names
        // can simply be appended.
        const auto prefix = fl::filesystem::to_text(current / "");
        for (const auto& name : content.files)
            files.push_back(prefix + fl::i18n::to_ustring(name));
        if (recursive) {
            for (const auto& name : content.folders)
                pending.push_back(current / name);
        }
    }
    std::ranges::sort(files, fl::i18n::code_unit_less());
    return files;
}

} // namespace alm::utils
