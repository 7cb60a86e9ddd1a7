/*
 * Checks where references lead as files come, go, move and change: first from a symbol or an
 * address to a file, and then to an element within it. Tables of changes run on one project, and
 * `updateAndExpect` compares the target, the messages, the pending work and a fresh scan after a
 * change. `ResolvingFilesInTurn` adds the way the process follows the disk, and
 * `ResolvingFilesThere` a folder of the path that is no part of the project's files. The setup has
 * to come before the steps, since a step starts where the last one ended.
 */
#include "JobFixture.h"
#include "common/InChild.h"
#include "common/LogCapture.h"
#include "common/ScopedFlag.h"
#include "foundation/Features.h"
#include "foundation/File.h"
#include "project/FakeHandlerService.h"
#include "project/FreshScan.h"
#include "services/StorageObserver.h"
#include "storage/MockSearchPathService.h"
#include "support/Messages.h"

#include <fstream>
#include <thread>

namespace alm::test {

namespace {

namespace fs = std::filesystem;
using namespace artifact_service;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

/// A change, and where the reference "b" of "top.model" then leads, with the messages shown.
struct Step {
    const char* change;
    std::function<void()> apply;
    // As `targets` names it, so "?" for a reference that is not connected.
    const char* target;
    // The exact keys in their order; an empty list means that nothing may be shown.
    std::vector<std::string> shown;
};

class ResolvingFiles : public JobFixture {
protected:
    ResolvingFiles() = default;
    explicit ResolvingFiles(TestProject::Database database) : JobFixture(database) {}

