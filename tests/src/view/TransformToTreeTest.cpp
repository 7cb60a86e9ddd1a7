/*
 * Builds the project tree with two builders, a tree view and a bucket tree, and compares the
 * results with written outlines and with each other. A tree is a flat JSON list in which a node
 * names its parent by id; the helpers choose the builder by a feature flag, parse the text and
 * turn it into an indented outline. Files have to be written and the project updated before a tree
 * can show their content. A closed project is opened again by the next request for its service,
 * which lets some tests compare a live graph with a loaded one.
 */
#include "view/TransformToTree.h"

#include "TreeOutline.h"
#include "common/ScopedFlag.h"
#include "common/SmallStack.h"
#include "common/ThrowsId.h"
#include "foundation/Features.h"
#include "foundation/MainLoop.h"
#include "foundation/Text.h"
#include "project/FakeHandlerService.h"
#include "project/FreshScan.h"
#include "project/TestProject.h"
#include "support/Messages.h"
#include "view/ArchitectureQueries.h"
#include "view/model/TreeViewModel.h"
#include "view/perspective/ArchitectureElement.h"
#include "view/perspective/Project.h"

namespace alm::test {

namespace {

using nlohmann::json;

// Names the builder by the state of the feature flag: TreeView runs with ALMTransformToTree2 on,
// Buckets with it off.
enum Builder { TreeView, Buckets };

// The flag is set only until this function returns, so the tree is built here and handed back as
// finished text.
std::string treeText(TestProject& project, Builder builder) {
    const ScopedFlag flag(features::ALMTransformToTree2, builder == TreeView);
    return TransformToTree(project.service())();
}

json tree(TestProject& project, Builder builder) {
    const auto text = treeText(project, builder);
    auto parsed = json::parse(text);
    // The JSON library keeps object keys sorted and dumps without spaces, so a text that was
    // spaced or ordered differently would not survive parsing and dumping unchanged.
    EXPECT_EQ(text, parsed.dump()) << "The text must be compact, with sorted keys.";
    return parsed;
}

// Leaves out buckets without content, so the outlines expected below need not list them. An
// outline starts with a line break, which is why the expected raw strings do too, and an empty
// outline is a single line break.
std::string shortOutline(TestProject& project, Builder builder) {
    return outline(tree(project, builder), EmptyBuckets::Hidden);
}

/// Writes one model for each name, which refers to the models that are listed for it.
void writeModels(TestProject& project,
                 const std::map<std::string, std::vector<std::string>>& models) {
    for (const auto& [name, references] : models) {
        auto elements = json::array();
        // The reference serves both as the element's id and as the model it points to, so a name
        // listed twice for one model would give two elements the same id.
        for (const auto& reference : references)
            elements.push_back({{"id", reference}, {"model", reference}});
        project.write(name + ".model", json{{"elements", elements}}.dump());
    }
    // The update comes after all the writes, so references may point forward, back or in a circle.
    project.update();
}

class ExampleTree : public testing::Test {
protected:
    ExampleTree() {
        project.copyExample();
        project.update();
    }

