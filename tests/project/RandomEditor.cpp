/*
 * Holds the project as a model in memory, which each edit changes at random before save() writes
 * the files whose text has become different. Moves and removals are also carried out on disk by
 * the edit itself, since save() only creates and overwrites. Links refer to files by their index
 * in files_, so rendering again after a move gives the traces the new address. The draws from
 * random_ happen in a fixed order, and an additional one changes all that follows for a seed.
 */
#include "project/RandomEditor.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace alm::test {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

/// The first `requirable` of them can be the target of a reference by symbol. The last few share
/// their name with one of those, so that a symbol may name a file in each of several folders.
constexpr const char* fileNames[] = {
    "m0.model", "m1.model",   "m2.model", "l0.library", "l1.library", "r0.reqs",   "r1.reqs",
    "t0.tests", "x0.results", "p0.txt",   "m0.model",   "m0.model",   "l0.library"};
// Covers the indexes 0 to 4, the .model and .library names, which are the two forms of requirement
// that render() writes.
constexpr std::size_t requirable = 5;

} // namespace

RandomEditor::RandomEditor(const TempFolder& project, unsigned seed)
    : project_(project), random_(seed), classified_(seed % 2 == 1) {
    for (const char* name : fileNames)
        files_.push_back({name});
    // Needs the complete files_, since links are drawn from its whole size. All files start
    // absent, so this adds them, except one whose drawn folder already has its namesake.
    for (auto& file : files_)
        addOrRemoveFile(file);
    save();
}

std::string RandomEditor::edit() {
    static constexpr struct {
        const char* name;
        void (RandomEditor::*apply)(File&);
    } edits[] = {
        {"add or remove", &RandomEditor::addOrRemoveFile},
        {"add or remove an element of", &RandomEditor::addOrRemoveElement},
        {"re-parent an element of", &RandomEditor::reparentElement},
        {"rename an element of", &RandomEditor::renameElement},
        {"relink an element of", &RandomEditor::relinkElement},
        {"relabel", &RandomEditor::relabel},
        {"break", &RandomEditor::breakFile},
        {"mend all, also", &RandomEditor::mendFiles},
        {"move", &RandomEditor::moveFile},
        {"move in or out of the folder outside the project", &RandomEditor::moveInOrOut},
        {"move the folder of", &RandomEditor::moveFolder},
        {"replace the folder of", &RandomEditor::replaceFolder},
        {"put on or off the search path the folder of", &RandomEditor::toggleSearchPath},
    };
    File& file = files_[below(files_.size())];
    // An absent file can only be added, which is the first entry. The other edits rely on getting
    // a file that exists.
    const auto& edit = edits[file.exists ? below(std::size(edits)) : 0];
    // Composed before the edit, which may change the address. An edit can come to nothing, as when
    // the target folder is taken, and is described all the same.
    const auto description = edit.name + (' ' + addressOf(file));
    (this->*edit.apply)(file);
    save();
    return description;
}

std::vector<std::string> RandomEditor::brokenFiles() const {
    std::vector<std::string> addresses;
    for (const auto& file : files_) {
        // Only a project file is analysed.
        const auto address = addressOf(file);
        if (file.exists && file.broken && !fs::path(address).is_absolute() &&
            !address.starts_with('.'))
            addresses.push_back(address);
    }
    return addresses;
}

void RandomEditor::mendAll() {
    for (auto& file : files_)
        file.broken = false;
    save();
}

RandomEditor::Link RandomEditor::anyLink() {
    // Braces evaluate from left to right, which keeps the draws in order. The file may be absent
    // and the element unknown; one draw in five leaves the element empty.
    return {below(files_.size()), below(5) == 0 ? "" : anyId()};
}

// The parent is empty or an element that the file already has. The other edits keep this up, and
// keep the chains of parents free of loops: render() descends from the top and would miss a loop.
RandomEditor::Element RandomEditor::anyElement(const File& file) {
    Element element;
    if (const auto parent = anyId(); file.elements.contains(parent))
        element.parent = parent;
    for (auto count = below(3); count > 0; --count)
        element.traces.push_back(anyLink());
    if (below(4) == 0)
        element.required = Link{below(requirable), anyId()};
    return element;
}