    /// Updates, and expects of the reference "b" of "top.model" what a fresh scan would give.
    void updateAndExpect(const std::string& target, const std::vector<std::string>& shown,
                         const std::function<void()>& update = {}) {
        // Only the messages of this update count, not those of the setup or an earlier step.
        project.messages.clear();
        // An empty function stands for `project.update`, which also takes in the changes on disk;
        // a caller can pass a narrower update.
        if (update)
            update();
        else
            project.update();
        EXPECT_THAT(targets("top.model", "b"), ElementsAre(target));
        EXPECT_EQ(project.messageKeys(), shown);
        // One update has to be enough: work left for a later one is a failure.
        EXPECT_EQ(pending(), Pending{});
        EXPECT_TRUE(equalsFreshScan(project));
    }
};

TEST_F(ResolvingFiles, ASymbolNeedsExactlyOneFileOfItsNameOnThePath) {
    using Type = UserMessage::Type;
    using Shown = std::pair<Type, resource_core::BaseMsgID>;
    const auto top = project.path("top.model"), pwd = project.path("pwd");
    const auto upper = project.path("Part.model");
    const struct {
        // The first list holds what the lookup finds by way of the path. Each entry of the second
        // gives a FileNotOnPathInPwd error of its own, even beside a good first list.
        MockSearchPathServiceFixture::SymbolPathResult answer;
        std::vector<Shown> shown;
    } cases[] = {
        {{{}, {}}, {{Type::Warning, CannotResolveSymbol(top, u"part")}}},
        {{{u"/a", u"/b"}, {}}, {{Type::Error, FileShadowed(top, u"part", u"/a; /b")}}},
        {{{upper}, {}}, {{Type::Error, FileNoExactMatch(top, u"part", upper)}}},
        {{{u"/far/part.model"}, {}},
         {{Type::Warning, ExternalTraceabilityWarning(u"/far/part.model", top)}}},
        {{{project.path("part.model")}, {u"/a", u"/b"}},
         {{Type::Error, FileNotOnPathInPwd(u"/a", top, u"part", pwd)},
          {Type::Error, FileNotOnPathInPwd(u"/b", top, u"part", pwd)}}},
        {{{project.path("part.model")}, {}}, {}},
    };
    // Both spellings are files of the project, so the third case fails for the letter case alone.
    project.write("Part.model", "{}");
    project.write("part.model", "{}");
    project.write("top.model", R"({"elements": [{"id": "b", "model": "part"}]})");

    for (const auto& [answer, expected] : cases) {
        // Lives for one round and has to be in place before the update, which asks it for "part".
        const MockSearchPathServiceFixture searchPath(pwd, false, {{u"part", answer}});
        project.messages.clear();
        // Nothing on disk changes between the cases, so the test itself asks for a new resolution.
        project.service()->recordTransaction(FileResolution, nilUuid);
        project.update();

        std::vector<Shown> shown;
        for (const auto& message : project.messages)
            shown.emplace_back(message.getType(), message.getId().value());
        EXPECT_EQ(shown, expected);
        // The one case without a message is the one that connects.
        EXPECT_THAT(targets("top.model", "b"),
                    ElementsAre(expected.empty() ? "part.model#diagram" : "?"));
    }
}

TEST_F(ResolvingFiles, RemovingOneOfTwoFilesOfANameResolvesTheSymbol) {
    project.write("alm-project.json", R"({"searchPath": ["a", "b"]})");
    project.write("a/part.model", "{}");
    project.write("b/part.model", "{}");
    project.write("top.model", R"({"elements": [{"id": "b", "model": "part"}]})");
    project.update();
    EXPECT_THAT(project.messageKeys(), ElementsAre("FileShadowed"));

    // The file that the symbol then names has not changed itself. The removal of its namesake must
    // be enough to have the reference resolved again.
    project.remove("a/part.model");
    project.update();
    EXPECT_THAT(targets("top.model", "b"), ElementsAre("b/part.model#diagram"));
}

TEST_F(ResolvingFiles, ASymbolNamesWhatAFreshScanFindsAsFilesOfItsNameComeAndGo) {
    const auto setPath = [&](const std::string& folders) {
        project.write("alm-project.json", R"({"searchPath": [)" + folders + "]}");
    };
    // Each step starts from the files and the path that the last one left, so their order matters.
    // "c/part.model", for example, is there from the start but off the path "a", "b"; it counts
    // only once the third step adds "c", and then stands beside "b/part.model".
    const Step steps[] = {
        {"a second file on the path",
         [&] { project.write("b/part.model", "{}"); },
         "?",
         {"FileShadowed"}},
        {"the first removed", [&] { project.remove("a/part.model"); }, "b/part.model#diagram", {}},
        {"a folder with another put on the path",
         [&] { setPath(R"("a", "b", "c")"); },
         "?",
         {"FileShadowed"}},
        {"the other moved off the path",
         [&] { project.move("c/part.model", "d/part.model"); },
         "b/part.model#diagram",
         {}},
        {"one moved onto the path",
         [&] { project.move("d/part.model", "a/part.model"); },
         "?",
         {"FileShadowed"}},
        {"the folder of one taken off the path",
         [&] { setPath(R"("b", "c")"); },
         "b/part.model#diagram",
         {}},
        {"the last removed", [&] { project.remove("b/part.model"); }, "?", {"CannotResolveSymbol"}},
        {"one in another letter case",
         [&] { project.write("c/Part.model", "{}"); },
         "?",
         {"FileNoExactMatch"}},
        {"one of the name added",
         [&] { project.write("c/part.model", "{}"); },
         "c/part.model#diagram",
         {}},
    };
    setPath(R"("a", "b")");
    project.write("a/part.model", "{}");
    project.write("c/part.model", "{}");
    project.write("top.model", R"({"elements": [{"id": "b", "model": "part"}]})");
    project.update();
    ASSERT_THAT(targets("top.model", "b"), ElementsAre("a/part.model#diagram"));

    for (const auto& [change, apply, target, shown] : steps) {
        SCOPED_TRACE(change);
        apply();
        updateAndExpect(target, shown);
    }
}

TEST_F(ResolvingFiles, OnlyAFileThatALookupMayFindDisconnectsTheReferencesOfItsName) {
    project.write("alm-project.json", R"({"searchPath": ["models"]})");
    project.write("models/brake.model", "{}");
    project.write("top.model", R"({"elements": [{"id": "b", "model": "brake"}]})");
    project.update();

    // The first is off the path, the next are of other names, the last is in a sub-folder.
    for (const char* address :
         {"out/brake.model", "out/brake.txt", "models/brake.reqs", "models/Brake.model",
          "models/brake.model.txt", "models/sub/brake.model"}) {
        SCOPED_TRACE(address);
        // A removal must leave the reference alone just as an addition does.
        for (const bool added : {true, false}) {
            if (added)
                project.write(address, "{}");
            else
                project.remove(address);
            // As an update that is cancelled after taking in the file changes.
            run(FileChange);
            // No resolution has run, so a reference that had been disconnected would still show as
            // "?".
            EXPECT_THAT(targets("top.model", "b"), ElementsAre("models/brake.model#diagram"));
            EXPECT_FALSE(pending().contains(FileResolution));
        }
    }
    project.update();
    EXPECT_TRUE(equalsFreshScan(project));
}

/// Where a folder of the path lies whose files the project's storage does not hold.
enum class Place { Outside, DotFolder, BelowADotFolder };
/// How the process follows the disk: with watches, or without any, as in a forked child, which
/// cannot share its parent's.
enum class Watches { Kept, None };
/// Or the project is closed before each change, and opened again after it.
enum class Mode { Watched, WithoutWatches, Reopened };

std::string nameOf(Place place) {
    // Indexed by the value of the enumerator, so the order must be that of `Place`. The names
    // become parts of test names, where GoogleTest allows no spaces or dashes.
    constexpr const char* names[] = {"Outside", "DotFolder", "BelowADotFolder"};
    return names[static_cast<int>(place)];
}
std::string nameOf(Mode mode) {
    // Keep in the order of `Mode`, like the names above.
    constexpr const char* names[] = {"Watched", "WithoutWatches", "Reopened"};
    return names[static_cast<int>(mode)];
}

/// Steps that change the disk, each followed by an update, as the mode says.
class ResolvingFilesInTurn : public ResolvingFiles {
protected:
    // A project that is closed and opened again needs its data in a file. The other modes keep it
    // open, so memory will do.
    explicit ResolvingFilesInTurn(Mode mode)
        : ResolvingFiles(mode == Mode::Reopened ? TestProject::Database::File
                                                : TestProject::Database::Memory),
          mode_(mode) {}

