/*
 * Runs the bundled handlers on small files in a temporary folder and checks the artifacts, links
 * and errors that come out. create() writes a file and makes its artifact, handlerOf() finds the
 * handler for the artifact's type, and analyze() runs it and turns its graph into short lines to
 * compare. Errors are checked down to the line and column, or the path within the document, at
 * which the fault lies. The last test feeds in random damage, where just one kind of exception is
 * accepted.
 */
#include "handlers/Document.h"

#include "common/GraphText.h"
#include "common/TempFolder.h"
#include "common/ThrowsId.h"
#include "foundation/Messages.h"
#include "foundation/Text.h"
#include "handlers/BundledHandlers.h"
#include "services/HandlerServiceManager.h"
#include "services/StorageFactory.h"

#include <boost/algorithm/string/erase.hpp>

#include <random>
#include <sstream>

namespace alm::test {

namespace {

using fl::i18n::to_ustring;
using handler_services::MalformedDocument;
using handlers::Document;
using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::ThrowsMessage;
using testing::UnorderedElementsAre;

class BundledHandlers : public testing::Test {
protected:
    BundledHandlers() { handlers::installBundledHandlers(); }

    /// Writes the file, and makes its artifact as the service does.
    Artifact create(const std::string& address, std::string_view content) {
        // The file must exist first, since the artifact is made for a file in the storage.
        folder.write(address, content);
        const auto text = to_ustring(address);
        const auto extension = fl::i18n::to_string(fl::filesystem::extract_extension(text));
        // Files without an extension are looked up as well, with an empty one. at() throws when no
        // service takes the extension, so a missing handler fails the test here.
        const auto service = manager.getServicesByExtension(extension).at(0);
        const auto factory = service->createArtifactFactory(storage, graph);
        return factory->createFile(factory->getFileType(text), text, {});
    }

    // The handler gets an empty graph of its own, not the fixture's, so what is found there
    // afterwards comes from this one analysis.
    std::shared_ptr<ArtifactHandler> handlerOf(const Artifact& artifact) const {
        return manager.getServiceByType(artifact.getType())
            ->createArtifactHandler(artifact, std::make_shared<gdb::Graph>());
    }

    /// The artifacts and links that an analysis gives, without the file's address.
    std::vector<std::string> analyze(const std::string& address, std::string_view content) {
        const auto handler = handlerOf(create(address, content));
        handler->analyze();
        auto text = graphText(*handler->getGraph());
        // Removing the address leaves two spaces where the file itself was named, as in "artifact
        // type=file", and turns "s:m/a.model#diagram" into "#diagram". The other entries drop
        // values that say nothing.
        for (const auto& noise : {"s:" + address, std::string(" status=NONE"),
                                  std::string(" (none)"), std::string(" handledBy=(none)")})
            boost::erase_all(text, noise);

        std::vector<std::string> lines;
        std::istringstream stream(text);
        // Reading ends at the first line about a storage, so that line and those after it are left
        // out.
        for (std::string line; std::getline(stream, line) && !line.starts_with("storage");)
            lines.push_back(line);
        return lines;
    }

    HandlerServiceManager& manager = HandlerServiceManager::get();
    TempFolder folder;
    const gdb::Graph::SharedPtr graph = std::make_shared<gdb::Graph>();
    // Initialised from the graph and the folder, so it has to be declared after both.
    const ArtifactStorage storage =
        StorageFactory(graph->getModel())
            .createStorage(StorageFactory::fileStorageType, "s",
                           {{ArtifactStorage::addressKey, fl::filesystem::to_text(folder.root())}});
};

// Holds one of each: a plain block, a library block within it and a reference to another model.
// The former id "old" is claimed twice on purpose, by "limiter" and by "brake".
constexpr std::string_view throttle = R"({
  "label": "Throttle",
  "traces": [{"file": "a.reqs", "element": "R1"}],
  "elements": [
    {"id": "limiter", "label": "Limiter", "formerIds": ["clamp", "old"], "gain": [0.5],
     "traces": [{"file": "notes.txt"}],
     "elements": [{"id": "smooth", "library": "filters", "block": "lowpass"}]},
    {"id": "brake", "model": "brake", "formerIds": ["old", "stop"]}
  ]
})";