void RandomEditor::fill(File& file) {
    file.elements.clear();
    for (int count = 0; count < 6; ++count) {
        // Drawn in its own statement, since the evaluation order of function arguments is
        // unspecified and a seed has to give the same file.
        auto element = anyElement(file);
        // An id drawn again changes nothing, so there may be fewer than six elements. This also
        // prevents an element from being its own parent, as the parent is already in the map.
        file.elements.try_emplace(anyId(), std::move(element));
    }
}

bool RandomEditor::isTaken(const File& file, std::size_t folder) const {
    // An absent file does not occupy its folder, and a file is not in its own way.
    return std::ranges::any_of(files_, [&](const File& other) {
        return &other != &file && other.exists && other.folder == folder && other.name == file.name;
    });
}

void RandomEditor::addOrRemoveFile(File& file) {
    if (file.exists) {
        // The elements and the folder stay in the model, so traces to the file are still written
        // with its last address and dangle.
        project_.remove(addressOf(file));
    } else {
        const auto folder = below(folders_.size());
        if (isTaken(file, folder))
            return;
        file.folder = folder;
        // Otherwise it returns as it was.
        if (file.elements.empty() || below(2) == 0)
            fill(file);
    }
    file.exists = !file.exists;
}

void RandomEditor::addOrRemoveElement(File& file) {
    const auto id = anyId();
    const auto removed = file.elements.extract(id);
    if (!removed)
        file.elements.emplace(id, anyElement(file));
    // The children move up to the removed element's parent: with e2 in e1 in e0, removing e1
    // leaves e2 in e0.
    for (auto& [otherId, other] : file.elements) {
        if (removed && other.parent == id)
            other.parent = removed.mapped().parent;
    }
}

// With e2 in e1 in e0, putting e0 into e2 first moves e2 to the top, where e0 was, and then e0
// into e2. The result is e1 in e0 in e2, without a loop.
void RandomEditor::reparentElement(File& file) {
    const auto id = anyId(), parent = anyId();
    if (id == parent || !file.elements.contains(id))
        return;
    Element& element = file.elements.at(id);
    // A drawn parent that the file does not have puts the element at the top.
    if (!file.elements.contains(parent))
        return element.parent.clear();
    // A new parent from below takes the element's place.
    for (auto above = parent; !above.empty(); above = file.elements.at(above).parent) {
        if (above == id)
            file.elements.at(parent).parent = element.parent;
    }
    element.parent = parent;
}

void RandomEditor::renameElement(File& file) {
    const auto id = anyId(), newId = anyId();
    if (!file.elements.contains(id) || file.elements.contains(newId))
        return;
    Element element = std::move(file.elements.extract(id).mapped());
    // Two renames in three record the previous id, replacing any earlier one. Traces to the old id
    // are left as they are.
    element.formerId = below(3) == 0 ? "" : id;
    file.elements.emplace(newId, std::move(element));
    for (auto& [otherId, other] : file.elements) {
        if (other.parent == id)
            other.parent = newId;
    }
}

void RandomEditor::relinkElement(File& file) {
    if (const auto found = file.elements.find(anyId()); found != file.elements.end()) {
        auto element = anyElement(file);
        // The newly drawn parent could be the element itself or one below it, which would close a
        // loop.
        element.parent = found->second.parent;
        found->second = std::move(element);
    }
}

void RandomEditor::relabel(File& file) {
    ++file.label;
}

void RandomEditor::breakFile(File& file) {
    file.broken = !file.name.ends_with(".txt");
}

void RandomEditor::moveFile(File& file) {
    moveTo(file, below(folders_.size()));
}

void RandomEditor::moveInOrOut(File& file) {
    // Drawn from one folder fewer, as `outside` is skipped: of 0 to 3, the values 2 and 3 become 3
    // and 4.
    auto folder = below(folders_.size() - 1);
    if (file.folder != outside)
        folder = outside;
    else if (folder >= outside)
        ++folder;
    moveTo(file, folder);
}

void RandomEditor::moveTo(File& file, std::size_t folder) {
    if (isTaken(file, folder))
        return;
    // Has to be taken before file.folder changes, as addressOf() follows the model.
    const auto from = addressOf(file);
    // A trace to an absent namesake at the old address has found this file, and the service
    // follows the move, so the trace is rewritten to follow it too.
    for (auto& other : files_) {
        if (!other.exists && other.name == file.name && other.folder == file.folder)
            other.folder = folder;
    }
    file.folder = folder;
    project_.move(from, addressOf(file));
}