    /// Each step as `updateAndExpect` does, in this process or in a forked child, which has none
    /// of the watches that the observers made here hold.
    void runSteps(const std::vector<Step>& steps, const std::function<void()>& update = {}) {
        const auto body = [&] {
            for (const auto& [change, apply, target, shown] : steps) {
                SCOPED_TRACE(change);
                // Closed before the change, so that nothing observes it. The update then opens the
                // project again.
                if (mode_ == Mode::Reopened)
                    project.close();
                apply();
                updateAndExpect(target, shown, update);
            }
        };
        if (mode_ != Mode::WithoutWatches)
            return body();
        // The child has its own copy of the test's state, so its failures reach this process only
        // as an exit status. `_exit` ends it at once, without the destructors and exit handlers
        // that are this process's to run.
        const int status = inChild([&] {
            body();
            ::_exit(HasFailure() ? 1 : 0);
        });
        EXPECT_EQ(status, 0) << "A step failed in the child; see its output above.";
    }

    // Where the reference leads while no namesake stands in the way.
    static constexpr auto own = "models/brake.model#diagram";
    const Mode mode_;
};

/// The references to "brake" of a project, with a folder of the path whose files are no project
/// files.
class ResolvingFilesThere : public ResolvingFilesInTurn {
protected:
    // An entry outside is an absolute path, and one in the project is relative to its root, as in
    // "searchPath": [".shared"]. `folder_` is the full path in both cases.
    ResolvingFilesThere(Place place, Mode mode)
        : ResolvingFilesInTurn(mode),
          entry_(place == Place::Outside     ? outside_.root().string() + "/vehicle-library"
                 : place == Place::DotFolder ? ".shared"
                                             : ".hidden/shared"),
          folder_(place == Place::Outside ? fs::path(entry_) : project.root() / entry_) {}

    /// The path of a file in that folder.
    std::string there(const std::string& name) const { return (folder_ / name).string(); }

    /// "models", that folder and these others.
    void putOnPath(const std::vector<std::string>& others = {}) {
        // Writes the whole project file anew. With ".shared" and no others it becomes
        // {"searchPath": ["models", ".shared"]}, which takes effect with the next update.
        std::string folders = R"("models", ")" + entry_ + '"';
        for (const auto& folder : others)
            folders += R"(, ")" + folder + '"';
        project.write("alm-project.json", R"({"searchPath": [)" + folders + "]}");
    }

    /// With one namesake in that folder, which shadows the project's file.
    void refer() {
        putOnPath();
        project.write(there("brake.model"), "{}");
        project.write("models/brake.model", "{}");
        project.write("top.model", R"({"elements": [{"id": "b", "model": "brake"}]})");
        project.update();
        // The two namesakes are both on the path, so the symbol names neither, and the steps begin
        // with a reference that is not connected.
        ASSERT_THAT(project.messageKeys(), ElementsAre("FileShadowed"));
    }

    /// Moves the folder away and puts one that holds a namesake in its place.
    void replaceFolder() const {
        // The new folder is filled before it is moved into place, so its file is never written
        // under the final path. The old one ends up in `staged` and goes with it.
        const TempFolder staged;
        staged.write("new/brake.model", "{}");
        fs::rename(folder_, staged.root() / "old");
        fs::rename(staged.root() / "new", folder_);
    }

    // Declared first, since the initial values of `entry_` and `folder_` use it.
    const TempFolder outside_;
    /// As the search path names it.
    const std::string entry_;
    const fs::path folder_;
};

class FollowingAFolderOfThePath : public ResolvingFilesThere,
                                  public testing::WithParamInterface<std::tuple<Place, Watches>> {
protected:
    // Maps to the two modes that keep the project open. Changes to a closed project have a fixture
    // of their own.
    FollowingAFolderOfThePath()
        : ResolvingFilesThere(std::get<Place>(GetParam()),
                              std::get<Watches>(GetParam()) == Watches::Kept
                                  ? Mode::Watched
                                  : Mode::WithoutWatches) {}
};

INSTANTIATE_TEST_SUITE_P(
    , FollowingAFolderOfThePath,
    testing::Combine(testing::Values(Place::Outside, Place::DotFolder, Place::BelowADotFolder),
                     testing::Values(Watches::Kept, Watches::None)),
    [](const auto& info) {
        // Three places and two ways give six instances, with names such as
        // "DotFolderWithoutWatches".
        return nameOf(std::get<Place>(info.param)) +
               (std::get<Watches>(info.param) == Watches::Kept ? "Watched" : "WithoutWatches");
    });

