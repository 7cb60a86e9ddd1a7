/*
 * Drives the analysis of files in a real project through a fake handler and checks what reaches
 * the graph, the user and the pending work. A test sets the callback "analyze", writes "a.fake",
 * and then runs single phases with `run` or everything with `project.update`. In several tests the
 * callback also writes the file, in the place of another program that interferes while the handler
 * reads. `Merging` uses documents such as "x.reqs" to check which artifacts and references outlive
 * a new analysis. Comparisons with a fresh scan make sure that the graph depends on the files and
 * not on how they came about.
 */
#include "JobFixture.h"
#include "common/GraphText.h"
#include "common/LogCapture.h"
#include "common/Watches.h"
#include "foundation/Digest.h"
#include "foundation/File.h"
#include "project/FakeHandlerService.h"
#include "project/FreshScan.h"
#include "support/Messages.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <thread>

namespace alm::test {

namespace {

using Status = AnalysisStatusType;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// Begins each test with "a.fake" analysed as "first" and holding the one element "old". The calls
// made for that are cleared, so `fake->calls` tells only of what the test causes.
class Analysing : public JobFixture {
protected:
    Analysing() {
        project.write("a.fake", "first");
        // Must come before the update, which opens the project and analyses the file with this
        // callback.
        analyseAs({u"old"});
        project.update();
        fake->calls.clear();
    }

    void analyseAs(std::vector<std::u16string> elements) {
        // Replaces the callback set before. The list is captured by value, since the callback runs
        // in later updates, when the caller's list is gone.
        fake->on["analyze"] = [this, elements](ArtifactHandler& handler) {
            for (const auto& address : elements)
                fake->addElement(handler, handler.getArtifact(), address);
        };
    }

    Artifact file() { return project.artifact("a.fake"); }

    // Optional so that a test can end the service while the project is still open. It is built
    // after `project` of the base class and destroyed before it.
    std::optional<FakeHandlerService> fake{std::in_place};
};

// The checksum decides, not the write. Writing "first" again is skipped and leaves nothing
// pending, while "second" leaves one uuid for each of three kinds of follow-up work. Single phases
// are run, since a full update would go on to do that work.
TEST_F(Analysing, OnlyAChangedFileIsAnalysedAndLeadsToMoreWork) {
    LogCapture log("AnalysisJob");
    project.write("a.fake", "first");
    run(FileChange);
    run(Analysis);
    EXPECT_THAT(pending(), IsEmpty());

    project.write("a.fake", "second");
    run(FileChange);
    run(Analysis);
    EXPECT_EQ(pending(),
              (Pending{{FileResolution, 1}, {ElementResolution, 1}, {SharedDataUpdate, 1}}));
    EXPECT_THAT(
        log.lines(),
        ElementsAre("INFO Skipped analysis of artifact a.fake, since checksum is up-to-date.",
                    "INFO Analyzing artifact a.fake...", "INFO Analyzed artifact a.fake.",
                    "INFO Integrated analysis resVisited of artifact a.fake into main graph."));
}

TEST_F(Analysing, AFailureIsTheFilesStatusUntilAnAnalysisSucceeds) {
    // Adds "inner" below "outer" and "innermost" below "inner", and then makes "innermost" contain
    // "inner", which closes a ring. The callback itself ends normally, so the failure does not
    // come from the handler.
    const auto buildCycle = [&](ArtifactHandler& handler) {
        const auto outer = fake->addElement(handler, handler.getArtifact(), u"outer");
        const auto inner = fake->addElement(handler, outer, u"inner");
        const auto innermost = fake->addElement(handler, inner, u"innermost");
        handler.getGraph()->addRelationship(innermost, RelationshipType::Contains, inner);
    };
    // `text` is a part of the status info, and `shown` the exact keys of the messages. The last
    // three cases leave `shown` empty: their failure is in the status, but nothing is shown to the
    // user.
    const struct {
        std::function<void(ArtifactHandler&)> analyze;
        Status status;
        const char* text;
        std::vector<std::string> shown = {};
    } failures[] = {
        {[](auto&) { throwMessage<handler_services::UnsavedChanges>(u"a.fake"); },
         Status::UNSAVED,
         "a.fake",
         {"UnsavedChanges"}},
        {[](auto&) { throwMessage<artifact_service::FolderAccessDenied>(u"far"); },
         Status::ERROR,
         "far",
         {"FolderAccessDenied"}},
        {[](auto&) { throw std::runtime_error("plain"); }, Status::ERROR, "plain"},
        {[](auto&) { throw 1; }, Status::ERROR, "Unknown exception."},
        // This one fails in the middle of the merge.
        {buildCycle, Status::ERROR, "\"inner\""},
    };
    // Taken with uuids, so that an element deleted and made anew under its old address would show
    // as a difference.
    const auto good = graphText(project.graph(), Uuids::Shown);
    const auto checksum = file().getChecksum();

    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.text);
        project.messages.clear();
        fake->on["analyze"] = failure.analyze;
        project.write("a.fake", "bad");
        project.update();