    TestProject project;
};

TEST_F(ExampleTree, ByTheTreeView) {
    // This outline shows empty buckets too, such as Test Results below Speed estimator. Units
    // follow the order of the component's file, and signals.library appears under two units with
    // just the block that the unit uses: Low-pass filter for Speed estimator, Rate limiter for
    // Throttle controller.
    EXPECT_EQ(outline(tree(project, TreeView)), R"(
Cruise control <component>
  Speed estimator <unit>
    Implemented Requirements
      speed.reqs <vq_req_file>
        Estimate the speed from all four wheels <vq_req>
        Suppress sensor noise above 5 Hz <vq_req>
    Design
      signals.library <vq_library_file>
        Low-pass filter <vq_block>
      speed_estimator.model <vq_model_file>
        Speed estimator <vq_block_diagram>
    Tests
      speed_estimator.tests <vq_test_file>
        One wheel slips <vq_test_case>
      Test Results
    Subset Tests
  Mode logic <unit>
    Implemented Requirements
      mode.reqs <vq_req_file>
        Disengage when the driver brakes <vq_req>
        Engage only above 30 km/h <vq_req>
    Design
      mode_logic.model <vq_model_file>
        Mode logic <vq_block_diagram>
    Tests
      mode_logic.tests <vq_test_file>
        Driver brakes <vq_test_case>
        Set pressed at 25 km/h <vq_test_case>
      Test Results
        mode_logic.results <vq_result_file>
          Driver brakes: passed <vq_test_case_result>
          Set pressed at 25 km/h: passed <vq_test_case_result>
          Mode logic test report <vq_test_report_result>
    Subset Tests
  Throttle controller <unit>
    Implemented Requirements
      throttle.reqs <vq_req_file>
        Open the throttle by at most 20 % a second <vq_req>
        Settle within 2 km/h of the set speed <vq_req>
    Design
      signals.library <vq_library_file>
        Rate limiter <vq_block>
      throttle_controller.model <vq_model_file>
        Throttle controller <vq_block_diagram>
    Tests
      throttle_controller.tests <vq_test_file>
        Hill climb <vq_test_case>
      Test Results
        throttle_controller.results <vq_result_file>
          Hill climb: passed <vq_test_case_result>
    Subset Tests
      throttle_controller.tests <vq_test_file>
        Step into the limiter <vq_test_case>
      Test Results
        throttle_controller.results <vq_result_file>
          Step into the limiter: passed <vq_test_case_result>
Untraced
  system.reqs <vq_req_file>
    Keep a safe distance to the car ahead <vq_req>
)");
}

TEST_F(ExampleTree, ByBuckets) {
    // Here the units are sorted by label, not in file order. Subset tests have no bucket of their
    // own, so Step into the limiter joins Hill climb under Test Cases. Hold the set speed and
    // Highway drive show up as untraced, whereas the tree view leaves them out.
    EXPECT_EQ(outline(tree(project, Buckets)), R"(
Cruise control <component>
  Mode logic <unit>
    Functional Requirements
      mode.reqs <vq_req_file>
        Disengage when the driver brakes <vq_req>
        Engage only above 30 km/h <vq_req>
    Design
      mode_logic.model <vq_model_file>
        Mode logic <vq_block_diagram>
    Test Cases
      mode_logic.tests <vq_test_file>
        Driver brakes <vq_test_case>
        Set pressed at 25 km/h <vq_test_case>
    Test Results
      mode_logic.results <vq_result_file>
        Driver brakes: passed <vq_test_case_result>
        Set pressed at 25 km/h: passed <vq_test_case_result>
        Mode logic test report <vq_test_report_result>
  Speed estimator <unit>
    Functional Requirements
      speed.reqs <vq_req_file>
        Estimate the speed from all four wheels <vq_req>
        Suppress sensor noise above 5 Hz <vq_req>
    Design
      signals.library <vq_library_file>
        Low-pass filter <vq_block>
      speed_estimator.model <vq_model_file>
        Speed estimator <vq_block_diagram>
    Test Cases
      speed_estimator.tests <vq_test_file>
        One wheel slips <vq_test_case>
    Test Results
  Throttle controller <unit>
    Functional Requirements
      throttle.reqs <vq_req_file>
        Open the throttle by at most 20 % a second <vq_req>
        Settle within 2 km/h of the set speed <vq_req>
    Design
      signals.library <vq_library_file>
        Rate limiter <vq_block>
      throttle_controller.model <vq_model_file>
        Throttle controller <vq_block_diagram>
    Test Cases
      throttle_controller.tests <vq_test_file>
        Hill climb <vq_test_case>
        Step into the limiter <vq_test_case>
    Test Results
      throttle_controller.results <vq_result_file>
        Hill climb: passed <vq_test_case_result>
        Step into the limiter: passed <vq_test_case_result>
Untraced
  Functional Requirements
    system.reqs <vq_req_file>
      Hold the set speed <vq_req>
      Keep a safe distance to the car ahead <vq_req>
  Test Cases
    cruise_control.tests <vq_test_file>
      Highway drive <vq_test_case>
  Test Results
)");
}

// Each element of a file is made anew when it comes back, and a file may be reopened, yet a fresh
// scan of the same files must print the same tree.
TEST_F(ExampleTree, AComponentListsItsPartsAsItsFileDoesWhateverCameBefore) {
    const std::string address = "models/cruise_control.model";
    const auto original = json::parse(project.read(address));
    // Finds the example's one component, follows the links to its children and collects their
    // labels in tree order. A call also reopens the project if it is closed, which the second
    // check in the loop relies on.
    const auto partsOfTheComponent = [&] {
        const auto nodes = tree(project, TreeView);
        const auto children = linkTree(nodes);
        std::vector<std::string> parts;
        for (std::size_t node = 0; node < nodes.size(); ++node) {
            if (nodes[node].value("Type", "") != "component")
                continue;
            for (const auto child : children[node])
                parts.push_back(nodes[child].at("Label"));
        }
        return parts;
    };
    // By the ids of the component's elements, in the order of the file.
    const struct {
        std::vector<std::string> elements;
        std::vector<std::string> parts;
    } steps[] = {
        {{"speed", "throttle"}, {"Speed estimator", "Throttle controller"}},
        {{"speed", "mode", "throttle"}, {"Speed estimator", "Mode logic", "Throttle controller"}},
        {{"throttle", "speed", "mode"}, {"Throttle controller", "Speed estimator", "Mode logic"}},
        {{"mode", "throttle"}, {"Mode logic", "Throttle controller"}},
        {{"speed", "mode", "throttle"}, {"Speed estimator", "Mode logic", "Throttle controller"}},
    };

    EXPECT_THAT(partsOfTheComponent(), testing::ElementsAreArray(steps[1].parts));
    for (const auto& step : steps) {
        // Each step edits the original content, not that of the step before, so an element that
        // was dropped can come back: mode is missing in the first step, returns in the middle in
        // the second and moves to the end in the third.
        auto content = original;
        content["elements"] = json::array();
        for (const auto& id : step.elements) {
            // The result is used without a check, so a step may name only ids that the original
            // file has.
            content["elements"].push_back(*std::ranges::find_if(
                original["elements"], [&](const json& element) { return element["id"] == id; }));
        }
        project.write(address, content.dump());
        project.update();
        SCOPED_TRACE(content.dump());

        EXPECT_THAT(partsOfTheComponent(), testing::ElementsAreArray(step.parts));
        EXPECT_TRUE(equalsFreshScan(project));
        // The next tree comes from a graph that is loaded anew, so the order must have been stored
        // and not just kept in memory.
        project.close();
        EXPECT_THAT(partsOfTheComponent(), testing::ElementsAreArray(step.parts));
    }
}

TEST_F(ExampleTree, EveryIdNamesItsArtifact) {
    for (const auto builder : {TreeView, Buckets}) {
        for (const auto& node : tree(project, builder)) {
            const std::string type = node.at("Type");
            // These nodes stand for no artifact, so their ids are not uuids to look up.
            if (type == "prjRoot" || type == "bucket")
                continue;
            const auto uuid = uuidFromString(node.at("Id").get<std::string>());
            const auto artifact = project.graph().getModel().findElement(uuid).as<Artifact>();
            // Ends the test at an unknown uuid, since the label and type below are read from the
            // artifact.
            ASSERT_TRUE(artifact) << node;
            EXPECT_EQ(node.at("Label"), fl::i18n::to_string(artifact.getLabel()));
            // A unit or component node carries its role as the type instead of the type of its
            // artifact. For these the bucket tree has an IsFile key and the tree view has none;
            // for the other nodes the key must agree with the artifact.
            if (type == artifact.getType())
                EXPECT_EQ(node.at("IsFile"), artifact.getIsFile()) << node;
            else
                EXPECT_EQ(node.contains("IsFile"), builder == Buckets) << node;
        }
    }
}

TEST_F(ExampleTree, TheHostsInterruptCancelsEitherBuilder) {
    for (const auto builder : {TreeView, Buckets}) {
        const auto whole = outline(tree(project, builder));
        // The interrupt stays on until it is cleared, so it must be off again before the next tree
        // is built, which then has to be as complete as the one before.
        utils::MainLoop::setInterrupted(true);
        EXPECT_THROW(treeText(project, builder), Exception<artifact_service::TreeCanceled>);
        utils::MainLoop::setInterrupted(false);
        EXPECT_EQ(outline(tree(project, builder)), whole);
    }
}

TEST_F(ExampleTree, IsTheSameOnSeveralThreads) {
    using namespace artifactservice::view;
    // Goes past TransformToTree to choose the launch policy. The outlines are compared instead of
    // the texts, because the tree view makes new ids at each call.
    const auto model = TreeViewModel::create(project.service()->getGraph());
    model->setRootNode(nullptr, std::make_unique<ap::Project>());

    const auto parallel = json::parse(model->transformToTree(std::launch::async));

    EXPECT_EQ(outline(parallel), outline(tree(project, TreeView)));
}

// One case of the parameterised test below: the files to write, the settings to open the project
// with and the outlines of both builders. Designated initialisers may leave out the fields with a
// default, but those given must keep the order of declaration.
struct SmallProject {
    const char* name;
    const char* settings = "{}";
    std::map<std::string, std::string> files;
    // A flag to switch off for this case, or null to leave the features as they are.
    std::atomic<bool>* featureOff = nullptr;
    /// Without their empty buckets. The first is null for a feature that only the buckets read.
    const char* treeView;
    const char* buckets;
};

// Top uses unit and part, and part uses deep, which makes three levels. Two cases share these
// files and their settings, so their bucket outlines differ by the feature flag alone.
const std::map<std::string, std::string> modelsThreeDeep = {
    {"top.model", R"({"elements": [{"id": "1", "model": "unit"}, {"id": "2", "model": "part"}]})"},
    {"part.model", R"({"elements": [{"id": "1", "model": "deep"}]})"},
    {"unit.model", "{}"},
    {"deep.model", "{}"}};

// Gives two of the four models the role that the classifier reads as a unit; part and deep stay
// unclassified.
constexpr auto topAndUnitAreUnits = R"({
    "classifiers": {"unit": ["Role", "Unit"]},
    "labels": {"top.model": {"Role": "Unit"}, "unit.model": {"Role": "Unit"}}})";

