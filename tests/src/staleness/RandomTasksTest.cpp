#include "EvidenceFixture.h"
#include "graph/NamedQueries.h"

#include <random>

namespace alm::test {

namespace {

/// Runs random tasks over random files, and keeps beside them a plain account of what each saw. The
/// account knows nothing of checksums or the graph: a file is a number, and its content a version.
class RandomTasks : public EvidenceFixture, public testing::WithParamInterface<unsigned> {
protected:
    static constexpr int removed = -1;

    struct File {
        std::string name;
        std::string folder;
        int version = 0;
        bool derived = false;
        std::optional<std::size_t> writer = {};

        std::string address() const { return folder + name; }
    };

    struct TaskRun {
        std::string name;
        Uuid uuid = {};
        std::map<std::size_t, int> versions = {};
        /// Indexes of earlier runs; none for a derived input that no run wrote.
        std::vector<std::optional<std::size_t>> upstream = {};
        std::optional<std::size_t> unitsSeen = {};
        bool replaced = false;
        bool direct = false, transitive = false, query = false;
    };

    std::size_t below(std::size_t limit) { return random() % limit; }

    void write(const File& file) {
        project.write(file.address(), R"({"elements": [{"id": "R1", "label": ")" +
                                          std::to_string(file.version) + "\"}]}");
    }

    std::size_t addFile(bool derived) {
        const auto name = std::to_string(files.size()) + (below(2) ? ".reqs" : ".txt");
        files.push_back({name, derived ? "out/" : "", 0, derived});
        write(files.back());
        return files.size() - 1;
    }

    std::size_t anyFile() {
        const std::size_t index = below(files.size());
        return files[index].version == removed ? addFile(false) : index;
    }

    void addInput(std::size_t index, Task& task, TaskRun& run) {
        const File& file = files[index];
        if (below(4) == 0 && project.artifact(file.address()))
            task.inputUuids.push_back(project.artifact(file.address()).getUuid());
        else if (file.name.ends_with(".reqs") && below(2))
            task.inputs.push_back(file.address() + "#R1");
        else
            task.inputs.push_back(file.address());
        run.versions[index] = file.version;
        if (file.derived)
            run.upstream.push_back(file.writer);
    }

    /// Now and then under the name of an earlier run, which it then replaces.
    void runTask() {
        TaskRun run{!runs.empty() && below(8) == 0 ? runs[below(runs.size())].name
                                                   : "task" + std::to_string(runs.size())};
        Task task{.name = run.name, .policy = Policy::Replace};
        for (auto count = 1 + below(2); count > 0; --count)
            addInput(anyFile(), task, run);
        if (!runs.empty() && below(6) == 0) {
            const std::size_t other = below(runs.size());
            // The uuid of a replaced run names nothing, and an unknown input counts as direct.
            if (!runs[other].replaced) {
                task.inputUuids.push_back(runs[other].uuid);
                run.upstream.push_back(other);
            }
        }
        if (below(4) == 0) {
            task.queries.emplace_back(gdb::queries::allUnits);
            run.unitsSeen = units;
        }
        const std::size_t output = addFile(true);
        files[output].writer = runs.size();
        task.outputs.push_back(files[output].address());
        run.versions[output] = 0;

        run.uuid = record(task);
        for (TaskRun& earlier : runs)
            earlier.replaced |= earlier.name == run.name;
        runs.push_back(run);
    }

    /// Edits each file at most once, since a file that is moved and changed at once is a new file.
    void editFiles() {
        for (File& file : files) {
            if (file.version == removed)
                continue;
            const std::size_t percent = below(100);
            if (percent < 5) {
                file.version = 1 - file.version;
                write(file);
            } else if (percent < 7) {
                project.remove(file.address());
                file.version = removed;
            } else if (percent < 25) {
                write(file); // Touched, and no different.
            } else if (percent < 45) {
                const std::string from = file.address();
                file.folder += "moved/";
                project.move(from, file.address());
            }
        }
        if (units < 2 && below(3) == 0)
            project.write(units++ ? "horn.model" : "brake.model", "{}");
    }

    /// Runs only depend on earlier ones, so one pass in their order settles all.
    void predict() {
        for (TaskRun& run : runs) {
            for (const auto& [file, version] : run.versions)
                run.direct |= files[file].version != version;
            for (const auto& index : run.upstream) {
                const TaskRun* other = index ? &runs[*index] : nullptr;
                run.transitive |=
                    !other || other->replaced || other->direct || other->transitive || other->query;
            }
            run.query |= run.unitsSeen && run.unitsSeen != units;
        }
    }

    std::mt19937 random{GetParam()};
    std::vector<File> files;
    std::vector<TaskRun> runs;
    std::size_t units = 0;
};

TEST_P(RandomTasks, ExactlyThePredictedTasksAreStaleEachForItsReason) {
    for (int i = 0; i < 12; ++i)
        addFile(i == 0);
    project.update();

    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 8; ++i)
            runTask();
        if (below(3) == 0)
            project.close();
        editFiles();
        project.update();
        predict();

        std::vector<Uuid> request;
        std::map<std::string, std::string> expected, found;
        for (const TaskRun& run : runs) {
            request.push_back(run.uuid);
            if (!run.replaced)
                expected[run.name] = reasons(run.direct, run.transitive, run.query);
        }
        for (const auto& status : service().updateStaleness(request, {StalenessType::All}))
            found[evidence(status.TaskUuid).getCustomId()] = reasons(status);
        ASSERT_EQ(found, expected) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomTasks, testing::Range(0u, 10u));

} // namespace

} // namespace alm::test
