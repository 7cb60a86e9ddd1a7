#pragma once

#include "foundation/Path.h"

namespace alm::bench {

/// The project that every workload and every reference runs on, generated in a temporary folder.
///
/// A unit is a folder with a model of 50 blocks (20 trace to requirements, 2 use blocks of the
/// library that every unit shares, at the root), 20 requirements, 10 test cases (each traces to the
/// model and to a requirement), 10 results and four 4 KiB files.
class ReferenceProject {
public:
    /// Addresses are relative to the root.
    struct Task {
        std::vector<std::string> inputs;
        std::string output;
    };

    explicit ReferenceProject(int units);
    ReferenceProject(const ReferenceProject&) = delete;
    ~ReferenceProject();

    const fl::filesystem::upath& root() const { return root_; }
    /// Outside the project, for what the references write.
    fl::filesystem::upath scratch(const std::string& name) const { return folder_ / name; }
    /// The library and the units' files; the tasks' outputs are not among them.
    const std::vector<std::string>& files() const { return files_; }

    /// Five per unit: four read a plain file and the model, the fifth reads their outputs.
    std::vector<Task> tasks() const;
    /// Gives a block of one model a label that it has not had before.
    void editModel();

    void write(const std::string& address, std::string_view content) const;

private:
    void addUnit(int unit);

    int units_;
    int edits_ = 0;
    fl::filesystem::upath folder_;
    fl::filesystem::upath root_;
    std::vector<std::string> files_;
};

} // namespace alm::bench