TEST_F(BundledHandlers, AModelBecomesADiagramWithItsBlocksAndReferences) {
    // A block with "library" requires an element of a library file, while one with "model"
    // requires the diagram of a model file. An order line appears for sources with more than one
    // link, so the file, "smooth" and "brake" have none. Traces stand before contained elements in
    // it.
    EXPECT_THAT(analyze("m/a.model", throttle),
                UnorderedElementsAre(
                    "artifact  type=vq_model_file label=a.model",
                    "artifact #diagram type=vq_block_diagram label=Throttle",
                    "artifact #limiter type=vq_block label=Limiter", "artifact #smooth type=vq_ref",
                    "artifact #brake type=vq_model_reference", "link  contains #diagram",
                    "link #diagram contains #limiter", "link #diagram contains #brake",
                    "link #limiter contains #smooth",
                    "link #diagram traces address=a.reqs element=R1",
                    "link #limiter traces address=notes.txt",
                    "link #smooth requires symbol=filters element=lowpass extensions=[library]",
                    "link #brake requires symbol=brake element=diagram extensions=[model]",
                    "order #diagram [traces address=a.reqs element=R1][contains #limiter]"
                    "[contains #brake]",
                    "order #limiter [traces address=notes.txt][contains #smooth]"));
}

TEST_F(BundledHandlers, EachKindOfFileHasItsTypes) {
    const auto one = R"({"elements": [{"id": "e"}]})";
    // Even an empty document has its diagram, whose label falls back to the file's name without
    // the extension.
    EXPECT_THAT(analyze("a.library", "{}"),
                UnorderedElementsAre("artifact  type=vq_library_file label=a.library",
                                     "artifact #diagram type=vq_block_diagram label=a",
                                     "link  contains #diagram"));
    // Requirement files have no diagram: the label has no effect, and "diagram" is an id like any
    // other here, though it is reserved in a model.
    EXPECT_THAT(analyze("a.reqs", R"({"label": "unused", "elements": [{"id": "diagram"}]})"),
                UnorderedElementsAre("artifact  type=vq_req_file label=a.reqs",
                                     "artifact #diagram type=vq_req", "link  contains #diagram"));
    EXPECT_THAT(analyze("a.tests", one),
                UnorderedElementsAre("artifact  type=vq_test_file label=a.tests",
                                     "artifact #e type=vq_test_case", "link  contains #e"));
    // The elements are derived like their file, and "report" decides between the two types of
    // result.
    EXPECT_THAT(analyze("a.results", R"({"elements": [{"id": "e"}, {"id": "r", "report": true}]})"),
                UnorderedElementsAre("artifact  type=vq_result_file label=a.results derived",
                                     "artifact #e type=vq_test_case_result derived",
                                     "artifact #r type=vq_test_report_result derived",
                                     "link  contains #e", "link  contains #r",
                                     "order  [contains #e][contains #r]"));
    // Other files become a bare file artifact. Their content is not looked into: the elements of
    // this one are ignored, and the next one is not even valid text.
    EXPECT_THAT(analyze("a.json", one), ElementsAre("artifact  type=file label=a.json"));
    EXPECT_THAT(analyze("model", "\xff"), ElementsAre("artifact  type=file label=model"));
}

TEST_F(BundledHandlers, ResultsAreDerivedBeforeAnyAnalysis) {
    // No handler runs here, so the mark must come from the factory, which does not mind that the
    // content is broken.
    EXPECT_TRUE(create("a.results", "broken").getIsDerived());
}