        EXPECT_EQ(file().getLastAnalysisStatus(), failure.status);
        EXPECT_THAT(fl::i18n::to_string(file().getLastAnalysisInfo()), HasSubstr(failure.text));
        EXPECT_EQ(project.messageKeys(), failure.shown);
        // The checksum and the elements stay together as the last good analysis left them. The
        // analysis stays pending, so the file is tried again.
        EXPECT_EQ(file().getChecksum(), checksum);
        EXPECT_THAT(file().getElements(), ElementsAre(project.artifact("a.fake", "old")));
        EXPECT_EQ(pending(), (Pending{{Analysis, 1}}));

        analyseAs({u"old"});
        project.write("a.fake", "first");
        project.update();
        EXPECT_EQ(graphText(project.graph(), Uuids::Shown), good);
    }
}

TEST_F(Analysing, AFileWhoseServiceIsGoneIsUnsupported) {
    fake.reset();
    project.write("a.fake", "second");
    project.update();

    EXPECT_EQ(file().getLastAnalysisStatus(), Status::UNSUPPORTED);
    EXPECT_THAT(project.messages, IsEmpty());
}

TEST_F(Analysing, AHandlersMessagesReachTheUser) {
    fake->on["analyze"] = [](ArtifactHandler& handler) {
        handler.notifyUser(UserMessage::error(u"odd"));
    };
    project.write("a.fake", "second");
    project.update();

    EXPECT_THAT(project.messageKeys(), ElementsAre("odd"));
}

TEST_F(Analysing, AnElementStandsForItsFile) {
    const Artifact element = project.artifact("a.fake", "old");
    project.write("a.fake", "second");
    project.service()->updateArtifacts({element.getUuid()});

    EXPECT_TRUE(element);
    EXPECT_THAT(fake->calls, ElementsAre("analyze a.fake"));
}

TEST_F(Analysing, AVanishedModelTakesItsUnitWithIt) {
    project.write("m.model", "{}");
    project.update();
    ASSERT_TRUE(project.service()->touchArtifact(u"m.model"));

    project.remove("m.model");
    project.service()->updateArtifacts();

    EXPECT_TRUE(equalsFreshScan(project));
}

// The outer analysis has added "second" to its result when the nested update analyses and merges
// "third". The outer result comes in last but is the older one, so it must not replace "third".
TEST_F(Analysing, AResultThatANestedUpdateHasOvertakenIsDropped) {
    fake->on["analyze"] = [&](ArtifactHandler& handler) {
        fake->addElement(handler, handler.getArtifact(), u"second");
        analyseAs({u"third"});
        project.write("a.fake", "third");
        project.update();
    };
    project.write("a.fake", "second");
    project.update();

    EXPECT_THAT(file().getElements(), ElementsAre(project.artifact("a.fake", "third")));
}