TEST_P(FollowingAFolderOfThePath, ItsFilesAreFollowedForTheirNamesWhereverItLies) {
    const TempFolder other;
    // With the folder on the path, a namesake directly in it shadows the project's file, and one
    // in its sub-folder does not. When the project's file moves there, the symbol has a single
    // match again, but that is no project file: the reference stays open, with a warning in place
    // of the error.
    const std::vector<Step> steps = {
        {"it removed there", [&] { project.remove(there("brake.model")); }, own, {}},
        {"one added there",
         [&] { project.write(there("brake.model"), "{}"); },
         "?",
         {"FileShadowed"}},
        {"it renamed there",
         [&] { project.move(there("brake.model"), there("gear.model")); },
         own,
         {}},
        {"one renamed to it there",
         [&] { project.move(there("gear.model"), there("brake.model")); },
         "?",
         {"FileShadowed"}},
        {"it removed there", [&] { project.remove(there("brake.model")); }, own, {}},
        {"one added in a sub-folder there",
         [&] { project.write(there("sub/brake.model"), "{}"); },
         own,
         {}},
        {"the project's moved there",
         [&] { project.move("models/brake.model", there("brake.model")); },
         "?",
         {"ExternalTraceabilityWarning"}},
        {"it moved back",
         [&] { project.move(there("brake.model"), "models/brake.model"); },
         own,
         {}},
        {"a folder that holds one put on the path",
         [&] {
             // Written before the path names the folder, so the namesake is found by the change of
             // the path and not by its own arrival.
             other.write("brake.model", "{}");
             putOnPath({other.root().string()});
         },
         "?",
         {"FileShadowed"}},
        {"that folder taken off the path", [&] { putOnPath(); }, own, {}},
        {"the folder replaced by one that holds one",
         [&] { replaceFolder(); },
         "?",
         {"FileShadowed"}},
        {"it removed in the new folder", [&] { project.remove(there("brake.model")); }, own, {}},
    };
    refer();
    runSteps(steps);
}

// A host in C++ may update without processing events first.
TEST_P(FollowingAFolderOfThePath, AnUpdateTakesInWhatCameOrWentThereWithoutProcessingEvents) {
    const std::vector<Step> steps = {
        {"it removed there", [&] { project.remove(there("brake.model")); }, own, {}},
        {"one added there",
         [&] { project.write(there("brake.model"), "{}"); },
         "?",
         {"FileShadowed"}},
    };
    refer();
    // Takes the place of `project.update` in each step, in the child too.
    runSteps(steps, [&] { project.service()->updateArtifacts(); });
}

class FollowingAFolderOfThePathWhileClosed : public ResolvingFilesThere,
                                             public testing::WithParamInterface<Place> {
protected:
    FollowingAFolderOfThePathWhileClosed() : ResolvingFilesThere(GetParam(), Mode::Reopened) {}
};

INSTANTIATE_TEST_SUITE_P(, FollowingAFolderOfThePathWhileClosed,
                         testing::Values(Place::Outside, Place::DotFolder, Place::BelowADotFolder),
                         [](const auto& info) { return nameOf(info.param); });

TEST_P(FollowingAFolderOfThePathWhileClosed, WhatChangedThereIsFoundOnReopening) {
    const std::vector<Step> steps = {
        {"it removed there", [&] { project.remove(there("brake.model")); }, own, {}},
        {"one added there",
         [&] { project.write(there("brake.model"), "{}"); },
         "?",
         {"FileShadowed"}},
        {"it removed there again", [&] { project.remove(there("brake.model")); }, own, {}},
        {"the folder taken off the path, and one added there",
         [&] {
             // Two changes in one closed period. The file must not count, since its folder is off
             // the path by then; the next step brings the folder back without touching the file,
             // and only then does it shadow.
             project.write("alm-project.json", R"({"searchPath": ["models"]})");
             project.write(there("brake.model"), "{}");
         },
         own,
         {}},
        {"the folder that holds one put on the path", [&] { putOnPath(); }, "?", {"FileShadowed"}},
    };
    refer();
    runSteps(steps);
}

class FollowingThePlace : public ResolvingFilesThere, public testing::WithParamInterface<Place> {
protected:
    FollowingThePlace() : ResolvingFilesThere(GetParam(), Mode::Watched) {}
};

INSTANTIATE_TEST_SUITE_P(, FollowingThePlace, testing::Values(Place::Outside, Place::DotFolder),
                         [](const auto& info) { return nameOf(info.param); });

TEST_P(FollowingThePlace, AFileThatComesOrGoesThereAmongThousandsOfOthersIsSeen) {
    const TempFolder other;
    // More than a folder may hold before its records become one.
    const auto writeMany = [&](const std::string& name) {
        // Up to and including the limit, so one file more than it. The prefix differs at each
        // call, so that the files are new ones each time.
        for (std::size_t i = 0; i <= SafeChangeList::folderLimit; ++i)
            project.write(there(name + std::to_string(i) + ".model"), "{}");
    };
    const std::vector<Step> steps = {
        {"it removed there",
         [&] {
             writeMany("a");
             // Comes last, when the folder is already past its limit, so the change that matters
             // must not be lost among the others.
             project.remove(there("brake.model"));
         },
         own,
         {}},
        {"one added there",
         [&] {
             writeMany("b");
             project.write(there("brake.model"), "{}");
         },
         "?",
         {"FileShadowed"}},
        {"it removed there, and thousands in another folder too",
         [&] {
             writeMany("c");
             for (std::size_t i = 0; i <= SafeChangeList::folderLimit; ++i)
                 other.write("d" + std::to_string(i) + ".model", "{}");
             project.remove(there("brake.model"));
         },
         own,
         {}},
    };
    refer();
    // On the path before the steps but still empty, so that the last step can fill a second folder
    // that is already followed.
    putOnPath({other.root().string()});
    project.update();
    runSteps(steps);
}

