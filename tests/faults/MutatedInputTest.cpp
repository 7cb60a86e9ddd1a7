/*
 * Spoils the inputs of a project copied from an example, one kind per test: documents, the project
 * file, service calls, the database and its log. Each round starts again from the intact original,
 * lets the mutator spoil it and runs the project on the result. That must work or fail with an
 * error whose text errorOf() hands back for checking. Four of the five tests take the graph's text
 * before their rounds, as the measure of what must survive or come back. The loops stop at the
 * first failure, so its trace names the round or the mutation that caused it.
 */
#include "Mutator.h"
#include "WatchedDisk.h"
#include "common/GraphText.h"
#include "common/ScopedFlag.h"
#include "foundation/Features.h"
#include "project/FreshScan.h"
#include "project/Task.h"
#include "project/TestProject.h"
#include "support/AddressAndType.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

namespace alm::test {

namespace {

using fl::i18n::to_string;
using nlohmann::json;
using testing::AnyOf;
using testing::HasSubstr;
using testing::IsEmpty;

/// The text of the error that a call gives the user; empty when it works. An exception that was not
/// written for the user passes through and fails the test.
std::string errorOf(const std::function<void()>& call) {
    try {
        call();
        return {};
    } catch (const IUserException& error) {
        return error.what();
    }
}

// Each test gets a new fixture, so the mutator starts again at seed 1 and a failing round fails in
// the same way when its test is run alone.
class MutatedInput : public testing::Test {
protected:
    MutatedInput() {
        project.copyExample();
        project.update();
    }

    // Asks for the tree with the feature on and off. The answer holds the tree as JSON text inside
    // JSON, hence the second parse. The one user error accepted here is a cycle, which a mutated
    // reference can close.
    void renderBothTrees() {
        for (const bool treeViewModel : {true, false}) {
            const ScopedFlag flag(features::ALMTransformToTree2, treeViewModel);
            const auto error = errorOf([&] {
                const json tree = project.service()->serviceCall("transformToTree", json::object());
                EXPECT_TRUE(json::parse(tree.at("result").get<std::string>()).is_array());
            });
            EXPECT_THAT(error, AnyOf(IsEmpty(), HasSubstr("cycle")));
        }
    }

    // Must stay before the project: members are destroyed in reverse order, so the disk is still
    // in place when the project goes.
    WatchedDisk disk;
    TestProject project;
    Mutator mutator{1};
};

TEST_F(MutatedInput, ADocumentIsAnalysedOrFailsAloneWithAnErrorThatNamesIt) {
    const std::string intact = graphText(project.graph());
    const std::string documents[] = {
        "libraries/signals.library",           "models/cruise_control.model",
        "models/throttle_controller.model",    "requirements/throttle.reqs",
        "results/throttle_controller.results", "tests/throttle_controller.tests",
    };
    for (const std::string& address : documents) {
        const std::string original = project.read(address);
        for (int round = 0; round < 40 && !HasFailure(); ++round) {
            const std::string mutated = mutator.mutateJsonText(original);
            SCOPED_TRACE(address + ": " + mutated);
            project.write(address, mutated);
            project.update();

            for (const Artifact& file : project.graph().getAllFileArtifacts()) {
                // Files analysed with success need no check, the mutated one included. A failure
                // at any other address means that the damage has spread.
                if (file.getLastAnalysisStatus() == AnalysisStatusType::SUCCESS)
                    continue;
                EXPECT_EQ(to_string(file.getAddress()), address);
                EXPECT_THAT(to_string(file.getLastAnalysisInfo()), HasSubstr(address));
            }
            // Rounds 0, 4, 8 and so on up to 36 also render, which makes ten renderings of both
            // trees per document.
            if (round % 4 == 0)
                renderBothTrees();
        }
        // Mending must bring back the same graph. This is an ASSERT because the next document
        // would otherwise start from a graph that is already wrong.
        project.write(address, original);
        project.update();
        ASSERT_EQ(graphText(project.graph()), intact) << "after mending " << address;
    }
}

TEST_F(MutatedInput, AProjectFileIsUsedOrRefusedWithAnErrorThatNamesIt) {
    const std::string original = R"({
        "name": "Cruise control", "searchPath": ["models", "libraries"], "derivedFolders": ["out"],
        "classifiers": {"unit": ["Role", "Unit"], "component": ["Role", "Component"]},
        "labels": {"models/mode_logic.model": {"Role": "Unit"},
                   "models/cruise_control.model": {"Role": "Component"}}})";

    for (int round = 0; round < 120 && !HasFailure(); ++round) {
        const std::string mutated = mutator.mutateJsonText(original);
        SCOPED_TRACE(mutated);
        // Every fourth round closes the project, so update() has to open it with the mutated
        // settings. In the rounds between, the file changes without a close before it.
        if (round % 4 == 0)
            project.close();
        project.write("alm-project.json", mutated);

        const auto error = errorOf([&] { project.update(); });

        EXPECT_THAT(error, AnyOf(IsEmpty(), HasSubstr("alm-project.json")));
    }
    // An open project keeps its last good settings, and tells the user instead of throwing.
    for (const UserMessage& message : project.messages) {
        if (message.getType() == UserMessage::Type::Error) {
            EXPECT_THAT(to_string(message.getText()), HasSubstr("alm-project.json"));
        }
    }
    // The same project object must recover from all the rounds before, without being closed first.
    project.write("alm-project.json", original);
    project.update();
    EXPECT_TRUE(equalsFreshScan(project));
}