// In the first case zone refers to unit twice but lists it once, while top shows unit again as its
// own part. In the second, part.model and deep.model have no role and so join the design of top,
// but unit keeps its own node; without multi-model units those two vanish from the buckets. In the
// last, Same, same and SAME are equal without case, so their ids 6, 5 and 7 decide, which gives
// same, Same, SAME.
const SmallProject smallProjects[] = {
    {.name = "AUnitUnderTwoComponents",
     .files = {{"top.model",
                R"({"elements": [{"id": "1", "model": "unit"}, {"id": "2", "model": "zone"}]})"},
               {"zone.model",
                R"({"elements": [{"id": "1", "model": "unit"}, {"id": "2", "model": "unit"}]})"},
               {"unit.model", "{}"},
               {"alone.model", "{}"}},
     .treeView = R"(
alone <unit>
  Design
    alone.model <vq_model_file>
      alone <vq_block_diagram>
top <component>
  unit <unit>
    Design
      unit.model <vq_model_file>
        unit <vq_block_diagram>
  zone <component>
    unit <unit>
      Design
        unit.model <vq_model_file>
          unit <vq_block_diagram>
)",
     .buckets = R"(
top <component>
  zone <component>
    unit <unit>
      Design
        unit.model <vq_model_file>
          unit <vq_block_diagram>
  unit <unit>
    Design
      unit.model <vq_model_file>
        unit <vq_block_diagram>
alone <unit>
  Design
    alone.model <vq_model_file>
      alone <vq_block_diagram>
)"},

    {.name = "ClassifiedUnitsOwnTheirUnclassifiedModels",
     .settings = topAndUnitAreUnits,
     .files = modelsThreeDeep,
     .treeView = R"(
top <unit>
  unit <unit>
    Design
      unit.model <vq_model_file>
        unit <vq_block_diagram>
  Design
    deep.model <vq_model_file>
      deep <vq_block_diagram>
    part.model <vq_model_file>
      part <vq_block_diagram>
    top.model <vq_model_file>
      top <vq_block_diagram>
)",
     .buckets = R"(