/// The process's working directory while it lives.
class InFolder {
public:
    explicit InFolder(const fs::path& folder) : before_(fs::current_path()) {
        fs::current_path(folder);
    }
    InFolder(const InFolder&) = delete;
    // Goes back to the first folder, wherever the test has moved since.
    ~InFolder() { fs::current_path(before_); }

private:
    const fs::path before_;
};

class FollowingTheCurrentFolder : public ResolvingFilesInTurn,
                                  public testing::WithParamInterface<Mode> {
protected:
    FollowingTheCurrentFolder() : ResolvingFilesInTurn(GetParam()) {}
};

INSTANTIATE_TEST_SUITE_P(, FollowingTheCurrentFolder,
                         testing::Values(Mode::Watched, Mode::WithoutWatches, Mode::Reopened),
                         [](const auto& info) { return nameOf(info.param); });

// A lookup reads the working directory, wherever it lies, while it is not on the path.
TEST_P(FollowingTheCurrentFolder, ANamesakeThereIsSeenAsItComesAndGoesAndAsTheProcessMoves) {
    const TempFolder work, other;
    other.write("brake.model", "{}");
    const auto moveTo = [](const fs::path& folder) { fs::current_path(folder); };
    // The path leads to "models/brake.model" all the time. It is connected only while the working
    // directory holds no other file of the name: being a project file does not help
    // "out/brake.model", and in "models" the file found is the same one.
    const std::vector<Step> steps = {
        {"one made in the current folder outside the project",
         [&] { work.write("brake.model", "{}"); },
         "?",
         {"FileNotOnPathInPwd"}},
        {"it removed there", [&] { work.remove("brake.model"); }, own, {}},
        {"the process moved to another folder that holds one",
         [&] { moveTo(other.root()); },
         "?",
         {"FileNotOnPathInPwd"}},
        {"the process moved into a folder of the path",
         [&] { moveTo(project.root() / "models"); },
         own,
         {}},
        {"the process moved into a folder of the project off the path that holds one",
         [&] {
             // Written before the move, so the folder holds the file when the process gets there.
             project.write("out/brake.model", "{}");
             moveTo(project.root() / "out");
         },
         "?",
         {"FileNotOnPathInPwd"}},
        {"the process moved into a dot folder of the project that holds one",
         [&] {
             project.write(".hidden/brake.model", "{}");
             moveTo(project.root() / ".hidden");
         },
         "?",
         {"FileNotOnPathInPwd"}},
        {"it removed there", [&] { project.remove(".hidden/brake.model"); }, own, {}},
    };
    // Declared after the folders, so the process has left them before they are removed.
    const InFolder inWork(work.root());
    project.write("alm-project.json", R"({"searchPath": ["models"]})");
    project.write("models/brake.model", "{}");
    project.write("top.model", R"({"elements": [{"id": "b", "model": "brake"}]})");
    project.update();
    ASSERT_THAT(targets("top.model", "b"), ElementsAre(own));
    runSteps(steps);
}

TEST_F(ResolvingFiles, AFileWithoutArtifactGetsOneAndEachBrokenReferenceIsReported) {
    // Nothing observes the files, so only resolution can find one that is written later.
    const ScopedFlag untracked(ArtifactService::GblStartupCfg_TrackFiles, false);
    // The update below is the first use of the service, so the project opens with the flag above
    // in force.
    project.write("t.tests", R"({"elements": [
        {"id": "T1", "traces": [{"file": "x.reqs", "element": "R1"}]},
        {"id": "T2", "traces": [{"file": "x.reqs", "element": "R1"}]}]})");
    project.update();
    // Two references to the same absent file give two warnings, one for each.
    EXPECT_THAT(project.messageKeys(),
                ElementsAre("ExternalTraceabilityWarning", "ExternalTraceabilityWarning"));

    project.write("x.reqs", R"({"elements": [{"id": "R1"}]})");
    project.service()->recordTransaction(FileResolution, nilUuid);
    project.service()->updateArtifacts();
    // The first update has given the file an artifact, but its elements come only with the
    // analysis, which is left to the next update.
    EXPECT_EQ(pending(), (Pending{{Analysis, 1}}));

    project.service()->updateArtifacts();
    EXPECT_THAT(targets("t.tests", "T2"), ElementsAre("x.reqs#R1"));
}

