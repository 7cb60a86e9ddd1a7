#include "common/GraphText.h"
#include "common/ScopedFlag.h"
#include "common/ThrowsId.h"
#include "foundation/MainLoop.h"
#include "foundation/Messages.h"
#include "foundation/Text.h"
#include "project/Task.h"
#include "project/TestProject.h"
#include "services/OperationStatus.h"
#include "services/ProjectServicePlatform.h"

#include <gmock/gmock.h>

#include <fstream>

namespace alm::test {

namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;

/// Replaced: deleted, and another folder made at its path before the service looks.
enum class Gone { Renamed, Moved, Deleted, Replaced };

/// Where the graph is kept: in the project's `.alm`, in memory, or where `.alm` links to.
enum class Data { InFolder, InMemory, Linked };

struct Case {
    Gone how;
    /// Without an observer and with the graph in memory, nothing else holds the folder, whose inode
    /// may then pass to a new one.
    bool alone = false;
    /// The start of the status message of an update at which the folder goes.
    std::u16string_view at = u"Analyzing";
    Data data = Data::InFolder;
};

/// A project with a task, whose folder goes while it is open.
class FolderGone : public testing::TestWithParam<Case> {
protected:
    FolderGone() {
        if (GetParam().data == Data::Linked) {
            fs::create_directory(linkedData.root() / "derived");
            fs::create_directory_symlink(linkedData.root() / "derived", project.root() / ".alm");
        }
        project.write("x.reqs", R"({"elements": [{"id": "R1"}]})");
        project.write("m.model", R"({"traces": [{"file": "x.reqs", "element": "R1"}]})");
        project.update();
        task = project.service()->addTaskEvidence(Task{"review", {"x.reqs", "m.model"}}.builder());
        before = graphText(project.graph(), Uuids::Shown);
    }

    ~FolderGone() override {
        if (!moved.empty())
            ProjectServicePlatform::close(moved);
        std::error_code ignored;
        fs::remove_all(elsewhere, ignored);
    }

    void makeGo(Gone how) {
        const auto old = project.root().string();
        switch (how) {
        case Gone::Deleted:
            fs::remove_all(project.root());
            return;
        case Gone::Replaced:
            fs::remove_all(project.root());
            refill();
            return;
        case Gone::Renamed:
            elsewhere = moved = old + "-renamed";
            break;
        case Gone::Moved:
            fs::create_directory(elsewhere = old + "-elsewhere");
            moved = elsewhere / project.root().filename();
            break;
        }
        fs::rename(project.root(), moved);
    }

    /// What a user might make at the old place: another project with other files.
    void refill() {
        project.write("alm-project.json", R"({"name": "Other", "searchPath": ["lib"]})");
        project.write("x.reqs", R"({"elements": [{"id": "R2"}]})");
        project.write("lib/y.reqs", R"({"elements": [{"id": "Y"}]})");
    }

    /// Makes the folder go at the first status message of the update that starts with `at`.
    void updateWhileGoing(std::u16string_view at) {
        const auto status = createOperationForService(*project.service(), 0);
        bool gone = false;
        status->onProgress([&](OperationStatus& operation) {
            if (operation.getMessage().starts_with(at) && !std::exchange(gone, true))
                makeGo(GetParam().how);
        });
        try {
            project.service()->updateArtifacts(status);
        } catch (const Exception<project_except::ProjectFolderGone>&) {
        }
        ASSERT_TRUE(gone);
    }

    std::string staleness(ArtifactService& service) {
        const auto status = service.updateStaleness({task}, {StalenessType::All}).at(0);
        return status.Stale ? "stale" : "up to date";
    }