top <unit>
  Design
    deep.model <vq_model_file>
      deep <vq_block_diagram>
    part.model <vq_model_file>
      part <vq_block_diagram>
    top.model <vq_model_file>
      top <vq_block_diagram>
  unit <unit>
    Design
      unit.model <vq_model_file>
        unit <vq_block_diagram>
)"},

    {.name = "WithoutMultiModelUnitsADesignBucketHasOneModel",
     .settings = topAndUnitAreUnits,
     .files = modelsThreeDeep,
     .featureOff = &features::ALMMultiModelUnit,
     .treeView = nullptr,
     .buckets = R"(
top <unit>
  Design
    top.model <vq_model_file>
      top <vq_block_diagram>
  unit <unit>
    Design
      unit.model <vq_model_file>
        unit <vq_block_diagram>
)"},

    {.name = "WithoutComponentsUnitsAreSideBySideInTheBuckets",
     .files = {{"Top.model", R"({"elements": [{"id": "1", "model": "part"}]})"},
               {"part.model", "{}"}},
     .featureOff = &features::ALMComponents,
     .treeView = R"(
Top <unit>
  part <unit>
    Design
      part.model <vq_model_file>
        part <vq_block_diagram>
  Design
    Top.model <vq_model_file>
      Top <vq_block_diagram>
)",
     .buckets = R"(
part <unit>
  Design
    part.model <vq_model_file>
      part <vq_block_diagram>
Top <unit>
  Design
    Top.model <vq_model_file>
      Top <vq_block_diagram>
)"},

    {.name = "ATestOfABlockIsASubsetTestUnlessItAlsoTestsTheUnit",
     .files = {{"u.model", R"({"elements": [{"id": "a"}, {"id": "b"}]})"},
               {"u.tests", R"({"elements": [
                   {"id": "whole", "label": "whole", "traces": [
                     {"file": "u.model", "element": "diagram"}, {"file": "u.model", "element": "a"}]},
                   {"id": "part", "label": "part", "traces": [
                     {"file": "u.model", "element": "a"}, {"file": "u.model", "element": "b"}]}]})"},
               {"u.results", R"({"elements": [
                   {"id": "ran", "label": "ran", "traces": [{"file": "u.tests", "element": "part"}]},
                   {"id": "stray", "label": "stray"},
                   {"id": "report", "label": "report", "report": true}]})"}},
     .treeView = R"(
u <unit>
  Design
    u.model <vq_model_file>
      u <vq_block_diagram>
  Tests
    u.tests <vq_test_file>
      whole <vq_test_case>
  Subset Tests
    u.tests <vq_test_file>
      part <vq_test_case>
    Test Results
      u.results <vq_result_file>
        ran <vq_test_case_result>
Untraced
  u.results <vq_result_file>
    stray <vq_test_case_result>
)",
     .buckets = R"(
u <unit>
  Design
    u.model <vq_model_file>
      u <vq_block_diagram>
  Test Cases
    u.tests <vq_test_file>
      part <vq_test_case>
      whole <vq_test_case>
  Test Results
    u.results <vq_result_file>
      ran <vq_test_case_result>