TEST_F(ResolvingFiles, ReferencesBySymbolFollowTheSearchPath) {
    const auto setPath = [&](const std::string& folders) {
        project.write("alm-project.json", R"({"searchPath": [)" + folders + "]}");
        run(SearchPathUpdate);
    };
    // The folder's name has characters with a meaning in regular expressions, and an open bracket
    // without its partner, so it works only if taken literally.
    project.write("c++(/near.model", "{}");
    project.write("c++(/sub/deep.model", "{}");
    project.write("top.model", R"({"elements": [{"id": "a", "model": "deep"},
        {"id": "b", "model": "near", "traces": [{"file": "c++(/near.model"}]}]})");
    setPath(R"("c++(", "c++(/sub")");
    project.update();
    {
        // With the feature off, a changed path asks for no resolution.
        const ScopedFlag off(features::ALMVqddSymbolResolution, false);
        setPath(R"("c++(/sub")");
        EXPECT_FALSE(pending().contains(FileResolution));
    }

    // The project file is the same as in the block above; with the feature on again, it now takes
    // effect.
    run(SearchPathUpdate);
    EXPECT_THAT(targets("top.model", "a"), ElementsAre("c++(/sub/deep.model#diagram"));
    // Only the reference by symbol is disconnected. The trace names the file by its address and
    // does not depend on the path.
    EXPECT_THAT(targets("top.model", "b"), UnorderedElementsAre("c++(/near.model", "?"));
    project.update();

    setPath(R"("c++(", "c++(/sub")");
    run(FileResolution);
    run(ElementResolution);
    EXPECT_THAT(targets("top.model", "b"), Contains("c++(/near.model#diagram"));
}

TEST_F(ResolvingFiles, ASlotOfAnUnknownKindIsNeitherResolvedNorReported) {
    FakeHandlerService fake;
    fake.on["analyze"] = [](ArtifactHandler& handler) {
        // The file exists, so a reference by address would connect. This one keeps an open slot,
        // which `targets` gives as "?".
        handler.getGraph()->addReference(handler.getArtifact(), RelationshipType::Traces,
                                         {ResolutionType{2}, u"x.reqs", u""});
    };
    project.write("x.reqs", "{}");
    project.write("a.fake", "");
    project.update();

    EXPECT_THAT(targets("a.fake", ""), ElementsAre("?"));
    EXPECT_THAT(project.messageKeys(), IsEmpty());
}

TEST_F(ResolvingFiles, TheFlagOfASymbolsCriteriaLeavesItsFileAsItIs) {
    FakeHandlerService fake;
    fake.on["analyze"] = [](ArtifactHandler& handler) {
        // Two references that differ in the flag alone: "part" with "reqs" finds "a/part.reqs" for
        // both.
        for (const bool flag : {true, false}) {
            handler.getGraph()->addReference(
                handler.getArtifact(), RelationshipType::Traces,
                {ResolutionType::Symbol, u"part", u"", {{u"reqs"}, flag}});
        }
    };
    project.write("alm-project.json", R"({"searchPath": ["a"]})");
    project.write("a/part.reqs", "{}");
    project.write("a.fake", "");
    project.update();

    EXPECT_THAT(targets("a.fake", ""), ElementsAre("a/part.reqs", "a/part.reqs"));
    EXPECT_THAT(project.messageKeys(), IsEmpty());
}

class ResolvingElements : public JobFixture {
protected:
    /// Has "t.tests#T1" trace the element "old" of the file, and updates.
    void traceOldIn(const std::string& file) {
        project.write("t.tests", R"({"elements": [{"id": "T1", "traces": [{"file": ")" + file +
                                     R"(", "element": "old"}]}]})");
        project.update();
    }
    /// Expects the reference of "t.tests#T1" to lead where a fresh scan has it, with nothing
    /// pending.
    void expectTraceOfT1(const std::string& target) {
        EXPECT_THAT(targets("t.tests", "T1"), ElementsAre(target));
        EXPECT_EQ(pending(), Pending{});
        EXPECT_TRUE(equalsFreshScan(project));
    }
};

TEST_F(ResolvingElements, AReferenceFollowsARenameForAsLongAsTheFileSaysSo) {
    project.write("t.tests", R"({"elements": [{"id": "T1",
                                 "traces": [{"file": "x.reqs", "element": "old"}]}]})");
    // "t.tests" stays as it is, so each change of the target comes from "x.reqs". In the third
    // version an element has the id itself, and it goes before the one that had it formerly.
    const std::pair<std::string, const char*> versions[] = {
        {R"({"id": "old"})", "x.reqs#old"},
        {R"({"id": "new", "formerIds": ["old"]})", "x.reqs#new"},
        {R"({"id": "new", "formerIds": ["old"]}, {"id": "old"})", "x.reqs#old"},
        {R"({"id": "new", "formerIds": ["old"]})", "x.reqs#new"},
        {R"({"id": "new"})", "?"},
    };
    for (const auto& [elements, target] : versions) {
        project.write("x.reqs", R"({"elements": [)" + elements + "]}");
        project.update();
        EXPECT_THAT(targets("t.tests", "T1"), ElementsAre(target)) << elements;
    }
}