TEST_F(Analysing, AFileWrittenWhileItIsAnalysedIsAnalysedAgainInTheSameUpdate) {
    // Another program writes the file after its checksum is taken and before the handler reads it,
    // and puts the content back: after the analysis, or at once. The second can be told only by
    // the file's stamp: for certain once it has settled, and just after a write once the clock has
    // moved on. The update then takes in what the file holds.
    const struct {
        // `putBackAtOnce` restores `content` within the analysis; otherwise that waits until after
        // the update. `settled` makes the test wait for a settled stamp before it updates.
        std::string content;
        bool putBackAtOnce;
        bool settled;
    } cases[] = {{"second", false, false}, {"third", true, true}, {"fourth", true, false}};
    const auto stamp = [&] { return fl::filesystem::FileStamp::of(project.root() / "a.fake"); };
    for (const auto& [content, putBackAtOnce, settled] : cases) {
        SCOPED_TRACE(content);
        bool written = false;
        std::optional<fl::filesystem::FileStamp> before;
        fake->on["analyze"] = [&](ArtifactHandler& handler) {
            // True in the first analysis only, so the second one reads the file undisturbed.
            const bool first = !std::exchange(written, true);
            if (first)
                project.write("a.fake", "meanwhile");
            fake->addElement(handler, handler.getArtifact(),
                             fl::i18n::to_ustring(project.read("a.fake")));
            if (first && putBackAtOnce) {
                // Two writes within one tick of the clock can leave equal stamps. Writing until
                // the stamp differs from `before` makes sure that there is something to notice.
                do
                    project.write("a.fake", content);
                while (stamp() == before);
            }
        };
        project.write("a.fake", content);
        while (settled && !stamp()->isSettled())
            std::this_thread::yield();
        before = stamp();
        fake->calls.clear();
        project.update();

        // The first analysis is disturbed and the second one counts. For "second" both read
        // "meanwhile", which is then the element; for "third" the first reads "meanwhile" and the
        // second "third".
        EXPECT_THAT(fake->calls, ElementsAre("analyze a.fake", "analyze a.fake"));
        EXPECT_THAT(file().getElements(),
                    ElementsAre(project.artifact("a.fake", project.read("a.fake"))));
        EXPECT_EQ(project.service()->getNumPendingTransactions(Analysis), 0u);

        // For "second" this is the belated putting back, which must lead to one more analysis; for
        // the others the content is the same already.
        project.write("a.fake", content);
        project.update();

        EXPECT_THAT(file().getElements(), ElementsAre(project.artifact("a.fake", content)));
        EXPECT_TRUE(equalsFreshScan(project));
    }
}

// Gives the hexadecimal SHA-512 of the content, in the form in which an artifact keeps its
// checksum, so that a test can tell which content a checksum belongs to.
std::string checksumOf(std::string_view content) {
    using namespace foundation::crypto;
    return foundation::crypto::utils::hexEncode(Sha512().update(content).finish());
}

/// How a handler reads its file: on its own, or once through the storage as the bundled ones do.
const struct {
    const char* name;
    std::string (*read)(TestProject&, ArtifactHandler&);
} readers[] = {
    {"on its own", [](TestProject& project, ArtifactHandler&) { return project.read("a.fake"); }},
    {"through the storage",
     [](TestProject&, ArtifactHandler& handler) {
         return FakeHandlerService::readContent(handler);
     }},
};

/// A file that another program writes through a shared mapping. Once a write has made its page
/// dirty, later writes change neither the file's size nor its times. Closing it queues an event.
class MappedFile {
public:
    // The file must exist and hold at least `size` bytes, since a mapping does not lengthen it.
    MappedFile(const fl::filesystem::upath& path, std::size_t size)
        : descriptor_(::open(path.c_str(), O_RDWR | O_CLOEXEC)), size_(size) {
        bytes_ = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor_.get(), 0);
        if (!descriptor_ || bytes_ == MAP_FAILED)
            throw std::runtime_error("cannot map " + path.string());
    }
    MappedFile(const MappedFile&) = delete;
    ~MappedFile() { ::munmap(bytes_, size_); }

    void write(std::string_view content) { content.copy(static_cast<char*>(bytes_), size_); }