Untraced
  Test Results
    u.results <vq_result_file>
      stray <vq_test_case_result>
      report <vq_test_report_result>
)"},

    {.name = "ALibraryBlockThatIsUsedTwiceIsListedOnce",
     .files = {{"u.model", R"({"elements": [{"id": "1", "library": "l", "block": "b"},
                                            {"id": "2", "library": "l", "block": "b"},
                                            {"id": "3", "library": "missing", "block": "b"}]})"},
               {"l.library", R"({"elements": [{"id": "b", "label": "block"}, {"id": "unused"}]})"}},
     .treeView = R"(
u <unit>
  Design
    l.library <vq_library_file>
      block <vq_block>
    u.model <vq_model_file>
      u <vq_block_diagram>
)",
     .buckets = R"(
u <unit>
  Design
    l.library <vq_library_file>
      block <vq_block>
    u.model <vq_model_file>
      u <vq_block_diagram>
)"},

    {.name = "LabelsSortWithoutCaseAndTiesGoByAddress",
     .files = {{"b/r.reqs", R"({"elements": [
                   {"id": "1", "label": "Übel"}, {"id": "2", "label": "über"},
                   {"id": "3", "label": "Üppig", "elements": [{"id": "4", "label": "速度"}]},
                   {"id": "6", "label": "Same"}, {"id": "5", "label": "same"},
                   {"id": "7", "label": "SAME"}, {"id": "unlabelled"}]})"},
               {"a/r.reqs", R"({"elements": [{"id": "1", "label": "in a"}]})"}},
     .treeView = R"(
Untraced
  r.reqs <vq_req_file>
    in a <vq_req>
  r.reqs <vq_req_file>
    unlabelled <vq_req>
    same <vq_req>
    Same <vq_req>
    SAME <vq_req>
    Übel <vq_req>
    über <vq_req>
    Üppig <vq_req>
    速度 <vq_req>
)",
     .buckets = R"(
Untraced
  Functional Requirements
    r.reqs <vq_req_file>
      in a <vq_req>
    r.reqs <vq_req_file>
      unlabelled <vq_req>
      same <vq_req>
      Same <vq_req>
      SAME <vq_req>
      Übel <vq_req>
      über <vq_req>
      Üppig <vq_req>
      速度 <vq_req>
)"},
};

// GoogleTest finds this through the argument's namespace; without it a case would be printed as
// raw bytes.
void PrintTo(const SmallProject& project, std::ostream* out) {
    *out << project.name;
}

class SmallTree : public testing::TestWithParam<SmallProject> {};

TEST_P(SmallTree, HasItsOutline) {
    const auto& expected = GetParam();
    // Declared before the project, so that the project opens with the feature already off and is
    // gone before the flag is restored. Without a flag in the case the optional stays empty and
    // nothing is switched.
    std::optional<ScopedFlag> feature;
    if (expected.featureOff)
        feature.emplace(*expected.featureOff, false);
    TestProject project(expected.settings);
    for (const auto& [address, content] : expected.files)
        project.write(address, content);
    project.update();

    // A null outline marks a case for the buckets alone, and comparing it with a string would read
    // through the null pointer.
    if (expected.treeView) {
        EXPECT_EQ(shortOutline(project, TreeView), expected.treeView);
    }
    EXPECT_EQ(shortOutline(project, Buckets), expected.buckets);
}

INSTANTIATE_TEST_SUITE_P(, SmallTree, testing::ValuesIn(smallProjects));

/// The text of the tree with each "_Id", and each "Parent", as the position of that node: the
/// tree view makes its ids anew at every call, and the bucket tree numbers its nodes.
std::string withPositionsForIds(json nodes) {
    // The map is complete before a node is rewritten, because the second loop replaces the ids
    // that it is built from. The first node becomes 0, and its children then name 0 as their
    // parent.
    std::map<json, std::size_t> positions;
    for (std::size_t position = 0; position < nodes.size(); ++position)
        positions.emplace(nodes[position].at("_Id"), position);
    for (auto& node : nodes) {
        node["_Id"] = positions.at(node["_Id"]);
        // The root has no parent and keeps its null, which the map does not contain.
        if (!node.at("Parent").is_null())
            node["Parent"] = positions.at(node["Parent"]);
    }
    return nodes.dump();
}