TEST_F(ResolvingElements, AFileWrittenWhileItsFormerIdsAreReadEndsAsAFreshScanOfItsContent) {
    // While the references to it are resolved, another program writes the file, and then puts it
    // back. The reference must end as the content that was put back has it.
    const std::string renamed = R"({"elements": [{"id": "new", "formerIds": ["old"]}]})";
    const std::string plain = R"({"elements": [{"id": "new"}]})";
    const struct {
        // In the file when the graph takes it in, and again at the end; `meanwhile` is there
        // during the resolution. The first case could connect "old" to "new" by a former id that
        // the final content lacks.
        std::string analysed;
        std::string meanwhile;
        const char* target;
    } cases[] = {
        {plain, renamed, "?"},
        {renamed, plain, "x.reqs#new"},
        {renamed, R"({"elements": [{"id": "new", "form)", "x.reqs#new"},
    };
    // Set while a write is due. The listener takes the value out, so it writes once for each case.
    std::optional<std::string> meanwhile;
    const boost::signals2::scoped_connection starting =
        project.service()->onAnyUserNotification([&](const UserMessage& message) {
            if (meanwhile && message.getId() &&
                message.getId()->key == "NotifyElementResolutionStarted" &&
                message.getText().find(u"x.reqs") != std::u16string::npos)
                project.write("x.reqs", *std::exchange(meanwhile, std::nullopt));
        });
    for (const auto& [analysed, written, target] : cases) {
        SCOPED_TRACE(written);
        // Without the trace, the update below has no element of "x.reqs" to resolve. The new trace
        // in `traceOldIn` then starts that at the chosen time.
        project.write("t.tests", R"({"elements": []})");
        project.write("x.reqs", analysed);
        project.update();
        meanwhile = written;
        traceOldIn("x.reqs");
        // Makes sure that the write has happened; without it the case would show nothing.
        ASSERT_FALSE(meanwhile);
        project.write("x.reqs", analysed);
        project.update();

        expectTraceOfT1(target);
    }
}

TEST_F(ResolvingElements, AHandlerThatReadsOnItsOwnWhileTheFileIsWrittenConnectsNothing) {
    // Its redirect reads the file itself. Another program writes a former id into it just before,
    // and puts the file back just after.
    FakeHandlerService fake;
    fake.on["analyze"] = [&](ArtifactHandler& handler) {
        fake.addElement(handler, handler.getArtifact(), u"new");
    };
    bool writing = false;
    // Between this write and the one in `redirect` the file holds the former id, while before and
    // after it holds "plain".
    fake.on["resolve"] = [&](ArtifactHandler&) {
        if (writing)
            project.write("a.fake", "old is new");
    };
    fake.redirect = [&](const FakeHandlerService::Addresses& addresses) {
        const bool renamed = project.read("a.fake") == "old is new";
        if (std::exchange(writing, false))
            project.write("a.fake", "plain");
        return FakeHandlerService::Addresses(addresses.size(), renamed ? u"new" : u"");
    };
    project.write("a.fake", "plain");
    project.update();
    writing = true;
    traceOldIn("a.fake");
    ASSERT_FALSE(writing);
    project.update();

    expectTraceOfT1("?");
}

/// How "x.reqs" gets an element: through a name that no event tells of, through one that an event
/// does, or while nothing observes the files.
enum class UnseenWrite { ThroughANameOutside, ThroughANameInside, Untracked };
// In the order of `UnseenWrite`, whose value is the index.
const char* const unseenWriteNames[] = {"ThroughANameOutside", "ThroughANameInside", "Untracked"};

/// "t.tests#T1" is made to trace an element that "x.reqs" gets at the same time, and then two
/// updates run. Returns what went wrong, if anything.
std::string traceAnElementOfAnUnseenWrite(TestProject& project, UnseenWrite how) {
    const TempFolder outside;
    const auto path = [&](const std::string& address) {
        return fl::filesystem::to_path(project.path(address));
    };
    const auto traceTo = [&](const std::string& element) {
        project.write("t.tests", R"({"elements": [{"id": "T1", "traces": [{"file": "x.reqs", )"
                                 R"("element": ")" +
                                     element + R"("}]}]})");
    };
    project.write("x.reqs", R"({"elements": [{"id": "old"}]})");
    traceTo("old");
    project.update();
    auto written = path("x.reqs");
    if (how != UnseenWrite::Untracked) {
        written =
            how == UnseenWrite::ThroughANameInside ? path("lib/x.reqs") : outside.root() / "x.reqs";
        fs::create_directories(written.parent_path());
        // A second name for the same file: a write through it changes what "x.reqs" holds without
        // a write under that address. Both names have to be on one file system.
        fs::create_hard_link(path("x.reqs"), written);
        project.update();
    }

    // Writes in place, as a new file under this name would end the link. The stream closes at the
    // end of the statement.
    std::ofstream(written) << R"({"elements": [{"id": "old"}, {"id": "new"}]})";
    // The trace asks for "new" before the graph has that element, so the resolution meets an
    // address that it does not know.
    traceTo("new");
    // Where no watch can tell of a write, only a settled stamp vouches for the content.
    project.settle("x.reqs");
    if (how == UnseenWrite::Untracked)
        project.service()->updateArtifacts({project.artifact("t.tests").getUuid()});
    else
        project.update();
    project.update();

    // Collects text in place of using EXPECT, since one caller runs this in a child and has to
    // pass on the outcome itself.
    std::string faults;
    const auto references = project.artifact("t.tests", "T1").getOutgoingRelationships();
    // The count comes first, so that there is a first entry to read.
    if (references.size() != 1 ||
        references[0].getDestinationItem().as<Artifact>() != project.artifact("x.reqs", "new"))
        faults += "\nthe trace is not connected to x.reqs#new";
    if (const auto count = project.service()->getNumPendingTransactions())
        faults += "\nwork pending: " + std::to_string(count);
    if (const auto scan = equalsFreshScan(project); !scan)
        faults += std::string("\n") + scan.message();
    return faults;
}

