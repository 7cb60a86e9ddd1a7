/*
 * Drives the recording of task evidence from a described task to the stored baseline, then asks
 * for a verdict to see what that baseline caught. Most tests follow one path: a Task yields a
 * builder, the service takes its input and output baselines and writes the evidence, files change,
 * the project is updated, and judge returns the letters of the reasons. Refused writes are checked
 * by comparing the text of the graph before and after. The tasks refer by address to the files
 * that the shared fixture class writes first.
 */
#include "EvidenceFixture.h"
#include "common/LogCapture.h"
#include "common/ThrowsId.h"
#include "foundation/MainLoop.h"
#include "graph/NamedQueries.h"
#include "project/FakeHandlerService.h"
#include "staleness/BaselineCompressor.h"
#include "support/Messages.h"

namespace alm::test {

namespace {

using namespace artifact_service;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Pair;
using testing::UnorderedElementsAre;

// Starts each test with two source files and three files under out/, the folder that the settings
// declare as derived. Both .reqs files hold the elements R1 and R2, so tests can address a whole
// file or a part of it.
class Recording : public EvidenceFixture {
protected:
    Recording() {
        project.write("a.txt", "a");
        project.write("a.reqs", R"({"elements": [{"id": "R1"}, {"id": "R2"}]})");
        project.write("out/a.c", "a.c");
        project.write("out/b.c", "b.c");
        project.write("out/a.reqs", R"({"elements": [{"id": "R1"}, {"id": "R2"}]})");
        // One update after all the writes puts the files into the graph, so a test can look up
        // their artifacts before it records anything.
        project.update();
    }