TEST_F(BundledHandlers, ATraceKeepsTheRelativeAddressOfAFileInTheProject) {
    const auto slotOf = [&](const std::string& file) {
        // The file has a single link and thus no order line, which makes the link the last line.
        return analyze("a.reqs", R"({"traces": [{"file": ")" + file + R"("}]})").back();
    };
    for (const char* spelling : {"./r//b.reqs", "r/../r/b.reqs"})
        EXPECT_EQ(slotOf(spelling), "link  traces address=r/b.reqs");
    // An absolute path below the root of the storage becomes relative to it, while a path that
    // leaves the root keeps its leading dots.
    EXPECT_EQ(slotOf(folder.root() / "r/b.reqs"), "link  traces address=r/b.reqs");
    EXPECT_EQ(slotOf("../outside.reqs"), "link  traces address=../outside.reqs");
}

TEST_F(BundledHandlers, AFormerIdLeadsToTheFirstElementThatClaimsIt) {
    // Works without an analysis before it. The answers keep the order of the questions, with an
    // empty text for an unknown id. Both "limiter" and "brake" claim "old", and "limiter" wins
    // because it stands first in the document.
    EXPECT_THAT(handlerOf(create("a.model", throttle))
                    ->redirectElementAddresses({u"stop", u"unknown", u"old", u"clamp"}),
                ElementsAre(u"brake", u"", u"limiter", u"limiter"));
}

TEST_F(BundledHandlers, AMalformedDocumentIsReportedWithFilePlaceAndReason) {
    // Puts the members into an element within the element "a", so faults must be reported with a
    // path two levels deep, and "a" is an id that is already taken.
    const auto element = [](const std::string& members) {
        return R"({"elements": [{"id": "a", "elements": [{)" + members + "}]}]}";
    };
    const std::string inner = "$.elements[0].elements[0]";
    // Columns count from 1 and point at the last character of the part that was refused: in the
    // second line of the "gain" case, 1e999 takes columns 11 to 15. The case with a zero byte
    // gives its length of 5, since the literal would otherwise end at that byte. The million
    // brackets are refused at the 257th, the first one beyond 256 levels.
    const std::pair<std::string, std::string> cases[] = {
        {"", "line 1, column 1: syntax error"},
        {"{\n  \"label\" \"a\"}", "line 2, column 13: syntax error"},
        {"{\"label\": \"\xff\"}", "line 1, column 12: syntax error"},
        {std::string("{}\0{}", 5), "line 1, column 3: it is not text"},
        {"{\n  \"gain\": 1e999}", "line 2, column 15: number overflow"},
        {std::string(1'000'000, '['), "line 1, column 257: it is nested too deeply"},
        {"[]", "$: expected an object"},
        {R"({"label": 1})", "$.label: expected a text"},
        {R"({"elements": {}})", "$.elements: expected a list"},
        {R"({"elements": [{"id": "a"}, "b"]})", "$.elements[1]: expected an object"},
        {R"({"traces": [{"element": "R1"}]})", "$.traces[0]: \"file\" is missing"},
        {element(""), inner + ": \"id\" is missing"},
        {element(R"("id": "")"), inner + ".id: the text must not be empty"},
        {element(R"("id": "a")"), inner + ".id: the id \"a\" is already in use"},
        {element(R"("id": "diagram")"), inner + ".id: the id \"diagram\" is reserved"},
        {element(R"("id": "b", "formerIds": [null])"), inner + ".formerIds[0]: expected a text"},
        {element(R"("id": "b", "library": "l")"), inner + ": \"block\" is missing"},
        {element(R"("id": "b", "block": "l")"), inner + ": \"library\" is missing"},
        {element(R"("id": "b", "model": "m", "library": "l")"), inner + ": a block refers to"},
    };
    for (const auto& [content, fault] : cases) {
        const auto handler = handlerOf(create("m/a.model", content));
        EXPECT_THAT([&] { handler->analyze(); },
                    ThrowsMessage<Exception<MalformedDocument>>(
                        HasSubstr("'m/a.model' is malformed at " + fault)));
        // Nothing may be left of a malformed document, not even elements that were read before the
        // fault, such as "a" in front of the bare "b".
        EXPECT_THAT(handler->getArtifact().getElements(), testing::IsEmpty());
    }
    // Stands apart from the table because "report" belongs to results files and the table writes
    // models.
    EXPECT_THAT(
        [&] { analyze("a.results", element(R"("id": "b", "report": "yes")")); },
        ThrowsId<MalformedDocument>(u"a.results", inner + ".report", "expected true or false"));
}

