/*
 * Finds the root of a project, reads its project file and turns the JSON into settings. findRoot
 * yields the canonical folder that readText and parse then work from, and parse hands the document
 * to a Reader, which walks it key by key. A value of the wrong kind ends in an exception that
 * names its place, so a caller never gets half-read settings, whereas an unknown key is only
 * logged. Derived folders and labelled files stay relative and must lie inside the project; search
 * folders become absolute and may lie outside.
 */
#include "services/ProjectSettings.h"

#include "foundation/File.h"
#include "foundation/Json.h"
#include "foundation/Logger.h"
#include "foundation/Messages.h"
#include "foundation/Text.h"

#include <nlohmann/json.hpp>

namespace alm {

namespace {

using fl::filesystem::to_text;
using fl::filesystem::upath;
using fl::i18n::to_ustring;
using nlohmann::json;

constexpr utils::Logger logger("ProjectService");

constexpr std::size_t maxFileSize = 16 << 20;
constexpr std::size_t maxNesting = 32;

// Never returns, which lets readText and parse end in a catch block without a return value.
[[noreturn]] void refuse(const upath& root, const std::string& reason) {
    throwMessage<project_except::InvalidProjectFile>(to_text(root / ProjectSettings::fileName),
                                                     reason);
}

/// Without "." and ".." inside and without a trailing "/"; empty for the folder it starts from.
upath normalize(const upath& path) {
    // "src/../lib/" becomes "lib/" and then "lib", and "src/.." becomes "." and then the empty
    // path. "/" is its own parent and stays.
    auto normal = path.lexically_normal();
    if (!normal.has_filename())
        normal = normal.parent_path();
    return normal == "." ? upath() : normal;
}

// Expects the result of normalize, where a ".." that leads out can only stand in front.
// "a/../../b" arrives as "../b" and fails, while a folder named "..a" passes, because whole path
// elements are compared. The test for an empty path also protects the dereference of begin().
bool staysInside(const upath& normal) {
    return normal.empty() || (normal.is_relative() && *normal.begin() != "..");
}

/// Reads the values of a project file. `place` names a value in errors, such as "searchPath[2]".
class Reader {
public:
    explicit Reader(const upath& root) : root_(root) {}

    ProjectSettings read(const json& document) const {
        ProjectSettings settings;
        settings.name = to_text(root_.filename());
        // A default that the key "searchPath" replaces rather than extends: an empty array leaves
        // the project without search folders, and a list that should include the root has to name
        // it, for instance as ".".
        settings.searchPath = {to_text(root_)};
        for (const auto& [key, value] : object(document, "the top level")) {
            if (key == "name")
                settings.name = to_ustring(text(value, key));
            else if (key == "searchPath")
                settings.searchPath = list(value, key, &Reader::searchFolder);
            else if (key == "derivedFolders")
                settings.derivedFolders = list(value, key, &Reader::address);
            else if (key == "classifiers")
                readClassifiers(value, settings);
            else if (key == "labels")
                readLabels(value, settings);
            else
                warnUnknown(key);
        }
        return settings;
    }

private:
    using Conversion = std::u16string (Reader::*)(const std::string&, const std::string&) const;

    void require(bool holds, const std::string& place, const char* expected) const {
        if (!holds)
            refuse(root_, place + " must be " + expected);
    }

    // Not an error, so that a project file can be shared with a later version.
    void warnUnknown(const std::string& place) const {
        logger.warn("Ignoring the unknown key {0} in '{1}'.", place,
                    to_text(root_ / ProjectSettings::fileName));
    }

    const json::object_t& object(const json& value, const std::string& place) const {
        require(value.is_object(), place, "an object");
        return value.get_ref<const json::object_t&>();
    }

    const std::string& text(const json& value, const std::string& place) const {
        require(value.is_string(), place, "a string");
        return value.get_ref<const std::string&>();
    }

    std::vector<std::u16string> list(const json& value, const std::string& place,
                                     Conversion convert) const {
        require(value.is_array(), place, "an array of strings");
        std::vector<std::u16string> entries;
        for (const auto& entry : value) {
            // One entry is added per pass, so the size so far is the index of the current one.
            const auto entryPlace = place + '[' + std::to_string(entries.size()) + ']';
            entries.push_back((this->*convert)(text(entry, entryPlace), entryPlace));
        }
        return entries;
    }

    upath path(const std::string& entry, const std::string& place) const {
        // JSON can spell a NUL as an escape, and system calls end a path there, so the path
        // checked would differ from the one used.
        require(entry.find('\0') == entry.npos, place, "a path without a NUL character");
        return normalize(entry);
    }

