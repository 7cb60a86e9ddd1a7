#include "WatchedDisk.h"
#include "common/InChild.h"
#include "common/LogCapture.h"
#include "foundation/File.h"
#include "foundation/LoggerConfig.h"
#include "project/FreshScan.h"
#include "project/RandomEditor.h"
#include "project/Task.h"
#include "project/TestProject.h"
#include "support/ModelLookups.h"

#include <gmock/gmock.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <set>

namespace alm::test {

namespace {

using fl::filesystem::FileDescriptor;

/// Once lit, kills the process at one of its moments: inside a database write, or at a log entry.
class Fuse : public utils::LineOutput {
public:
    explicit Fuse(unsigned moments) : moments_(moments) {}

    bool burn() {
        if (lit && moments_-- == 0)
            std::raise(SIGKILL);
        return true;
    }

    bool lit = false;

private:
    void writeLine(const utils::LogParameters&, const std::string&, const std::string&) override {
        burn();
    }

    unsigned moments_;
};

class KilledProcess : public testing::TestWithParam<unsigned> {
protected:
    static constexpr const char* input = "task-input.txt";
    static constexpr const char* output = "task-output.results";

    /// The child's life. Each task is named after what it read, so anyone can tell whether it ought
    /// to be stale. An exception must end the child, or it would go on with the parent's tests.
    [[noreturn]] void work(const std::string& name, unsigned seed,
                           const FileDescriptor& receipts) noexcept {
        // The update has the most moments by far. Short and late fuses reach the rest: the creation
        // or recovery of the file, the evidence, and the closing.
        std::mt19937 random(seed);
        const bool late = random() % 2;
        const unsigned longest = late ? 80 : 32u << random() % 5;
        const auto fuse = std::make_shared<Fuse>(static_cast<unsigned>(random() % longest));
        utils::LoggerConfig::get()->addOutput(fuse);
        disk.allow = [&] { return fuse->burn(); };

        fuse->lit = !late;
        project.update();
        fuse->lit = true;
        for (const char* suffix : {"a", "b", "c"}) {
            project.write(input, name + suffix);
            const Uuid task = project.service()->addTaskEvidence(
                Task{name + suffix, {input}, {output}}.builder());
            if (::write(receipts.get(), &task, sizeof task) != sizeof task)
                ::_exit(1);
        }
        project.update();
        project.close();
        ::_exit(0);
    }

    /// Has a child process do the work, and notes the tasks whose call returned. True when the
    /// child was killed before it was done.
    bool workInChild(const std::string& name, unsigned seed) {
        int ends[2];
        EXPECT_EQ(::pipe(ends), 0);
        const FileDescriptor reading(ends[0]);
        pid_t child = 0;
        {
            const FileDescriptor writing(ends[1]);
            child = ::fork();
            if (child == 0)
                work(name, seed, writing);
        }
        for (Uuid task; ::read(reading.get(), &task, sizeof task) == sizeof task;)
            recorded.push_back(task);

        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        EXPECT_TRUE(killed || status == 0) << "the child failed by itself, with status " << status;
        return killed;
    }

    void expectEvidenceWholeAndRight() {
        const qf::zero::Model& model = project.graph().getModel();
        for (const Uuid& task : recorded)
            EXPECT_TRUE(findTaskEvidenceByUuid(model, task)) << "recorded evidence is lost";
        // Also the one that was being written when the child died, if it made it.
        for (const TaskEvidence& task : model.query<TaskEvidence>()) {
            EXPECT_EQ(task.getArtifactBaseline().size(), 2u);
            const auto status =
                project.service()->updateStaleness({task.getUuid()}, {StalenessType::All}).at(0);
            EXPECT_EQ(status.Stale, task.getCustomId() != project.read(input));
        }
    }

    void expectFreshScanButForEvidence() {
        gdb::Graph& graph = project.graph();
        const auto neverCommitted = graph.getModel().beginTransaction();
        for (const TaskEvidence& task : graph.getModel().query<TaskEvidence>())
            graph.removeTaskEvidence(task);
        EXPECT_TRUE(equalsFreshScan(project));
    }

    WatchedDisk disk;
    TestProject project;
    std::vector<Uuid> recorded;
};

TEST_P(KilledProcess, TheProjectReopensWithItsEvidenceAndCatchesUpWithItsFiles) {
    constexpr int rounds = 12;
    std::mt19937 random(GetParam());
    RandomEditor editor(project, GetParam());
    project.write(output, "{}");

    int kills = 0;
    for (int round = 0; round < rounds && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (int i = 0; i < 4; ++i)
            editor.edit();
        editor.mendAll();

        kills += workInChild(std::to_string(round), static_cast<unsigned>(random()));
        // Now and then it is the next child that finds the wreck.
        if (round + 1 < rounds && random() % 4 == 0)
            continue;

        project.update();
        expectEvidenceWholeAndRight();
        expectFreshScanButForEvidence();
        project.close();
    }
    EXPECT_GT(kills, 0);
    EXPECT_FALSE(recorded.empty());
}

INSTANTIATE_TEST_SUITE_P(Seeds, KilledProcess, testing::Range(0u, 6u));

// Killed at the sync of the file itself, in the checkpoint that ends a durable commit, the file
// holds that commit while the log still begins with the state before it. Cut short after its first
// frame, as a crash may leave it, the log would bring back an older page over the file.
TEST(KilledInACheckpoint, ALogThatLeavesTheFileDamagedIsSetAsideAndNoTaskIsLost) {
    constexpr const char* input = "task-input.txt";
    constexpr const char* output = "task-output.results";
    const std::string log = ".alm/artifacts.vxr-wal";
    WatchedDisk disk;
    // Large enough that a commit changes other pages than the first one.
    TestProject project;
    project.copyExample();
    project.write(input, "read");
    project.write(output, "{}");
    const auto addTask = [&](const std::string& name) {
        project.service()->addTaskEvidence(Task{name, {input}, {output}}.builder());
    };
    const int status = inChild([&] {
        project.update();
        addTask("returned");
        addTask("also returned");
        disk.atFileSync = [] { std::raise(SIGKILL); };
        addTask("killed");
    });
    ASSERT_EQ(status, -1) << "the child was not killed";
    constexpr std::size_t header = 32;
    constexpr std::size_t frame = 24 + 4096;
    const std::string cut = project.read(log).substr(0, header + frame);
    project.write(log, cut);

    LogCapture lines("Database");
    std::set<std::string> tasks;
    for (const TaskEvidence& task : project.graph().getModel().query<TaskEvidence>())
        tasks.insert(task.getCustomId());
    EXPECT_TRUE(tasks.contains("returned") && tasks.contains("also returned"));
    EXPECT_EQ(project.read(log + ".damaged"), cut);
    const auto database = (project.root() / ".alm/artifacts.vxr").string();
    EXPECT_THAT(lines.lines(), testing::ElementsAre(testing::AllOf(
                                   testing::HasSubstr("alm:database:LogSetAside"),
                                   testing::HasSubstr("'" + database + "'"),
                                   testing::HasSubstr("'" + database + "-wal.damaged'"))));
    project.update();
    for (const TaskEvidence& task : project.graph().getModel().query<TaskEvidence>()) {
        const auto verdict =
            project.service()->updateStaleness({task.getUuid()}, {StalenessType::All}).at(0);
        EXPECT_FALSE(verdict.Stale) << task.getCustomId();
    }
}

} // namespace

} // namespace alm::test
