#include "JobFixture.h"
#include "common/LogCapture.h"
#include "common/ScopedFlag.h"
#include "foundation/Features.h"
#include "project/FakeHandlerService.h"
#include "project/FreshScan.h"
#include "storage/MockSearchPathService.h"
#include "support/Messages.h"

namespace alm::test {

namespace {

using namespace artifact_service;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

using ResolvingFiles = JobFixture;

TEST_F(ResolvingFiles, ASymbolNeedsExactlyOneFileOfItsNameOnThePath) {
    using Type = UserMessage::Type;
    using Shown = std::pair<Type, resource_core::BaseMsgID>;
    const auto top = project.path("top.model"), pwd = project.path("pwd");
    const auto upper = project.path("Part.model");
    const struct {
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
    project.write("Part.model", "{}");
    project.write("part.model", "{}");
    project.write("top.model", R"({"elements": [{"id": "b", "model": "part"}]})");

    for (const auto& [answer, expected] : cases) {
        const MockSearchPathServiceFixture searchPath(pwd, false, {{u"part", answer}});
        project.messages.clear();
        project.service()->recordTransaction(FileResolution, nilUuid);
        project.update();

        std::vector<Shown> shown;
        for (const auto& message : project.messages)
            shown.emplace_back(message.getType(), message.getId().value());
        EXPECT_EQ(shown, expected);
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

    project.remove("a/part.model");
    project.update();
    EXPECT_THAT(targets("top.model", "b"), ElementsAre("b/part.model#diagram"));
}

TEST_F(ResolvingFiles, ASymbolNamesWhatAFreshScanFindsAsFilesOfItsNameComeAndGo) {
    const auto setPath = [&](const std::string& folders) {
        project.write("alm-project.json", R"({"searchPath": [)" + folders + "]}");
    };
    const struct {
        const char* change;
        std::function<void()> apply;
        const char* target;
        std::vector<std::string> shown;
    } steps[] = {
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
        project.messages.clear();
        project.update();
        EXPECT_THAT(targets("top.model", "b"), ElementsAre(target));
        EXPECT_EQ(project.messageKeys(), shown);
        EXPECT_EQ(pending(), Pending{});
        EXPECT_TRUE(equalsFreshScan(project));
    }
}

TEST_F(ResolvingFiles, AFileWithoutArtifactGetsOneAndEachBrokenReferenceIsReported) {
    // Nothing observes the files, so only resolution can find one that is written later.
    const ScopedFlag untracked(ArtifactService::GblStartupCfg_TrackFiles, false);
    project.write("t.tests", R"({"elements": [
        {"id": "T1", "traces": [{"file": "x.reqs", "element": "R1"}]},
        {"id": "T2", "traces": [{"file": "x.reqs", "element": "R1"}]}]})");
    project.update();
    EXPECT_THAT(project.messageKeys(),
                ElementsAre("ExternalTraceabilityWarning", "ExternalTraceabilityWarning"));

    project.write("x.reqs", R"({"elements": [{"id": "R1"}]})");
    project.service()->recordTransaction(FileResolution, nilUuid);
    project.service()->updateArtifacts();
    EXPECT_EQ(pending(), (Pending{{Analysis, 1}}));

    project.service()->updateArtifacts();
    EXPECT_THAT(targets("t.tests", "T2"), ElementsAre("x.reqs#R1"));
}

TEST_F(ResolvingFiles, ReferencesBySymbolFollowTheSearchPath) {
    const auto setPath = [&](const std::string& folders) {
        project.write("alm-project.json", R"({"searchPath": [)" + folders + "]}");
        run(SearchPathUpdate);
    };
    project.write("c++(/near.model", "{}");
    project.write("c++(/sub/deep.model", "{}");
    project.write("top.model", R"({"elements": [{"id": "a", "model": "deep"},
        {"id": "b", "model": "near", "traces": [{"file": "c++(/near.model"}]}]})");
    setPath(R"("c++(", "c++(/sub")");
    project.update();
    {
        const ScopedFlag off(features::ALMVqddSymbolResolution, false);
        setPath(R"("c++(/sub")");
        EXPECT_FALSE(pending().contains(FileResolution));
    }

    run(SearchPathUpdate);
    EXPECT_THAT(targets("top.model", "a"), ElementsAre("c++(/sub/deep.model#diagram"));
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

using ResolvingElements = JobFixture;

TEST_F(ResolvingElements, AReferenceFollowsARenameForAsLongAsTheFileSaysSo) {
    project.write("t.tests", R"({"elements": [{"id": "T1",
                                 "traces": [{"file": "x.reqs", "element": "old"}]}]})");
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

TEST_F(ResolvingElements, TheFileIsOpenedOnlyForUnknownElementsAndLeftAsItWas) {
    FakeHandlerService fake;
    fake.on["analyze"] = [&](ArtifactHandler& handler) {
        fake.addElement(handler, handler.getArtifact(), u"known");
    };
    const auto traceTo = [&](const std::string& element) {
        fake.calls.clear();
        project.write("t.tests", R"({"elements": [{"id": "T1", "traces": [{"file": "a.fake"},
                                     {"file": "a.fake", "element": ")" +
                                     element + R"("}]}]})");
        project.update();
        return targets("t.tests", "T1").at(1);
    };
    project.write("a.fake", "");
    EXPECT_EQ(traceTo("known"), "a.fake#known");
    EXPECT_THAT(fake.calls, ElementsAre("analyze a.fake"));

    fake.resolve = [](const auto&) { return FakeHandlerService::Addresses{u"known", u"surplus"}; };
    EXPECT_EQ(traceTo("alias"), "a.fake#known");
    EXPECT_THAT(fake.calls,
                ElementsAre("load a.fake", "resolve a.fake", "redirect a.fake", "close a.fake"));

    LogCapture log;
    fake.on["redirect"] = [](auto&) { throw std::runtime_error("lost"); };
    EXPECT_EQ(traceTo("other alias"), "a.fake#known");
    EXPECT_THAT(fake.loaded, IsEmpty());
    EXPECT_THAT(
        log.lines(),
        Contains("ERROR An error occurent during element resolution of artifact a.fake: lost"));
    EXPECT_THAT(pending(), IsEmpty());

    fake.loaded = {u"a.fake"};
    fake.resolve = [](const auto&) { return FakeHandlerService::Addresses(); };
    EXPECT_EQ(traceTo("unknown"), "?");
    EXPECT_THAT(fake.calls, ElementsAre("resolve a.fake", "redirect a.fake"));
}

} // namespace

} // namespace alm::test
