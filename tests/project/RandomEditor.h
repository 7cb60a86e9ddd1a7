#pragma once

#include "common/TempFolder.h"

#include <map>
#include <optional>
#include <random>

namespace alm::test {

/// Makes up a small project and edits it at random. The same seed gives the same files and edits.
///
/// It keeps to what an update is promised to follow as a fresh scan would: when a file moves, the
/// traces to it are rewritten. Files of one name come and go in several folders, on and off the
/// search path, and move in and out of one that lies outside the project and of a dot folder in it.
/// Names come from small pools, so references often dangle, are often satisfied again and are often
/// ambiguous.
class RandomEditor {
public:
    /// Writes the project file and the first files. Odd seeds give a project with classifiers.
    RandomEditor(const TempFolder& project, unsigned seed);

    /// Makes one change on disk and returns its name.
    std::string edit();

    /// The addresses of the project's documents that are malformed now. A broken file keeps its
    /// earlier elements in the graph, so only a project without any can equal its fresh scan.
    std::vector<std::string> brokenFiles() const;
    void mendAll();

private:
    struct Link {
        std::size_t file;
        std::string element;
    };
    struct Element {
        /// Empty at the top.
        std::string parent = {};
        std::string formerId = {};
        std::vector<Link> traces = {};
        /// A model or a library block.
        std::optional<Link> required = {};
    };
    struct File {
        std::string name;
        std::size_t folder = 0;
        bool exists = false;
        bool broken = false;
        unsigned label = 0;
        std::map<std::string, Element> elements = {};
    };
    struct Folder {
        /// Absolute for the folder outside the project.
        std::string address;
        bool onSearchPath = true;
    };

    std::size_t below(std::size_t limit) { return random_() % limit; }
    std::string anyId() { return "e" + std::to_string(below(6)); }
    Link anyLink();
    Element anyElement(const File& file);
    void fill(File& file);

    /// Whether another file of that name is in the folder.
    bool isTaken(const File& file, std::size_t folder) const;
    void addOrRemoveFile(File& file);
    void addOrRemoveElement(File& file);
    void reparentElement(File& file);
    void renameElement(File& file);
    void relinkElement(File& file);
    void relabel(File& file);
    void breakFile(File& file);
    void mendFiles(File&) { mendAll(); }
    void moveFile(File& file);
    void moveInOrOut(File& file);
    void moveTo(File& file, std::size_t folder);
    void moveFolder(File& file);
    void replaceFolder(File& file);
    void toggleSearchPath(File& file);

    std::string addressOf(const File& file) const;
    std::string render(const File& file) const;
    std::string renderSettings() const;
    /// Brings the disk in line with the files.
    void save();

    const TempFolder& project_;
    /// Holds the folder outside the project, and what it is moved to.
    const TempFolder outside_;
    std::mt19937 random_;
    bool classified_;
    /// The last one is derived. The files of ".shared" are no project files, but a lookup reads
    /// them.
    std::vector<Folder> folders_{
        {"a"}, {"b"}, {(outside_.root() / "vehicle-library").string()}, {".shared"}, {"c/d"}};
    static constexpr std::size_t outside = 2;
    std::vector<File> files_;
};

} // namespace alm::test