private:
    fl::filesystem::FileDescriptor descriptor_;
    std::size_t size_;
    void* bytes_;
};

TEST_F(Analysing, AFileRewrittenAndPutBackUnderTheSameStampKeepsItsChecksumBesideItsElements) {
    if (!canWatch())
        GTEST_SKIP() << withoutWatches;
    // Just before the checksum is taken, another program starts writing the file through a
    // mapping. While the handler reads, it writes content of the same size, puts the first back
    // and closes the file: the file's stamp shows nothing. The element is named after what the
    // handler read, so the checksum must be that of its name.
    const auto stamp = [&] { return fl::filesystem::FileStamp::of(project.root() / "a.fake"); };
    std::string content;
    // Not empty only while a disturbance is due. The listener then opens `writer`, and the
    // callback writes this text and empties it.
    std::string meanwhile;
    std::optional<MappedFile> writer;
    const boost::signals2::scoped_connection starting =
        project.service()->onAnyUserNotification([&](const UserMessage& message) {
            if (!meanwhile.empty() && message.getId() &&
                message.getId()->key == "NotifyAnalysisStarted") {
                writer.emplace(project.root() / "a.fake", content.size());
                // The bytes are the same, but the write makes the page dirty and moves the stamp
                // now, before the checksum is taken.
                writer->write(content);
            }
        });
    for (const auto& reader : readers) {
        SCOPED_TRACE(reader.name);
        fake->on["analyze"] = [&](ArtifactHandler& handler) {
            const auto before = stamp();
            if (writer)
                writer->write(std::exchange(meanwhile, {}));
            const auto read = reader.read(project, handler);
            if (writer) {
                // With "A2" in the file and "B2" as `meanwhile`, the handler has read "B2" by now,
                // and the file gets "A2" back.
                writer->write(content);
                writer.reset();
                EXPECT_EQ(stamp(), before);
            }
            fake->addElement(handler, handler.getArtifact(), fl::i18n::to_ustring(read));
        };
        content = "A1";
        project.write("a.fake", content);
        project.update();

        content = "A2";
        meanwhile = "B2";
        project.write("a.fake", content);
        project.update();

        ASSERT_EQ(file().getElements().size(), 1u);
        // Either content may be in the graph at this point, but an element "B2" beside the
        // checksum of "A2" would hide from later updates that the element is out of date.
        EXPECT_EQ(file().getChecksum(),
                  checksumOf(fl::i18n::to_string(file().getElements()[0].getAddress())));
        project.update();
        EXPECT_THAT(file().getElements(), ElementsAre(project.artifact("a.fake", content)));
        EXPECT_TRUE(equalsFreshScan(project));
    }
}

TEST_F(Analysing, AFailureOfWhatTheFileHeldOnlyWhileItWasWrittenIsNoError) {
    for (const auto& reader : readers) {
        SCOPED_TRACE(reader.name);
        bool halfWritten = true;
        fake->on["analyze"] = [&](ArtifactHandler& handler) {
            // The flag is true in the first call only, which goes on to fail; the next one ends
            // here. `void()` after the comma drops the element, so that the lambda returns
            // nothing.
            if (!std::exchange(halfWritten, false))
                return fake->addElement(handler, handler.getArtifact(), u"whole"), void();
            project.write("a.fake", "{\"ha");
            const auto read = reader.read(project, handler);
            project.write("a.fake", "{\"half\": 2}");
            throwMessage<handler_services::MalformedDocument>(u"a.fake", "1:4", read);
        };
        project.messages.clear();
        project.write("a.fake", "{}");
        project.update();

        // Analysed again within the update.
        EXPECT_THAT(project.messages, IsEmpty());
        EXPECT_EQ(file().getLastAnalysisStatus(), Status::SUCCESS);
        EXPECT_THAT(file().getElements(), ElementsAre(project.artifact("a.fake", "whole")));
        EXPECT_EQ(project.service()->getNumPendingTransactions(Analysis), 0u);
    }
}