// Every unit uses blocks of one library, and so the links that lead to a block come from all over
// the project. Some are older than the block, so a graph loaded from the database lists them in an
// order of its own.
TEST(Tree, OfUnitsThatShareALibraryIsTheSameOnceTheProjectIsReopened) {
    TestProject project;
    // Writes a model that uses the given blocks of the library signals, and a test file whose one
    // test traces to the model's own diagram. That makes it a test of the whole unit, so the tree
    // view puts it under Tests, unlike a test that reaches only a block.
    const auto unit = [&](const std::string& name, const std::vector<std::string>& blocks) {
        auto elements = json::array();
        for (const auto& block : blocks)
            elements.push_back({{"id", block}, {"library", "signals"}, {"block", block}});
        project.write(name + ".model", json{{"label", name}, {"elements", elements}}.dump());
        project.write(name + ".tests", json::parse(R"({"elements": [{"id": "T1", "label": "Own",
            "traces": [{"file": ")" + name + R"(.model", "element": "diagram"}]}]})")
                                           .dump());
    };
    unit("beta", {"lowpass", "ramp"});
    unit("alpha", {"lowpass"});
    // At this scan no library exists yet, so beta and alpha refer to blocks that are still to
    // come.
    project.update();
    project.write("signals.library", R"({"elements": [
        {"id": "lowpass", "label": "Low-pass filter",
         "traces": [{"file": "signals.reqs", "element": "S1"}]},
        {"id": "ramp", "label": "Rate limiter"}]})");
    project.write("signals.reqs", R"({"elements": [{"id": "S1", "label": "Filter noise"}]})");
    project.write("signals.tests", R"({"elements": [{"id": "T1", "label": "Filter a step",
        "traces": [{"file": "signals.library", "element": "lowpass"}]}]})");
    project.write("signals.results", R"({"elements": [{"id": "X1", "label": "Passed",
        "traces": [{"file": "signals.tests", "element": "T1"}]}]})");
    project.update();
    // Gamma comes after the library, so references to ramp from before and after its creation
    // exist side by side.
    unit("gamma", {"ramp"});
    project.update();

    const auto treeView = withPositionsForIds(tree(project, TreeView));
    const auto buckets = treeText(project, Buckets);
    project.close();

    EXPECT_EQ(withPositionsForIds(tree(project, TreeView)), treeView);
    EXPECT_EQ(treeText(project, Buckets), buckets);
    // Content reaches a unit through the blocks it uses: alpha and beta use lowpass, so they show
    // its requirement, its test and the result of that test, while gamma uses only ramp and shows
    // none of them. The shared test checks a block and not a unit, which puts it under Subset
    // Tests.
    EXPECT_EQ(shortOutline(project, TreeView), R"(
alpha <unit>
  Implemented Requirements
    signals.reqs <vq_req_file>
      Filter noise <vq_req>
  Design
    signals.library <vq_library_file>
      Low-pass filter <vq_block>
    alpha.model <vq_model_file>
      alpha <vq_block_diagram>
  Tests
    alpha.tests <vq_test_file>
      Own <vq_test_case>
  Subset Tests
    signals.tests <vq_test_file>
      Filter a step <vq_test_case>
    Test Results
      signals.results <vq_result_file>
        Passed <vq_test_case_result>
beta <unit>
  Implemented Requirements
    signals.reqs <vq_req_file>
      Filter noise <vq_req>
  Design
    signals.library <vq_library_file>
      Low-pass filter <vq_block>
      Rate limiter <vq_block>
    beta.model <vq_model_file>
      beta <vq_block_diagram>
  Tests
    beta.tests <vq_test_file>
      Own <vq_test_case>
  Subset Tests
    signals.tests <vq_test_file>
      Filter a step <vq_test_case>
    Test Results
      signals.results <vq_result_file>
        Passed <vq_test_case_result>
gamma <unit>
  Design
    signals.library <vq_library_file>
      Rate limiter <vq_block>
    gamma.model <vq_model_file>
      gamma <vq_block_diagram>
  Tests
    gamma.tests <vq_test_file>
      Own <vq_test_case>
)");
    // The same content in other buckets: the shared test stands next to the unit's own test under
    // Test Cases, and its result has a bucket beside that one instead of inside it.
    EXPECT_EQ(shortOutline(project, Buckets), R"(
alpha <unit>
  Functional Requirements
    signals.reqs <vq_req_file>
      Filter noise <vq_req>
  Design
    signals.library <vq_library_file>
      Low-pass filter <vq_block>
    alpha.model <vq_model_file>
      alpha <vq_block_diagram>
  Test Cases
    alpha.tests <vq_test_file>
      Own <vq_test_case>
    signals.tests <vq_test_file>
      Filter a step <vq_test_case>
  Test Results
    signals.results <vq_result_file>
      Passed <vq_test_case_result>
beta <unit>
  Functional Requirements
    signals.reqs <vq_req_file>
      Filter noise <vq_req>
  Design
    signals.library <vq_library_file>
      Low-pass filter <vq_block>
      Rate limiter <vq_block>
    beta.model <vq_model_file>
      beta <vq_block_diagram>
  Test Cases
    beta.tests <vq_test_file>
      Own <vq_test_case>
    signals.tests <vq_test_file>
      Filter a step <vq_test_case>
  Test Results
    signals.results <vq_result_file>
      Passed <vq_test_case_result>
gamma <unit>
  Design
    signals.library <vq_library_file>
      Rate limiter <vq_block>
    gamma.model <vq_model_file>
      gamma <vq_block_diagram>
  Test Cases
    gamma.tests <vq_test_file>
      Own <vq_test_case>
)");
}