TEST_F(MutatedInput, AServiceCallIsAnsweredOrRefusedAndChangesNothing) {
    const std::string before = graphText(project.graph(), Uuids::Shown);
    const Artifact model = project.artifact("models/mode_logic.model");
    const Artifact diagram = project.artifact("models/mode_logic.model", "diagram");
    const std::pair<std::string, json> calls[] = {
        {"getArtifactByUuid", {{"uuid", uuidToString(diagram.getUuid())}}},
        {"openArtifactByUuid", {{"uuid", uuidToString(model.getUuid())}}},
        {"getTransactions", {{"type", "ANALYSIS"}}},
        {"saveArtifacts", {{"addresses", {AddressAndType(model), AddressAndType(diagram)}}}},
        {"updateArtifacts", json::object()},
    };

    for (int round = 0; round < 1000 && !HasFailure(); ++round) {
        const auto& [validName, validArguments] = calls[mutator.below(std::size(calls))];
        // below(20) is zero once in twenty draws, so about 50 of the 1000 calls carry a spoiled
        // name and the others get past the lookup to the arguments.
        const std::string name = mutator.below(20) ? validName : mutator.mutateBytes(validName);
        // Whole values are changed, not bytes, so the texts stay valid UTF-8 and dump() below can
        // write them.
        const json arguments = mutator.mutateValues(validArguments);
        SCOPED_TRACE(name + ' ' + arguments.dump());
        try {
            // A user error is a proper refusal, so the text that errorOf() returns is dropped. The
            // handlers below take what it lets through. The JSON one must come first, since
            // json::exception is itself a std::exception.
            errorOf([&] { EXPECT_NE(project.service()->serviceCall(name, arguments).dump(), ""); });
        } catch (const json::exception& error) {
            EXPECT_THAT(error.what(), AnyOf(HasSubstr("type must be"), HasSubstr("not found"),
                                            HasSubstr("cannot use")));
        } catch (const std::exception& error) {
            EXPECT_STREQ(error.what(), "invalid uuid string");
        }
    }
    // Compared with the uuids shown, so an artifact that was replaced by an equal one would count
    // as a change too.
    EXPECT_EQ(graphText(project.graph(), Uuids::Shown), before);
}

TEST_F(MutatedInput, ADatabaseIsReadAsItWasWrittenOrRefusedAndLeftAlone) {
    const std::string address = ".alm/artifacts.vxr";
    // Evidence is put in because it cannot be had again by scanning the files: a database that was
    // silently rebuilt would differ from the intact text.
    project.service()->addTaskEvidence(
        Task{"a", {"models/mode_logic.model"}, {"out/throttle_controller.c"}}.builder());
    const std::string intact = graphText(project.graph(), Uuids::Shown);
    // Closed before the file is read, so that the bytes are those of a database at rest.
    project.close();
    const std::string original = project.read(address);

    for (int round = 0; round < 300 && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // The header is tiny, and random places would rarely hit it.
        const std::size_t reach = round % 4 ? original.size() : 128;
        // Only the front part is mutated, then the rest is put back behind it. When the mutation
        // drops or repeats bytes, the rest moves: 16 bytes dropped from the first 128 shift every
        // later page by 16.
        const auto mutated =
            mutator.mutateBytes(original.substr(0, reach)) + original.substr(reach);
        project.write(address, mutated);

        // The project is closed here, so asking for the graph opens the mutated file. If that
        // works, the graph must be the intact one. The write that follows may still find damage
        // that reading did not touch, and its error is held to the same rules.
        const auto error = errorOf([&] {
            EXPECT_EQ(graphText(project.graph(), Uuids::Shown), intact);
            project.service()->addTaskEvidence(Task{"b", {"models/mode_logic.model"}}.builder());
        });
        project.close();

        if (!error.empty()) {
            // Compared with == inside EXPECT_TRUE, so that a failure does not print two binary
            // files.
            EXPECT_THAT(error, HasSubstr(address));
            EXPECT_TRUE(project.read(address) == mutated) << "the refused file was changed";
        }
    }
}

// A damaged log reads as a shorter one, just as after a power cut.
TEST_F(MutatedInput, ALogLeftByACrashGivesAnEarlierGraphThatCatchesUp) {
    const std::string address = ".alm/artifacts.vxr";
    const std::string database = project.read(address);
    // The constructor left the project open, so the log still lies beside the database. The two
    // are read as a pair and put back as a pair in each round, since a log fits only its own
    // database.
    const std::string log = project.read(address + "-wal");
    const std::string intact = graphText(project.graph());

    for (int round = 0; round < 40 && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Must come before the two writes, or the open project would still be working on the files
        // that are being replaced.
        project.close();
        project.write(address, database);
        project.write(address + "-wal", mutator.mutateBytes(log));

        // Whatever commits the damaged log has lost, the documents are still there, and the update
        // has to make up the difference from them.
        project.update();

        EXPECT_EQ(graphText(project.graph()), intact);
    }
}

} // namespace

} // namespace alm::test