    std::u16string address(const std::string& entry, const std::string& place) const {
        // "build/" gives "build" and "." gives the empty address, while "../x" and "/x" are
        // refused.
        const auto normal = path(entry, place);
        require(staysInside(normal), place, "a relative path inside the project");
        return to_text(normal);
    }

    // With the root "/work/demo", "src/" gives "/work/demo/src" and an empty entry gives the root.
    // A folder inside the project keeps its spelling, links included; only one that leads outside
    // is resolved.
    std::u16string searchFolder(const std::string& entry, const std::string& place) const {
        const auto normal = path(entry, place);
        if (staysInside(normal))
            return to_text(normal.empty() ? root_ : root_ / normal);
        // It may lead into a project by way of a link, and must then be spelled like that root.
        std::error_code error;
        // Appending an absolute path replaces the root, so "/opt/lib" stays as it is, while
        // "../lib" is resolved against the root. The weak form accepts folders that do not exist.
        const auto resolved = std::filesystem::weakly_canonical(root_ / normal, error);
        return to_text(normalize(error ? root_ / normal : resolved));
    }

    SoftwareClassifier classifier(const json& value, const std::string& place) const {
        // The size is tested before the elements are read, since indexing a constant array past
        // its end is undefined.
        require(value.is_array() && value.size() == 2, place, "a pair [category, label]");
        return {to_ustring(text(value[0], place + "[0]")),
                to_ustring(text(value[1], place + "[1]"))};
    }

    void readClassifiers(const json& classifiers, ProjectSettings& settings) const {
        for (const auto& [kind, value] : object(classifiers, "classifiers")) {
            const auto place = "classifiers." + kind;
            if (kind == "unit")
                settings.unitClassifier = classifier(value, place);
            else if (kind == "component")
                settings.componentClassifier = classifier(value, place);
            else
                warnUnknown(place);
        }
    }

    void readLabels(const json& labels, ProjectSettings& settings) const {
        for (const auto& [file, categories] : object(labels, "labels")) {
            // Dumping the key as JSON quotes and escapes it, so an error can point to
            // labels["src/a.c"] even when the name contains quotes or brackets.
            const auto place = "labels[" + json(file).dump() + ']';
            const auto fileAddress = address(file, "the key of " + place);
            // A key such as "." or "src/.." normalizes to the root, which is no file.
            require(!fileAddress.empty(), "the key of " + place, "the path of a file");
            for (const auto& [category, label] : object(categories, place)) {
                // Keys that normalize alike share an entry: "./a.c" and "a.c" merge their
                // categories, and where both set the same one, "a.c" wins because the object is
                // iterated in sorted order. A file without categories gets no entry.
                settings.labels[fileAddress][to_ustring(category)] =
                    to_ustring(text(label, place + '.' + category));
            }
        }
    }

    // Only a reference, so the root must outlive the Reader; parse uses it within a single
    // expression.
    const upath& root_;
};

} // namespace

upath ProjectSettings::findRoot(const upath& folder) {
    std::error_code error;
    const auto root = std::filesystem::canonical(folder, error);
    if (error || folder.native().find('\0') != std::string::npos)
        return {};
    // A file that is there but cannot be read makes a broken project, not a plain folder.
    const auto status = std::filesystem::symlink_status(root / fileName, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return {};
    // Checked once a project file has been found, so a plain folder with such a path is just no
    // project.
    if (!fl::i18n::is_valid_utf8(root.native()))
        refuse(root, "its path is not UTF-8");
    return root;
}

std::string ProjectSettings::readText(const upath& root) {
    const auto file = root / fileName;
    try {
        return fl::filesystem::readFile(file, maxFileSize);
    } catch (const std::system_error& error) {
        // Links are no part of a project, and what one leads to must not be quoted in an error.
        std::error_code ignored;
        // Asked only after reading has failed, to choose the error. If the status cannot be had
        // either, the file counts as no link and the first error is reported.
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(file, ignored)))
            throwMessage<project_except::LinkedProjectFile>(to_text(file));
        refuse(root, error.what());
    }
}

ProjectSettings ProjectSettings::parse(const upath& root, std::string_view text) {
    try {
        return Reader(root).read(utils::parseJson(text, maxNesting));
    } catch (const utils::JsonSyntaxError& error) {
        refuse(root, "at " + error.place + ", " + error.what());
    }
}

} // namespace alm