TEST(Tree, OfAnEmptyProjectIsCompactTextWithSortedKeys) {
    TestProject project(R"({"name": "Prüfstand"})");

    // The ids are new at each call, so they are matched by their form: 36 hexadecimal digits and
    // hyphens. The keys follow the byte order, in which capitals precede the underscore of _Id.
    EXPECT_THAT(treeText(project, TreeView),
                testing::MatchesRegex(
                    R"(\[\{"Id":"","Label":"Prüfstand","Parent":null,"Type":"prjRoot",)"
                    R"("_Id":"[-0-9a-f]{36}"\},\{"Id":"","Label":"Untraced",)"
                    R"("Parent":"[-0-9a-f]{36}","Type":"bucket","_Id":"[-0-9a-f]{36}"\}\])"));
    // Parsing and dumping the expected value sorts its keys and removes the spaces, so it can be
    // laid out freely here. This builder numbers its nodes from 1 and prints the three empty
    // buckets below Untraced, which the tree view omits.
    EXPECT_EQ(treeText(project, Buckets), json::parse(R"([
        {"_Id": 1, "Parent": null, "Id": "", "Type": "prjRoot", "Label": "Prüfstand", "IsFile": true},
        {"_Id": 2, "Parent": 1, "Id": "Untraced", "Type": "bucket", "Label": "Untraced",
         "IsFile": true},
        {"_Id": 3, "Parent": 2, "Id": "Reqs", "Type": "bucket", "Label": "Functional Requirements",
         "IsFile": true},
        {"_Id": 4, "Parent": 2, "Id": "TestCase", "Type": "bucket", "Label": "Test Cases",
         "IsFile": true},
        {"_Id": 5, "Parent": 2, "Id": "TestResult", "Type": "bucket", "Label": "Test Results",
         "IsFile": true}])")
                                              .dump());
}

TEST(Tree, OnlyAUnitOrAComponentHasAnElementNode) {
    using namespace artifactservice::view;
    TestProject project;
    project.write("u.model", "{}");
    project.write("r.reqs", R"({"elements": [{"id": "R1"}]})");
    project.update();
    const auto model = TreeViewModel::create(project.service()->getGraph());
    const auto architecture =
        std::make_shared<Architecture>(collectUnitsAndComponents(project.graph()));
    // Guards the index used next, as an empty list would have no first element.
    ASSERT_EQ(architecture->getTopLevelElements().size(), 1u);

    EXPECT_TRUE(ap::makeElementNode(*model, architecture, architecture->getTopLevelElements()[0]));
    for (const auto& plain : {project.artifact("r.reqs"), project.artifact("r.reqs", "R1")})
        EXPECT_FALSE(ap::makeElementNode(*model, architecture, plain))
            << fl::i18n::to_string(plain.getAddress());
}

TEST(Tree, NeedsItsServiceAndAnOpenProject) {
    TestProject project;
    // A pointer of its own keeps the service alive after the project closes. That separates two
    // cases: an existing service without a project raises an exception, and a service that is gone
    // gives an empty text.
    auto service = project.service();
    const TransformToTree transform(service);

    project.close();
    EXPECT_THROW(transform(), Exception<artifact_service::ProjectClosed>);
    service.reset();
    EXPECT_EQ(transform(), "");
}

TEST(Tree, ShowsFailedAndUnanalysedFiles) {
    TestProject project;
    FakeHandlerService fake;
    fake.on["analyze"] = [](ArtifactHandler&) { throw std::runtime_error("broken"); };
    project.write("edited.reqs", R"({"elements": [{"id": "R1"}]})");
    project.update();
    // The status is set on the file alone, yet the outlines show it on R1 as well.
    project.artifact("edited.reqs").setLastAnalysisStatus(AnalysisStatusType::UNSAVED);
    project.artifact("edited.reqs").setLastAnalysisInfo(u"open");

    const std::string untraced = R"(
Untraced
  Functional Requirements
    edited.reqs <vq_req_file> UNSAVED: open
      R1 <vq_req> UNSAVED: open
)";
    // An unsaved file by itself brings up no Errors list.
    EXPECT_EQ(shortOutline(project, Buckets), untraced) << "No analysis is pending.";

    project.write("bad.fake", "");
    project.update();
    project.write("new.reqs", "{}");
    // Added without an update, the file stays unanalysed and is listed as such, and edited.reqs
    // now appears twice, under Errors and in its usual place.
    project.service()->addArtifact(project.path("new.reqs"));
    const std::string problems = R"(Errors
  bad.fake <fake_file> ERROR: broken
  edited.reqs <vq_req_file> UNSAVED: open