    /// The write fails with that message, and leaves no trace in memory or in the file.
    template <class Id, class... Arguments>
    void expectRefused(const Task& task, const Arguments&... arguments) {
        const std::string before = snapshot();
        EXPECT_THAT([&] { record(task); }, ThrowsId<Id>(arguments...));
        EXPECT_EQ(snapshot(), before);
        // After closing, the graph has to be loaded again, so the next snapshot compares what was
        // stored and not what was held in memory.
        project.close();
        EXPECT_EQ(snapshot(), before);
    }
};

TEST(UniquenessPolicy, ATextThatNamesNoPolicyMeansError) {
    // The match ignores case but not blanks: "Increment" is accepted, while "replace " with its
    // trailing space falls back to error.
    const std::pair<const char*, const char*> cases[] = {
        {"replace", "replace"}, {"Increment", "increment"}, {"IGNORE", "ignore"},
        {"error", "error"},     {"replace ", "error"},      {"", "error"},
    };
    for (const auto& [text, policy] : cases) {
        EXPECT_EQ(EvidenceBuilder::toString(EvidenceBuilder::uniquenessPolicyFromString(text)),
                  policy);
    }
    // 7 is no value of the enumeration and also prints as error. A builder on which no policy was
    // set starts from Error as well.
    EXPECT_EQ(EvidenceBuilder::toString(Policy(7)), "error");
    EXPECT_EQ(EvidenceBuilder("build", "a").getUniquenessPolicy(), Policy::Error);
}

// Only an artifact or a task can be compared later. Anything else that comes as an item, such as
// a storage, would be taken for a task that is gone, and make the task stale for good.
TEST_F(Recording, AnItemThatIsNeitherAnArtifactNorATaskIsLeftOutWithAWarning) {
    using artifactservice::staleness::BaselineCompressor;
    const Uuid task = record({"upstream", {"a.txt"}, {"out/a.c"}});
    const Artifact file = project.artifact("a.txt");
    // Wrapping the element of the file's storage gives an Item that is neither of the two kinds
    // the compressor accepts.
    const Item storage(&file.getStorage().element());
    const std::vector<Item> items = {storage, evidence(task), file};

    LogCapture log("BaselineCompressor");
    const auto inputs = BaselineCompressor::compressInputBaseline(project.graph(), items, {});
    const auto outputs = BaselineCompressor::compressOutputBaseline(project.graph(), items);

    const auto warning = "WARN Unknown item type in input baseline compression.";
    // One warning comes from each of the two calls, with the same text for inputs and outputs.
    EXPECT_THAT(log.lines(), ElementsAre(warning, warning));
    EXPECT_THAT(inputs.items, UnorderedElementsAre(task, file.getUuid()));
    EXPECT_THAT(inputs.tasks, ElementsAre(task));
    EXPECT_THAT(inputs.artifacts, ElementsAre(Pair(file.getUuid(), file.getChecksum())));
    EXPECT_THAT(outputs.items, UnorderedElementsAre(task, file.getUuid()));
    // A task among the outputs is kept in items but does not become a task dependency, whereas
    // among the inputs it appears in both.
    EXPECT_THAT(outputs.tasks, IsEmpty());
    EXPECT_EQ(outputs.artifacts, inputs.artifacts);
}

TEST_F(Recording, EvidenceHoldsOneEntryPerFileAndOneRelationshipPerItem) {
    const Uuid upstream = record({"upstream", {"a.txt"}, {"out/a.c"}});
    const Uuid named = record({"named"});
    const gdb::QueryConfiguration units(gdb::queries::allUnits);
    // Two elements share one file, one input is a derived file, one is a task given by uuid, and
    // the same query is given twice.
    const auto builder =
        Task{"a", {"a.reqs#R1", "a.reqs#R2", "out/a.c"}, {}, {named}, {units, units}}.builder();
    builder->setOutputsByUuid({project.artifact("out/b.c").getUuid()});

    const TaskEvidence task = evidence(service().addTaskEvidence(builder));

    std::vector<Item> files, tasks, inputs;
    for (const auto& entry : task.getArtifactBaseline()) {
        files.push_back(entry.getReference());
        EXPECT_EQ(entry.getChecksum(), entry.getReference().getChecksum());
    }
    for (const auto& entry : task.getTaskBaseline())
        tasks.push_back(entry.getReference());
    for (const auto& relationship : task.getIncomingRelationships())
        inputs.push_back(relationship.getSourceItem());
    // R1 and R2 both come down to a.reqs, so with out/a.c and the output out/b.c there are three
    // entries and not four.
    EXPECT_THAT(files, UnorderedElementsAre(project.artifact("a.reqs"), project.artifact("out/a.c"),
                                            project.artifact("out/b.c")));
    // No input names upstream; it is here because it made out/a.c. The relationships below hold
    // only what was named as an input, so upstream is absent from them, as is the output.
    EXPECT_THAT(tasks, UnorderedElementsAre(evidence(upstream), evidence(named)));
    EXPECT_THAT(inputs, UnorderedElementsAre(project.artifact("a.reqs", "R1"),
                                             project.artifact("a.reqs", "R2"),
                                             project.artifact("out/a.c"), evidence(named)));
    // The second, identical query adds no entry.
    EXPECT_EQ(task.getQueryBaseline().size(), 1u);
    EXPECT_EQ(project.graph().getDerivingTaskEvidence(project.artifact("out/b.c")), task);
    EXPECT_EQ(judge(task.getUuid()), "");
}

TEST_F(Recording, TheTaskOfEveryElementOfADerivedFileIsFoundInOneLookThroughTheFile) {
    // Large enough to tell the two costs apart: the limit below is 4 * 300 = 1200, while a look
    // through the file for each element would come to about 300 * 300 = 90,000.
    constexpr std::size_t count = 300;
    std::string elements;
    std::vector<std::string> inputs;
    for (std::size_t element = 0; element < count; ++element) {
        const auto id = "E" + std::to_string(element);
        elements += std::string(element ? ", " : "") + R"({"id": ")" + id + R"("})";
        inputs.push_back("out/many.reqs#" + id);
    }
    project.write("out/many.reqs", R"({"elements": [)" + elements + "]}");
    project.update();
    // Only E7 is named as an output, while the consumer names all 300 elements. The maker must
    // still appear exactly once in the consumer's task baseline.
    const Uuid maker = record({"maker", {}, {"out/many.reqs#E7"}});

    const auto before = project.graph().getDerivingTaskWork();
    const TaskEvidence task = evidence(record({"consumer", inputs}));

    // Each element has its containment and, at most, its task; looking through the file once for
    // each element would be `count` times that.
    EXPECT_LE(project.graph().getDerivingTaskWork() - before, 4 * count);
    std::vector<Item> upstream;
    for (const auto& entry : task.getTaskBaseline())
        upstream.push_back(entry.getReference());
    EXPECT_THAT(upstream, ElementsAre(evidence(maker)));
}

TEST_F(Recording, AnalysingAnInputAgainKeepsItsLinkToTheTask) {
    const Uuid task = record({"a", {"a.reqs", "a.reqs#R1"}});

    // R2 goes and R1 stays, so the file is really analysed anew while both items that the task is
    // linked to survive.
    project.write("a.reqs", R"({"elements": [{"id": "R1"}]})");
    project.update();

    EXPECT_EQ(evidence(task).getIncomingRelationships().size(), 2u);
}

TEST_F(Recording, WhatCannotBeVouchedForMakesATaskStaleFromTheStart) {
    // The file was analysed successfully in the constructor, so its artifact is known and only its
    // latest analysis has failed.
    project.write("a.reqs", "{ broken");
    project.update();
    // The start point is a random uuid that belongs to no artifact, which makes the query fail
    // when it runs.
    gdb::QueryConfiguration designOfNothing(gdb::queries::unitDesign);
    designOfNothing.setParameter(gdb::queries::startPointUuid, uuidToUString(randomUuid()));
    // Recording succeeds in every case, and the first verdict is already stale though nothing
    // changed in between. out/a.c gives T and not D, because the file itself is intact and only
    // its maker is unknown.
    const std::pair<Task, std::string> cases[] = {
        {{"missing file", {"missing.txt"}}, "D"},
        {{"missing element", {"a.txt#R9"}}, "D"},
        {{"element of a missing file", {"missing.reqs#R1"}}, "D"},
        {{"file outside the project", {"/etc/passwd"}}, "D"},
        {{"unknown uuid", {}, {}, {randomUuid()}}, "D"},
        {{"failed analysis", {"a.reqs"}}, "D"},
        {{"missing output", {}, {"out/missing.c"}}, "D"},
        {{"derived input that no task made", {"out/a.c"}}, "T"},
        {{"query with an error", {}, {}, {}, {designOfNothing}}, "Q"},
    };
    for (const auto& [task, expected] : cases)
        EXPECT_EQ(judge(record(task)), expected) << task.name;
}

TEST_F(Recording, WhatHappensWhileTheTaskRunsIsNoticed) {
    const Uuid upstream = record({"upstream"});
    const auto edited = Task{"edited", {"a.txt"}}.builder();
    const auto removed = Task{"removed", {"a.reqs"}, {}, {upstream}}.builder();
    // Taking the input baselines here fixes what the tasks read. addTaskEvidence later keeps these
    // baselines, so the changes made in between show up as differences; a baseline taken only at
    // the end would already contain them.
    service().saveInputBaseline(edited);
    service().saveInputBaseline(removed);

    project.write("a.txt", "edited");
    project.remove("a.reqs");
    project.update();
    // This replaces the evidence that the second builder was baselined against, which adds the T
    // to the D of its removed file.
    record({.name = "upstream", .policy = Policy::Replace});

    EXPECT_EQ(judge(service().addTaskEvidence(edited)), "D");
    EXPECT_EQ(judge(service().addTaskEvidence(removed)), "DT");
}

TEST_F(Recording, ABaselineAnalysesItsOwnFilesUnlessToldNotTo) {
    // None of these writes is followed by an update, so until a baseline analyses a file the graph
    // keeps the state from the constructor.
    project.write("a.txt", "edited");
    project.write("a.reqs", R"({"elements": [{"id": "R1"}]})");
    project.write("out/new.c", "new");
    project.write("other.txt", "other");
    const Uuid other = service().addArtifact(u"other.txt");
    const auto unanalysed = Task{"unanalysed", {"a.txt"}}.builder();
    // With this off, the baseline takes the checksum the graph already has, that of "a". The edit
    // then counts as a change once the project is updated.
    unanalysed->setAutoAnalyze(false);

    const Uuid old = service().addTaskEvidence(unanalysed);
    // Covers the three ways a file gets into a baseline: an input address, an output address, and
    // the uuid of an element, which must lead to the analysis of its file a.reqs.
    const Uuid current =
        record({"a", {"a.txt"}, {"out/new.c"}, {project.artifact("a.reqs", "R1").getUuid()}});

    // The file belongs to neither baseline, so recording has left it without a checksum.
    EXPECT_EQ(findArtifactByUuid(project.graph().getModel(), other).getChecksum(), "");
    project.update();
    EXPECT_EQ(judge(old), "D");
    EXPECT_EQ(judge(current), "");
}

/// The text of the BaselineNotAnalyzed that the call throws.
std::string whyNotAnalyzed(const std::function<void()>& call) {
    try {
        call();
    } catch (const Exception<BaselineNotAnalyzed>& exception) {
        return fl::i18n::to_string(exception.GetUnicodeMessageTxt());
    }
    // Reached when the call returns normally, so that the caller's comparison fails with a
    // readable text. Exceptions of other types pass through.
    return "no BaselineNotAnalyzed";
}

TEST_F(Recording, NoBaselineIsTakenFromACancelledAnalysis) {
    // There is no update after this write, so recording has to analyse the file itself and can be
    // interrupted while doing so.
    project.write("a.txt", "what the task reads");
    const auto builder = Task{"a", {"a.txt"}}.builder();

    utils::MainLoop::setInterrupted(true);
    EXPECT_THAT(whyNotAnalyzed([&] { service().addTaskEvidence(builder); }),
                HasSubstr("It was canceled, or its result could not be stored."));
    // The flag is not tied to this project or builder, so it must be cleared before the retry and
    // before other tests run.
    utils::MainLoop::setInterrupted(false);

    // The failed attempt leaves the builder unbaselined, which is what allows the retry with the
    // same object.
    EXPECT_FALSE(builder->getInputBaselined());
    const Uuid task = service().addTaskEvidence(builder);
    // This restores the content from before the test. Had the baseline kept the old checksum, the
    // verdict would be empty; D proves that it holds what the task really read.
    project.write("a.txt", "a");
    project.update();
    EXPECT_EQ(judge(task), "D");
}

TEST_F(Recording, NoBaselineIsTakenOfAFileThatIsBeingWrittenAndTheErrorSaysSo) {
    FakeHandlerService fake;
    // Another program writes it again at every analysis, until it has done.
    project.write("a.fake", "what the task reads");
    bool writing = true;
    std::string next = "being written";
    // Each analysis appends a dot, giving "being written.", then "being written..", so the file
    // never matches what was just read until the flag is cleared.
    fake.on["analyze"] = [&](ArtifactHandler&) {
        if (writing)
            project.write("a.fake", next += '.');
    };
    const auto builder = Task{"a", {"a.fake"}}.builder();

    EXPECT_EQ(whyNotAnalyzed([&] { service().addTaskEvidence(builder); }),
              "The task's baseline was not saved, because the analysis of 'a.fake' did not "
              "finish. The file changed while it was read. Try again once it has been written.");
    EXPECT_FALSE(builder->getInputBaselined());
    EXPECT_THAT(project.messages, testing::IsEmpty());

    writing = false;
    const Uuid task = service().addTaskEvidence(builder);
    project.update();
    EXPECT_EQ(judge(task), "");
}

TEST_F(Recording, ABaselineFixesTheInputsButOutputsCanBeSetAgain) {
    const auto builder = Task{"a", {"a.txt"}, {"out/a.c"}}.builder();
    service().saveInputBaseline(builder);
    service().saveOutputBaseline(builder);

    // Once baselined, the inputs refuse a second baseline and all three setters. The single
    // address that remains shows that a refused setter did not empty the list.
    EXPECT_THROW(service().saveInputBaseline(builder), Exception<InputBaselined>);
    EXPECT_THROW(service().saveOutputBaseline(builder), Exception<OutputBaselined>);
    EXPECT_THROW(builder->setInputsByAddress({}), Exception<InputBaselined>);
    EXPECT_THROW(builder->setInputsByUuid({}), Exception<InputBaselined>);
    EXPECT_THROW(builder->setInputQueries({}), Exception<InputBaselined>);
    EXPECT_EQ(builder->getInputAddresses().size(), 1u);

    builder->setOutputsByAddress(Task::pairs({"out/b.c"}));
    EXPECT_FALSE(builder->getOutputBaselined());
    const Uuid task = service().addTaskEvidence(builder);
    project.remove("out/a.c");
    project.update();
    EXPECT_EQ(judge(task), "");
    project.remove("out/b.c");
    project.update();
    EXPECT_EQ(judge(task), "D");
}

TEST_F(Recording, ABuilderWhoseInputBaselineFailedIsNeverWritten) {
    const auto builder = Task{"a", {"a.txt"}, {}, {}, {gdb::QueryConfiguration(u"Nope")}}.builder();
    const auto namesTheQuery = testing::ThrowsMessage<std::exception>(testing::HasSubstr("Nope"));
    const std::string before = snapshot();

    EXPECT_THAT([&] { service().saveInputBaseline(builder); }, namesTheQuery);
    // The builder counts as baselined although the call threw. The next attempt therefore reports
    // the same failure again and does not go on to write evidence from an incomplete baseline.
    EXPECT_TRUE(builder->getInputBaselined());
    EXPECT_THAT([&] { service().addTaskEvidence(builder); }, namesTheQuery);

    EXPECT_EQ(snapshot(), before);
}

TEST_F(Recording, ABuilderWhoseOutputBaselineFailedIsWrittenOnlyWithNewOutputs) {
    // a.txt lies outside the derived folder, so it is a source file and is refused as an output.
    const auto builder = Task{"a", {}, {"a.txt"}}.builder();

    EXPECT_THROW(service().addTaskEvidence(builder), Exception<SourceOutputArtifact>);
    EXPECT_TRUE(builder->getOutputBaselined());
    EXPECT_THROW(service().addTaskEvidence(builder), Exception<SourceOutputArtifact>);

    // New outputs discard the remembered failure together with the old baseline, so the same
    // builder can be written after all.
    builder->setOutputsByAddress(Task::pairs({"out/a.c"}));
    EXPECT_EQ(judge(service().addTaskEvidence(builder)), "");
}

TEST_F(Recording, EmptyArgumentsAreRefused) {
    EXPECT_THROW(service().saveInputBaseline(nullptr), std::invalid_argument);
    EXPECT_THROW(service().saveOutputBaseline(nullptr), std::invalid_argument);
    EXPECT_THROW(service().addTaskEvidence(nullptr), std::invalid_argument);
    // A query configuration without a name is refused by the setter itself, before the service is
    // involved.
    EXPECT_THROW(Task{"a"}.builder()->setInputQueries({gdb::QueryConfiguration()}),
                 std::invalid_argument);
}

TEST_F(Recording, IncrementTakesTheFirstFreeNumber) {
    const auto builder = Task{.name = "a", .policy = Policy::Increment}.builder();
    builder->getTemplate().setCustomData(u"log", u"a.log");
    // Occupies a#2 in advance, so three writes of one builder give a, a#1 and, skipping the taken
    // number, a#3.
    record({"a#2"});

    for (const char* expected : {"a", "a#1", "a#3"}) {
        const TaskEvidence task = evidence(service().addTaskEvidence(builder));
        EXPECT_EQ(task.getCustomId(), expected);
        EXPECT_EQ(task.getCustomData(u"log"), u"a.log");
    }
}

TEST_F(Recording, ReplaceStartsAfreshAndMakesTheTasksDownstreamStale) {
    const Task compile{
        .name = "a", .inputs = {"a.txt"}, .outputs = {"out/a.c"}, .policy = Policy::Replace};
    const Uuid old = record(compile);
    const Uuid link = record({"link", {"out/a.c"}, {"out/b.c"}});

    const Uuid renewed = record(compile);

    EXPECT_FALSE(evidence(old));
    EXPECT_EQ(judge(renewed), "");
    // The content of out/a.c is unchanged, so there is no D. The link task was baselined against
    // the old evidence, which is gone, and the renewed one does not stand in for it.
    EXPECT_EQ(judge(link), "T");
}

TEST_F(Recording, ATaskThatFeedsOnTheEvidenceItReplacesIsStale) {
    record({"a", {}, {"out/a.c"}});
    record({"b", {"out/a.c"}, {"out/b.c"}});

    // The new run reads out/b.c, made by b, and b depends on the evidence that is replaced here.
    // Its loss makes b stale, and b in turn the new run, though no file has changed.
    const Uuid task = record(
        {.name = "a", .inputs = {"out/b.c"}, .outputs = {"out/a.c"}, .policy = Policy::Replace});

    EXPECT_EQ(judge(task), "T");
}

TEST_F(Recording, ErrorAndIgnoreKeepTheExistingEvidence) {
    record({"a", {"a.txt"}, {"out/a.c"}});
    const std::string before = snapshot();

    // An ignored write returns the nil uuid, not the uuid of the evidence that already exists.
    EXPECT_EQ(record({.name = "a", .inputs = {"a.reqs"}, .policy = Policy::Ignore}), nilUuid);
    EXPECT_EQ(snapshot(), before);
    expectRefused<TaskUniquenessViolation>({"a", {"a.reqs"}}, "build", "a");
    // A value that names no policy would otherwise add entries to the existing evidence.
    expectRefused<TaskUniquenessViolation>({"a", {"a.reqs"}, {}, {}, {}, Policy(7)}, "build", "a");
}

TEST_F(Recording, ARefusedWriteLeavesTheGraphAsItWasUnderEveryPolicy) {
    record({"a", {"a.txt"}, {"out/a.c"}});
    // Gives the existing evidence a dependent, so a replacement that was only partly undone would
    // show in the snapshot as a lost link.
    record({"downstream", {"out/a.c"}});
    const auto shared = uuidToString(project.artifact("out/a.reqs").getUuid());

    // The name is taken under every policy, yet Error and Ignore also report the fault in the
    // files, so the inputs and outputs are checked before the policy decides anything.
    for (const Policy policy :
         {Policy::Replace, Policy::Increment, Policy::Error, Policy::Ignore}) {
        SCOPED_TRACE(EvidenceBuilder::toString(policy));
        // R1 is read and R2 is written, but both lie in one file. The cycle is judged by file, and
        // the error carries the uuid of the file.
        expectRefused<CyclicArtifactDependency>(
            {"a", {"out/a.reqs#R1"}, {"out/a.reqs#R2"}, {}, {}, policy}, shared);
        // Of the three outputs the first is a valid derived file and the other two are sources;
        // the error names R2, the earlier of these.
        expectRefused<SourceOutputArtifact>(
            {"a", {}, {"out/b.c", "a.reqs#R2", "a.txt"}, {}, {}, policy}, u"R2");
    }
}

TEST_F(Recording, ACycleUpstreamRefusesTheWriteAndBringsReplacedEvidenceBack) {
    record({"a", {"a.txt"}, {"out/a.c"}});
    record({"downstream", {"out/a.c"}});
    const Uuid first = record({"first"});
    const Uuid second = record({"second", {}, {}, {first}});
    // Recording only ever links a new task to older ones, so a cycle takes the graph's own API.
    evidence(first).createIntoTaskBaseline(evidence(second));
    LogCapture log("TaskDependencySorter");

    // The new task depends on second, which now depends on first and back on second. The evidence
    // to be replaced must be present again afterwards, with its link to downstream.
    expectRefused<CyclicTransientDependency>({"a", {}, {}, {second}, {}, Policy::Replace}, "a");

    EXPECT_THAT(log.lines(), ElementsAre("WARN Cyclic dependency involving task first."));
    expectRefused<CyclicTransientDependency>({"a", {}, {}, {second}, {}, Policy::Increment}, "a");
    // The cycle stops only tasks that depend on it. This one depends on the maker of out/a.c and
    // is written.
    EXPECT_NE(record({"elsewhere", {"out/a.c"}}), nilUuid);
}

} // namespace

} // namespace alm::test