class ResolvingElementsOfAnUnseenWrite : public testing::TestWithParam<UnseenWrite> {
protected:
    // Declared before `project`, so that the flag is set before the project opens and is put back
    // after it is closed.
    const ScopedFlag tracked{ArtifactService::GblStartupCfg_TrackFiles,
                             GetParam() != UnseenWrite::Untracked};
    TestProject project;
};

INSTANTIATE_TEST_SUITE_P(, ResolvingElementsOfAnUnseenWrite,
                         testing::Values(UnseenWrite::ThroughANameOutside,
                                         UnseenWrite::ThroughANameInside, UnseenWrite::Untracked),
                         [](const auto& info) { return unseenWriteNames[int(info.param)]; });

// Where no event told of the write, what the handler reads of the file is newer than its elements
// in the graph. The file is analysed, and the reference then connected, and no work is left.
TEST_P(ResolvingElementsOfAnUnseenWrite, TheFileIsAnalysedOnceAndTheReferenceThenConnected) {
    EXPECT_EQ(traceAnElementOfAnUnseenWrite(project, GetParam()), "");
}

// Without watches, the write shows in the file's stamp.
TEST(ResolvingElementsWithoutWatches, AWriteThroughANameOutsideIsAnalysedAndConnected) {
    TestProject project{R"({"name": "Test"})", TestProject::Database::Memory};
    // Opens the project here, so that its observers are made in this process and the child has
    // none of their watches.
    project.update();
    const int status = inChild([&] {
        const auto faults =
            traceAnElementOfAnUnseenWrite(project, UnseenWrite::ThroughANameOutside);
        std::cerr << faults;
        ::_exit(faults.empty() ? 0 : 1);
    });
    EXPECT_EQ(status, 0);
}

TEST_F(ResolvingElements, TheFileIsOpenedOnlyForUnknownElementsAndLeftAsItWas) {
    FakeHandlerService fake;
    fake.on["analyze"] = [&](ArtifactHandler& handler) {
        fake.addElement(handler, handler.getArtifact(), u"known");
    };
    // Makes T1 trace the file and then the element, and returns where the second leads. The calls
    // are cleared first, so a check sees those of the last update alone.
    const auto traceTo = [&](const std::string& element) {
        fake.calls.clear();
        project.write("t.tests", R"({"elements": [{"id": "T1", "traces": [{"file": "a.fake"},
                                     {"file": "a.fake", "element": ")" +
                                     element + R"("}]}]})");
        project.update();
        return targets("t.tests", "T1").at(1);
    };
    project.write("a.fake", "");
    // The graph has "known" after the analysis, so the file is not opened.
    EXPECT_EQ(traceTo("known"), "a.fake#known");
    EXPECT_THAT(fake.calls, ElementsAre("analyze a.fake"));

    // Two answers for one address: the first counts and the surplus is ignored.
    fake.resolve = [](const auto&) { return FakeHandlerService::Addresses{u"known", u"surplus"}; };
    EXPECT_EQ(traceTo("alias"), "a.fake#known");
    EXPECT_THAT(fake.calls,
                ElementsAre("load a.fake", "resolve a.fake", "redirect a.fake", "close a.fake"));

    LogCapture log;
    // Fails after `resolve` has answered, so that answer is kept. The file is closed all the same,
    // as `loaded` shows, and the error goes to the log.
    fake.on["redirect"] = [](auto&) { throw std::runtime_error("lost"); };
    EXPECT_EQ(traceTo("other alias"), "a.fake#known");
    EXPECT_THAT(fake.loaded, IsEmpty());
    EXPECT_THAT(
        log.lines(),
        Contains("ERROR An error occurent during element resolution of artifact a.fake: lost"));
    EXPECT_THAT(pending(), IsEmpty());

    // Already open before the update, so the resolution neither loads nor closes it.
    fake.loaded = {u"a.fake"};
    // No answer for an address leaves the reference open.
    fake.resolve = [](const auto&) { return FakeHandlerService::Addresses(); };
    EXPECT_EQ(traceTo("unknown"), "?");
    EXPECT_THAT(fake.calls, ElementsAre("resolve a.fake", "redirect a.fake"));
}

} // namespace

} // namespace alm::test