Unanalyzed
  new.reqs <vq_req_file> UNANALYZED
)";
    EXPECT_EQ(shortOutline(project, Buckets), untraced + problems);
    EXPECT_EQ(shortOutline(project, TreeView), "\n" + problems + R"(Untraced
  edited.reqs <vq_req_file> UNSAVED: open
    R1 <vq_req> UNSAVED: open
)");
}

TEST(Tree, EscapesAndRepairsAwkwardTexts) {
    TestProject project;
    project.write("a.txt", "");
    project.update();
    // Half of a surrogate pair is not valid UTF-16, just as the byte FF in the type below is not
    // valid UTF-8. JSON text cannot carry them as they are, so both have to come out as the
    // replacement character U+FFFD.
    const std::u16string loneSurrogate{u'x', 0xD800};
    const auto file = Artifact::Builder{"type\xFF", u"b", loneSurrogate}.createFile(
        project.artifact("a.txt").getStorage());
    file.setLastAnalysisStatus(AnalysisStatusType::ERROR);
    file.setLastAnalysisInfo(u"a \"quote\"");
    Artifact::Builder{"tab\t", u"c", u"back\\slash"}.createFile(file.getStorage());
    project.service()->recordTransaction(TransactionType::Analysis, file.getUuid());

    for (const auto builder : {TreeView, Buckets}) {
        // The quotes, the backslash and the tab must pass through escaping and parsing unchanged.
        // The file that was given no status counts as unanalysed.
        EXPECT_EQ(shortOutline(project, builder),
                  "\nErrors\n  x\uFFFD <type\uFFFD> ERROR: a \"quote\""
                  "\nUnanalyzed\n  back\\slash <tab\t> UNANALYZED\n");
    }
}

TEST(CyclicTree, BothBuildersNameTheSameCycleBelowTheTop) {
    TestProject project;
    // Two cycles, each with two ways in; the order of the references is not that of the labels.
    writeModels(project, {{"w", {"z", "y", "x"}},
                          {"x", {"y"}},
                          {"y", {"v"}},
                          {"v", {"x"}},
                          {"z", {"a"}},
                          {"a", {"z"}}});

    for (const auto builder : {TreeView, Buckets}) {
        // Starting from w, the children by label are x, y and z. Taking x first leads over y and v
        // back to x; by the order of the references the report would begin with z, and a way in
        // through y would give y > v > x > y.
        EXPECT_THAT([&] { treeText(project, builder); },
                    ThrowsId<artifact_service::CyclicArchitecture>(u"x > y > v > x"));
    }
}

TEST(CyclicTree, ACycleThatHangsBelowNothingIsLeftOut) {
    TestProject project;
    writeModels(project, {{"x", {"y"}}, {"y", {"x"}}});
    // Each of the two models is used by the other, so neither is at the top. The tree view shows
    // neither, whereas the buckets refuse a project without a root.
    EXPECT_EQ(shortOutline(project, TreeView), "\n");
    EXPECT_THROW(treeText(project, Buckets), Exception<artifact_service::CyclicArchitectureNoRoot>);

    // A model that refers to itself still counts as a top element, which gives the buckets their
    // root; x and y are still in the project but now stay out of both trees.
    writeModels(project, {{"itself", {"itself"}}});
    for (const auto builder : {TreeView, Buckets})
        EXPECT_EQ(shortOutline(project, builder), "\nitself <component>\n");
}

TEST(Tree, ALongChainOfComponentsFitsAThreadWithASmallStack) {
    // A builder that nested a call for each level would need 5000 of them at once on the small
    // stack.
    constexpr std::size_t length = 5000;
    TestProject project("{}", TestProject::Database::Memory);
    writeModels(project, {{"holder", {}}});
    auto& graph = project.graph();
    Artifact above;
    for (std::size_t link = 0; link < length; ++link) {
        const auto component =
            Artifact::Builder{"link", fl::i18n::to_ustring(std::to_string(link))}.createElement(
                project.artifact("holder.model"));
        SharedProperty::Builder{"component", uuidToUString(component.getUuid())}
            .createSharedProperty(graph.getModel())
            .addAssociation(component);
        // The first component has none above it and stays at the top; each later one goes below
        // the one before.
        if (above)
            graph.addRelationship(above, RelationshipType::Requires, component);
        above = component;
    }

    for (const auto builder : {TreeView, Buckets}) {
        std::string text;
        runOnSmallStack([&] { text = treeText(project, builder); });

        // The list is flat and linkTree gives the children of each position, so the depth can be
        // counted in a loop. The root counts one step and the 4999 links between components the
        // rest, which gives 5000; this holds only if the chain comes first below the root.
        const auto children = linkTree(json::parse(text));
        std::size_t depth = 0;
        for (std::size_t node = 0; !children[node].empty(); node = children[node].front())
            ++depth;
        EXPECT_EQ(depth, length);
    }
}

} // namespace

} // namespace alm::test