TEST_F(BundledHandlers, ALongReasonIsShortenedAtAWord) {
    // The parser quotes the whole text that it read up to the control character.
    for (int shift = 0; shift < 12; ++shift) {
        // The word and its space are 11 characters, so the 12 shifts move the text through all
        // positions of a word relative to a limit counted in characters. The word has letters of
        // two bytes, which a cut at the wrong place would split.
        std::string content = R"({"label": ")" + std::string(shift, ' ');
        for (int word = 0; word < 30; ++word)
            content += "Größenwert ";
        // The control character is not allowed within a JSON text, so the parser fails there,
        // after about 330 characters.
        const auto handler = handlerOf(create("a.reqs", content + "\x01\"}"));
        EXPECT_THAT([&] { handler->analyze(); },
                    ThrowsMessage<Exception<MalformedDocument>>(
                        AllOf(HasSubstr("line 1, column"), testing::EndsWith(" Größenwert."))));
    }
}

TEST_F(BundledHandlers, BracketsWithinATextAreNoNesting) {
    // The text of "a" is one escaped backslash, so the quote after it does end the text. The text
    // of "b" starts with an escaped quote, which does not. Whoever confuses the two would count
    // the 1000 brackets as nesting, far beyond the limit of 256.
    EXPECT_NO_THROW(analyze("a.reqs", R"({"a": "\\", "b": "\")" + std::string(1000, '[') + "\"}"));
}

TEST_F(BundledHandlers, ADocumentThatIsTooLargeOrGoneCannotBeRead) {
    // Made while the file is still fine. The file is read at each analysis and not before, so this
    // one handler meets both faults.
    const auto handler = handlerOf(create("a.reqs", "{}"));
    const auto isUnreadable = [](const char* reason) {
        return ThrowsId<handler_services::UnreadableDocument>(u"a.reqs", reason);
    };

    // One byte above the limit, and made by resizing, so that no content of that size has to be
    // built in memory.
    resize_file(folder.root() / "a.reqs", Document::maxSize + 1);
    EXPECT_THAT([&] { handler->analyze(); }, isUnreadable("File too large"));
    folder.remove("a.reqs");
    EXPECT_THAT([&] { handler->analyze(); }, isUnreadable("No such file or directory"));
}

TEST_F(BundledHandlers, AMutatedDocumentIsAnalysedOrReported) {
    // Mostly characters that carry JSON's structure, and with 0xC3 the first byte of a two-byte
    // UTF-8 character, which is invalid when it stands alone.
    constexpr std::string_view characters = "{}[]\",:\\ 0a\xc3";
    std::mt19937 random(1);
    for (int round = 0; round < 1000; ++round) {
        std::string content(throttle);
        // Replaces up to 11 bytes by one character or by none. A stretch that would run past the
        // end stops there.
        content.replace(random() % content.size(), random() % 12, random() % 2,
                        characters[random() % characters.size()]);
        // Damage may leave a valid document, so both outcomes are fine. Any other exception leaves
        // the loop and fails the test.
        try {
            handlerOf(create("a.model", content))->analyze();
        } catch (const Exception<MalformedDocument>&) {
        }
    }
}

} // namespace

} // namespace alm::test