void RandomEditor::moveFolder(File& file) {
    auto& address = folders_[file.folder].address;
    const auto from = address;
    // Switches between two names, such as "a" and "a+". The files keep their folder index and so
    // move along.
    address = address.ends_with('+') ? address.substr(0, address.size() - 1) : address + '+';
    project_.move(from, address);
}

// Exchanges the whole folder by renaming, so its other files are replaced by copies with the same
// content. As `file` exists, at least one file is staged and there is a folder to move into place.
void RandomEditor::replaceFolder(File& file) {
    fill(file);
    for (const auto& other : files_) {
        if (other.exists && other.folder == file.folder)
            project_.write(".staged/" + other.name, render(other));
    }
    project_.move(folders_[file.folder].address, ".replaced");
    project_.move(".staged", folders_[file.folder].address);
    project_.remove(".replaced");
}

void RandomEditor::toggleSearchPath(File& file) {
    folders_[file.folder].onSearchPath ^= true;
}

std::string RandomEditor::addressOf(const File& file) const {
    return folders_[file.folder].address + '/' + file.name;
}

std::string RandomEditor::render(const File& file) const {
    // Turns the flat map into nested arrays, starting with the elements without a parent. Siblings
    // come in the order of their ids, so an unchanged file renders to the same text, which save()
    // relies on.
    const auto childrenOf = [&](const auto& self, const std::string& parent) -> json {
        auto children = json::array();
        for (const auto& [id, element] : file.elements) {
            if (element.parent != parent)
                continue;
            json child{{"id", id}, {"elements", self(self, id)}};
            if (!element.formerId.empty())
                child["formerIds"] = {element.formerId};
            for (const auto& trace : element.traces) {
                child["traces"].push_back(
                    {{"file", addressOf(files_[trace.file])}, {"element", trace.element}});
            }
            if (const auto& link = element.required) {
                // Only the stem is written, not the folder. File 0 gives {"model": "m0"} and its
                // element is dropped; file 3 with e2 gives {"library": "l0", "block": "e2"}.
                const fs::path target = files_[link->file].name;
                child.update(target.extension() == ".model"
                                 ? json{{"model", target.stem()}}
                                 : json{{"library", target.stem()}, {"block", link->element}});
            }
            children.push_back(std::move(child));
        }
        return children;
    };
    const json document{{"label", std::to_string(file.label)},
                        {"elements", childrenOf(childrenOf, "")}};
    // The surplus brace after the complete document makes it malformed JSON.
    return document.dump() + (file.broken ? "}" : "");
}

std::string RandomEditor::renderSettings() const {
    json settings{{"name", "Random"},
                  {"searchPath", json::array()},
                  {"derivedFolders", {folders_.back().address}}};
    for (const auto& folder : folders_) {
        if (folder.onSearchPath)
            settings["searchPath"].push_back(folder.address);
    }
    if (classified_) {
        settings["classifiers"] = {{"unit", json::array({"Role", "Unit"})},
                                   {"component", json::array({"Role", "Component"})}};
        // By place, so that a file changes its role by moving.
        for (const auto& file : files_) {
            // These addresses are fixed, so files also lose their role when moveFolder() renames
            // "a" to "a+".
            settings["labels"]["a/" + file.name]["Role"] = "Unit";
            settings["labels"]["b/" + file.name]["Role"] = "Component";
        }
    }
    return settings.dump();
}

void RandomEditor::save() {
    const auto writeIfChanged = [&](const std::string& address, const std::string& content) {
        // Leaves unchanged files untouched on disk, so that an update meets only what the edit
        // changed.
        if (!fs::exists(project_.root() / address) || project_.read(address) != content)
            project_.write(address, content);
    };
    // Folders are created even when empty, since moveFolder() moves them as a whole. An absolute
    // address replaces the root here, which puts the outside folder in its own place.
    for (const auto& folder : folders_)
        fs::create_directories(project_.root() / folder.address);
    writeIfChanged("alm-project.json", renderSettings());
    for (const auto& file : files_) {
        if (file.exists)
            writeIfChanged(addressOf(file), render(file));
    }
}

} // namespace alm::test
