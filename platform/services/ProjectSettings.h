#pragma once

#include "services/ProjectService.h"

#include <map>

namespace alm {

/// What a project file says, with the defaults filled in. docs/projects.md describes the format.
///
/// Failures are "InvalidProjectFile", with the position or the key at fault, and
/// "LinkedProjectFile".
struct ProjectSettings {
    static constexpr const char* fileName = "alm-project.json";

    /// The root of the project in a folder, absolute and free of symbolic links. Empty when the
    /// folder is no project.
    static fl::filesystem::upath findRoot(const fl::filesystem::upath& folder);
    /// The text of the project file. One that is a symbolic link is refused with
    /// "LinkedProjectFile", and not read.
    static std::string readText(const fl::filesystem::upath& root);
    static ProjectSettings parse(const fl::filesystem::upath& root, std::string_view text);

    std::u16string name;
    /// Absolute folders.
    std::vector<std::u16string> searchPath;
    /// Relative addresses; the empty one is the root.
    std::vector<std::u16string> derivedFolders;
    SoftwareClassifier unitClassifier;
    SoftwareClassifier componentClassifier;
    /// By relative address, then by category.
    std::map<std::u16string, std::map<std::u16string, std::u16string>> labels;
};

} // namespace alm
