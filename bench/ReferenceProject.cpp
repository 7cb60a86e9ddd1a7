/*
 * Generates a project in a new temporary folder and deletes it on destruction. Content follows
 * from the unit number alone, so projects of one size start out equal. The constructor writes the
 * library and then each unit, noting the addresses in files_, while tasks() and editModel() derive
 * the same addresses again from stem() and plainFile(). Traces name elements by prefix and number,
 * so the prefixes and counts of the documents have to fit together.
 */
#include "ReferenceProject.h"

#include <nlohmann/json.hpp>

#include <stdlib.h>

#include <fstream>

namespace alm::bench {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Blocks 0 to 19 trace to requirements and blocks 48 and 49 use the library. The two groups stay
// apart while this is at least the sum of both counts.
constexpr int blockCount = 50;
constexpr int requirementCount = 20;
/// The last blocks of every model use blocks of the one library.
constexpr int libraryReferenceCount = 2;
constexpr int libraryBlockCount = 2;
constexpr const char* libraryAddress = "signals.library";
// Test n traces to requirement n, so more tests than requirements would leave links without a
// target, which Workloads::firstUpdate rejects.
constexpr int testCount = 10;
constexpr int plainFileCount = 4;
constexpr std::size_t plainFileSize = 4096;

std::string numbered(const char* prefix, int number) {
    return prefix + std::to_string(number);
}

/// The address of a unit's files, up to their extension.
std::string stem(int unit) {
    // Unit 7 gives "units/unit7/unit7", to which callers add an extension or a suffix.
    return numbered("units/unit", unit) + numbered("/unit", unit);
}

std::string plainFile(int unit, int number) {
    return stem(unit) + numbered("-data", number) + ".txt";
}

json trace(const std::string& file, const std::string& element) {
    return {{"file", file}, {"element", element}};
}

/// `traces` gives the traces of the element with a number.
json document(const char* idPrefix, const char* labelPrefix, int count, const auto& traces) {
    json elements = json::array();
    for (int number = 0; number < count; ++number) {
        auto& element = elements.emplace_back(
            json{{"id", numbered(idPrefix, number)}, {"label", numbered(labelPrefix, number)}});
        // An element without traces gets no "traces" member at all, rather than an empty list.
        if (const std::vector<json> targets = traces(number); !targets.empty())
            element["traces"] = targets;
    }
    return {{"elements", std::move(elements)}};
}

json model(int unit) {
    // Block n traces to requirement n of the same unit while there is one; the later blocks have
    // no traces.
    auto model = document("B", "Block ", blockCount, [&](int block) {
        std::vector<json> traces;
        if (block < requirementCount)
            traces.push_back(trace(stem(unit) + ".reqs", numbered("R", block)));
        return traces;
    });
    for (int reference = 0; reference < libraryReferenceCount; ++reference) {
        // Counts back from the last block: 49, then 48.
        auto& block = model["elements"][blockCount - 1 - reference];
        block["library"] = "signals";
        // Spreads the references over the library's blocks. In unit 3, block 49 uses L1 and block
        // 48 uses L0.
        block["block"] = numbered("L", (unit + reference) % libraryBlockCount);
    }
    return model;
}

json library() {
    return document("L", "Library block ", libraryBlockCount,
                    [](int) { return std::vector<json>(); });
}

} // namespace

ReferenceProject::ReferenceProject(int units) : units_(units) {
    // The path is made canonical so that the root contains no symbolic links. mkdtemp then
    // replaces the six X in place, which is why it gets the string's own buffer.
    auto name = (fs::canonical(fs::temp_directory_path()) / "alm-bench-XXXXXX").native();
    if (!mkdtemp(name.data()))
        throw std::system_error(errno, std::generic_category(), name);
    folder_ = name;
    root_ = folder_ / "project";

    // Left out of files_, so the floors do not read it. The derived folder is the one that tasks()
    // puts its outputs in.
    write("alm-project.json", R"({"name": "Reference", "derivedFolders": ["out"]})");
    write(libraryAddress, library().dump());
    files_.push_back(libraryAddress);
    for (int unit = 0; unit < units; ++unit)
        addUnit(unit);
}

ReferenceProject::~ReferenceProject() {
    std::error_code ignored;
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    fs::remove_all(folder_, ignored);
}

void ReferenceProject::addUnit(int unit) {
    const auto add = [&](const std::string& address, const std::string& content) {
        write(address, content);
        files_.push_back(address);
    };
    const auto noTraces = [](int) { return std::vector<json>(); };
    // Test 3 traces to the diagram of the unit's model and to R3.
    const auto toModelAndRequirement = [&](int test) {
        return std::vector{trace(stem(unit) + ".model", "diagram"),
                           trace(stem(unit) + ".reqs", numbered("R", test))};
    };
    const auto toTest = [&](int test) {
        return std::vector<json>(1, trace(stem(unit) + ".tests", numbered("T", test)));
    };

    add(stem(unit) + ".model", model(unit).dump());
    add(stem(unit) + ".reqs", document("R", "Requirement ", requirementCount, noTraces).dump());
    add(stem(unit) + ".tests", document("T", "Test ", testCount, toModelAndRequirement).dump());
    add(stem(unit) + ".results", document("X", "Result ", testCount, toTest).dump());
    for (int number = 0; number < plainFileCount; ++number) {
        // Each file starts with its own address and is filled up with dots, so no two have the
        // same content or checksum.
        auto content = plainFile(unit, number);
        content.resize(plainFileSize, '.');
        add(plainFile(unit, number), content);
    }
}

// In unit 0, the first task turns units/unit0/unit0-data0.txt and the model into
// out/units/unit0/unit0-data0.txt.o, and the fifth makes out/units/unit0/unit0.bin from four such
// outputs. A task comes after those whose outputs it reads.
std::vector<ReferenceProject::Task> ReferenceProject::tasks() const {
    std::vector<Task> tasks;
    for (int unit = 0; unit < units_; ++unit) {
        Task link{{}, "out/" + stem(unit) + ".bin"};
        for (int number = 0; number < plainFileCount; ++number) {
            const auto input = plainFile(unit, number);
            tasks.push_back({{input, stem(unit) + ".model"}, "out/" + input + ".o"});
            link.inputs.push_back(tasks.back().output);
        }
        tasks.push_back(std::move(link));
    }
    return tasks;
}

// Builds the model anew, so an edit replaces the one before instead of adding to it. The counter
// makes the content differ from every earlier version, and just one label changes.
void ReferenceProject::editModel() {
    auto edited = model(units_ / 2);
    edited["elements"][0]["label"] = numbered("Edit ", ++edits_);
    write(stem(units_ / 2) + ".model", edited.dump());
}

void ReferenceProject::write(const std::string& address, std::string_view content) const {
    fs::create_directories((root_ / address).parent_path());
    std::ofstream file(root_ / address, std::ios::binary);
    // Flushing here brings a failed write to light, which the stream's destructor would swallow.
    if (!(file << content).flush())
        throw std::runtime_error("Cannot write " + (root_ / address).native());
}

} // namespace alm::bench