    const ScopedFlag tracking{ArtifactService::GblStartupCfg_TrackFiles, !GetParam().alone};
    const TempFolder linkedData;
    TestProject project{R"({"name": "Test"})", GetParam().alone || GetParam().data == Data::InMemory
                                                   ? TestProject::Database::Memory
                                                   : TestProject::Database::File};
    const std::u16string root = fl::filesystem::to_text(project.root());
    /// Where the folder went, and what to remove at the end.
    fs::path moved;
    fs::path elsewhere;
    Uuid task;
    std::string before;
};

std::string nameOf(const testing::TestParamInfo<Case>& info) {
    constexpr const char* names[] = {"Renamed", "Moved", "Deleted", "Replaced"};
    constexpr const char* data[] = {"", "InMemory", "WithLinkedData"};
    return names[static_cast<int>(info.param.how)] + std::string(info.param.alone ? "Alone" : "") +
           data[static_cast<int>(info.param.data)] +
           (info.param.at.starts_with(u"Analyzing") ? "" : "AtFileChanges");
}

INSTANTIATE_TEST_SUITE_P(, FolderGone,
                         testing::Values(Case{Gone::Renamed}, Case{Gone::Moved},
                                         Case{Gone::Deleted}, Case{Gone::Replaced},
                                         Case{Gone::Replaced, true}),
                         nameOf);

/// One whose folder is still there, elsewhere.
class FolderElsewhere : public FolderGone {};

INSTANTIATE_TEST_SUITE_P(, FolderElsewhere, testing::Values(Case{Gone::Renamed}, Case{Gone::Moved}),
                         nameOf);

/// One whose folder goes while an update reads its files again, or as it begins to take in what
/// changed.
class FolderGoneDuringUpdate : public FolderGone {};

constexpr std::u16string_view fileChanges = u"Processing file changes";

INSTANTIATE_TEST_SUITE_P(, FolderGoneDuringUpdate,
                         testing::Values(Case{Gone::Renamed}, Case{Gone::Deleted},
                                         Case{Gone::Replaced},
                                         Case{Gone::Renamed, false, fileChanges},
                                         Case{Gone::Renamed, false, fileChanges, Data::InMemory},
                                         Case{Gone::Renamed, false, fileChanges, Data::Linked},
                                         Case{Gone::Deleted, false, fileChanges},
                                         Case{Gone::Replaced, false, fileChanges}),
                         nameOf);

/// One whose folder goes as an update begins to resolve references to files.
class FolderGoneAtFileResolution : public FolderGone {};

INSTANTIATE_TEST_SUITE_P(, FolderGoneAtFileResolution,
                         testing::Values(Case{Gone::Renamed}, Case{Gone::Replaced}), nameOf);

TEST_P(FolderGone, NothingIsRemovedTheUserIsToldOnceAndUpdatesAreRefused) {
    makeGo(GetParam().how);
    const auto refused = ThrowsId<project_except::ProjectFolderGone>(root);
    EXPECT_THAT([&] { project.update(); }, refused);
    EXPECT_THAT([&] { project.update(); }, refused);
    EXPECT_THAT([&] { project.service()->reconcile(true); }, refused);

    // Whatever later appears at the old place belongs to another folder.
    refill();
    EXPECT_THAT([&] { project.update(); }, refused);
    EXPECT_THAT([&] { project.service()->reconcile(true); }, refused);
    EXPECT_THAT([&] { project.service()->reset(); }, refused);
    EXPECT_THAT([&] { project.update(); }, refused);
    // Nor is a task vouched for, nor recorded, by files that are out of reach.
    EXPECT_THAT([&] { staleness(*project.service()); }, refused);
    EXPECT_THAT(
        [&] {
            project.service()->addTaskEvidence(Task{"lint", {"x.reqs"}}.builder());
        },
        refused);

    EXPECT_EQ(graphText(project.graph(), Uuids::Shown), before);
    EXPECT_THAT(project.messageKeys(), ElementsAre("ProjectFolderGone"));
}

TEST_P(FolderGoneDuringUpdate, NothingIsRemovedNorTakenFromTheOldPlace) {
    // The same content again, so that each file is looked at once more.
    project.write("x.reqs", R"({"elements": [{"id": "R1"}]})");
    project.write("m.model", R"({"traces": [{"file": "x.reqs", "element": "R1"}]})");
    utils::MainLoop::processEvents();

    // Once the update has begun to read the files.
    updateWhileGoing(GetParam().at);
    if (HasFatalFailure())
        return;

    EXPECT_EQ(graphText(project.graph(), Uuids::Shown), before);
    EXPECT_THAT(project.messageKeys(), ElementsAre("ProjectFolderGone"));
    EXPECT_THROW(project.update(), Exception<project_except::ProjectFolderGone>);
    if (moved.empty() || GetParam().data == Data::InMemory)
        return;

    project.close();
    const auto service = ArtifactService::get(moved);
    service->reconcile(false);
    service->updateArtifacts();
    EXPECT_EQ(graphText(*service->getGraph(), Uuids::Shown), before);
    EXPECT_EQ(staleness(*service), "up to date");
}

// A lookup on the search path would find nothing, or the files of another folder.
TEST_P(FolderGoneAtFileResolution, NoReferenceIsLookedUpAndTheUserIsToldOnlyThat) {
    project.write("y.model", R"({"elements": [{"id": "Y"}]})");
    project.write("m.model", R"({"traces": [{"file": "x.reqs", "element": "R1"}],
                                 "elements": [{"id": "sub", "model": "y"}]})");
    utils::MainLoop::processEvents();

    updateWhileGoing(u"Resolving references to files");
    if (HasFatalFailure())
        return;
    EXPECT_THAT(project.messageKeys(), ElementsAre("ProjectFolderGone"));
    EXPECT_EQ(project.service()->getNumPendingTransactions(TransactionType::FileResolution), 1U);
    if (moved.empty())
        return;

    project.close();
    const auto service = ArtifactService::get(moved);
    service->reconcile(false);
    service->updateArtifacts();
    EXPECT_THAT(Slot::queryUnresolved(service->getGraph()->getModel()), testing::IsEmpty());
}

TEST_P(FolderElsewhere, ReopenedThereTheProjectHasItsArtifactsAndTasksAsTheyWere) {
    makeGo(GetParam().how);
    EXPECT_THROW(project.update(), Exception<project_except::ProjectFolderGone>);
    refill();
    EXPECT_THROW(project.update(), Exception<project_except::ProjectFolderGone>);
    project.close();

    const auto service = ArtifactService::get(moved);
    service->reconcile(false);
    utils::MainLoop::processEvents();
    service->updateArtifacts();
    EXPECT_EQ(graphText(*service->getGraph(), Uuids::Shown), before);
    EXPECT_EQ(staleness(*service), "up to date");
    EXPECT_EQ(service->getNumPendingTransactions(), 0U);

    // And it goes on following its files.
    std::ofstream(moved / "x.reqs") << R"({"elements": [{"id": "R3"}]})";
    utils::MainLoop::processEvents();
    service->updateArtifacts();
    EXPECT_EQ(staleness(*service), "stale");
}

} // namespace

} // namespace alm::test