TEST_F(Analysing, AHandlerThatGetsTwoContentsThroughTheStorageHasItsResultDropped) {
    // It names its element after its first read, and another program writes the file before the
    // second. The file then keeps what was written.
    bool writing = true;
    fake->on["analyze"] = [&](ArtifactHandler& handler) {
        const auto first = FakeHandlerService::readContent(handler);
        if (std::exchange(writing, false))
            project.write("a.fake", "meanwhile");
        FakeHandlerService::readContent(handler);
        // In the first analysis `first` is "edited" while the second read gave "meanwhile", so no
        // single content stands behind the result.
        fake->addElement(handler, handler.getArtifact(), fl::i18n::to_ustring(first));
    };
    project.write("a.fake", "edited");
    project.update();
    project.update();

    EXPECT_THAT(file().getElements(), ElementsAre(project.artifact("a.fake", "meanwhile")));
    EXPECT_EQ(project.service()->getNumPendingTransactions(), 0u);
    EXPECT_TRUE(equalsFreshScan(project));
}

using Merging = JobFixture;

TEST_F(Merging, AnElementKeepsItsArtifactWhereverItMovesInTheFile) {
    const char* const trees[] = {
        R"([{"id": "p", "elements": [{"id": "a", "elements": [{"id": "b"}]}]}, {"id": "q"}])",
        // To a parent that is reached before the old one, and back.
        R"([{"id": "p", "elements": [{"id": "a"}]}, {"id": "q", "elements": [{"id": "b"}]}])",
        R"([{"id": "p", "elements": [{"id": "a", "elements": [{"id": "b"}]}]}, {"id": "q"}])",
        // Parent and child change places.
        R"([{"id": "p", "elements": [{"id": "b", "elements": [{"id": "a"}]}]}, {"id": "q"}])",
        // Out of a parent that vanishes.
        R"([{"id": "q", "elements": [{"id": "a"}]}, {"id": "b"}])",
    };
    // The artifact that each id had in the first tree. `try_emplace` keeps that entry, so each
    // later tree is compared with it.
    std::map<std::string, Artifact> first;
    for (const std::string tree : trees) {
        project.write("x.reqs", R"({"elements": )" + tree + "}");
        project.update();

        EXPECT_TRUE(equalsFreshScan(project)) << tree;
        for (const auto* id : {"a", "b", "q"}) {
            const Artifact element = project.artifact("x.reqs", id);
            EXPECT_EQ(first.try_emplace(id, element).first->second, element) << id << tree;
        }
    }
}

TEST_F(Merging, OnlyAReferenceThatChangedIsReplaced) {
    const auto writeTop = [&](const std::string& reference) {
        project.write("top.model", R"({"elements": [{"id": "b", "traces": [{"file": "x.reqs"}], )" +
                                       reference + "}]}");
    };
    project.write("x.reqs", "{}");
    project.write("part.model", "{}");
    project.write("part.library", "{}");
    writeTop(R"("model": "part")");
    project.update();

    writeTop(R"("library": "part", "block": "diagram")");
    // Stops before the resolution, so that a reference made anew still shows as "?" and one that
    // was kept is still connected.
    run(FileChange);
    run(Analysis);
    EXPECT_THAT(targets("top.model", "b"), ElementsAre("x.reqs", "?"));

    project.update();
    EXPECT_THAT(targets("top.model", "b"), ElementsAre("x.reqs", "part.library#diagram"));
}

} // namespace

} // namespace alm::test
