/*
 * Exercises the conversion between host values and native ones, and the way of native events to
 * host listeners. Calls on objects run through the registered records, while the value tests also
 * use Marshaler directly. Where the order of checks matters, several things are wrong at once and
 * the message tells which was noticed first. The event tests emit from a second thread and run the
 * main loop by hand, so that delivery can be observed step by step.
 */
#include "foundation/MainLoop.h"
#include "project/TestProject.h"
#include "src/zi/HostCalls.h"
#include "support/Messages.h"
#include "zi/HostClasses.h"

#include <thread>

namespace alm::test {

namespace {

using Kestrova::String;
using testing::ElementsAre;
using zcos::factory::Marshaler;
using zx::CellArray;
using zx::EnumerationArray;
using zx::ObjectArray;
using zx::Value;

const Value number = std::uint64_t{2};
// Names a class but holds no object, so the method lookup by class name works while the object
// check fails.
const Value noService = ObjectArray{"alm.ArtifactService"};

Value makeBuilder() {
    return construct("alm.internal.EvidenceBuilder", {u"build", u"brake"});
}

class Marshalling : public testing::Test {
protected:
    TestProject project;
    Value service = Marshaler<ArtifactService::SharedPtr>::ToZ(project.service());
};

TEST_F(Marshalling, OnlyAResultRaisesARequestedCountOfZero) {
    const auto countAfter = [&](const char* name, Values arguments, std::uint32_t requested) {
        zcos::Call call{arguments, requested};
        try {
            findMethod(classOf(service), name, arguments.size()).invoke(call);
        } catch (const std::runtime_error&) {
            EXPECT_TRUE(call.result.isAbsent());
        }
        return call.resultCount;
    };

    // A method with a result gives one value even if none is requested, so 0 becomes 1, while a
    // request of 2 stays.
    EXPECT_EQ(countAfter("isUnanalyzedProject", {service}, 0), 1);
    EXPECT_EQ(countAfter("isUnanalyzedProject", {service}, 2), 2);
    EXPECT_EQ(countAfter("ArtifactService", {}, 0), 1);
    // Without a result the count stays 0: forceFullAnalysis returns nothing, and
    // touchArtifactByUuid declares a logical but throws on a text that is no uuid.
    EXPECT_EQ(countAfter("forceFullAnalysis", {service}, 0), 0);
    EXPECT_EQ(countAfter("touchArtifactByUuid", {service, u"no uuid"}, 0), 0);
}

TEST_F(Marshalling, AMethodConvertsInOrderAndChecksItsObjectLastButASetterFirst) {
    // The empty cell array converts, so the missing object is what fails; the number below does
    // not, and its conversion error comes before the object check.
    EXPECT_THAT([] { call(noService, "getStaleness", {CellArray{}}); },
                failsWith("Invalid object"));
    EXPECT_THAT([] { call(noService, "getStaleness", {number}); }, failsWith("cell array"));
    // The adapter parses, and so after the check.
    EXPECT_THAT([] { call(noService, "openArtifact", {u"no uuid"}); }, failsWith("Invalid object"));
    EXPECT_THAT([] { call(noService, "saveArtifacts", {number, number}); }, failsWith("alm.Graph"));

    const Value noBuilder = ObjectArray{"alm.internal.EvidenceBuilder"};
    // The number is no valid uuid list either, yet the object is reported, so this setter checks
    // it before converting.
    EXPECT_THAT([&] { write(noBuilder, "InputUuids", number); }, failsWith("Invalid object"));
    // Except the queries' setter, which converts them first.
    EXPECT_THAT([&] { write(noBuilder, "InputQueries", number); },
                failsWith("alm.gdb.QueryConfiguration"));
    EXPECT_THAT(
        [&] { write(noBuilder, "InputQueries", ObjectArray{"alm.gdb.QueryConfiguration"}); },
        failsWith("alm.internal.EvidenceBuilder"));
}

// The system would end the path at the NUL, and so name another file.
TEST_F(Marshalling, APathWithANulIsRefusedBeforeAnythingElse) {
    // The length is given because the constructor would otherwise stop at the NUL and keep just
    // the a.
    const std::u16string cut(u"a\0/../b", 7);
    std::size_t paths = 0;
    hostClass("alm.ArtifactService");
    for (const auto* owner : zcos::COSClass::getAllClasses()) {
        std::vector<const zcos::Method*> records;
        for (const auto& method : owner->methods)
            records.push_back(&method);
        for (const auto& property : owner->properties) {
            if (property.setter)
                records.push_back(&*property.setter);
        }
        for (const auto* record : records) {
            for (std::size_t i = 0; i < record->arguments.size(); ++i) {
                if (!record->arguments[i].isPath)
                    continue;
                // Nothing else is valid either: not the object, nor another argument.
                Values arguments(record->arguments.size(), number);
                arguments[i] = cut;
                EXPECT_THAT([&] { test::invoke(*record, arguments); }, failsWith("NUL character"))
                    << owner->getFullName() << '.' << record->name;
                ++paths;
            }
        }
    }
    // Guards against a loop that finds nothing and against a path losing its mark: 7 arguments in
    // the service, 2 address setters in the builder, 8 in the file cache and 6 in the file
    // contents.
    EXPECT_EQ(paths, 23u);

    // Of an address pair only the path is one.
    const auto builder = makeBuilder();
    EXPECT_THAT(
        [&] {
            write(builder, "InputAddresses", String{{1, 2}, {cut, u"e"}});
        },
        failsWith("NUL character"));
    EXPECT_THAT(
        [&] {
            // Two rows of one column are two paths, so the second is checked too. The 1 by 2 array
            // below holds one path and a second column, whose NUL is kept and read back.
            write(builder, "InputAddresses", String{{2, 1}, {u"a", cut}});
        },
        failsWith("NUL character"));
    write(builder, "InputAddresses", String{{1, 2}, {u"a", cut}});
    EXPECT_EQ(read(builder, "InputAddresses"), Value(String{{1, 2}, {u"a", cut}}));
}

TEST_F(Marshalling, AnObjectOfAnotherClassOrWithoutANativeOneIsRefused) {
    const auto unbound = construct("alm.ArtifactService");
    const auto graph = call(service, "getGraph");
    const auto& reset = findMethod(classOf(service), "reset", 1);

    for (const auto& self : {unbound, graph, number, Value()})
        EXPECT_THAT([&] { test::invoke(reset, {self}); }, failsWith("alm.ArtifactService"));
    EXPECT_THAT([&] { test::invoke(reset, {}); }, failsWith("number of arguments"));
    EXPECT_THAT([&] { call(service, "addTaskEvidence", {graph}); }, failsWith("Invalid object"));
    EXPECT_THAT(
        [&] {
            call(service, "saveArtifacts", {graph, graph});
        },
        failsWith("alm.internal.AddressAndType"));
    EXPECT_THAT([&] { write(makeBuilder(), "InputQueries", graph); }, failsWith("Invalid object"));
}

TEST_F(Marshalling, AnEmptyResultKeepsItsDeclaredClassAndShape) {
    EXPECT_EQ(call(service, "resolveStorageHandler", {u"/elsewhere"}),
              Value(ObjectArray{"alm.StorageHandler"}));
    EXPECT_EQ(call(service, "getStaleness", {Value()}),
              Value(ObjectArray{"alm.internal.StalenessStatus", {}, true}));
    EXPECT_EQ(read(construct("alm.internal.OpaqueFileContents"), "ResultSetUuids"),
              Value(CellArray{}));

    const auto builder = makeBuilder();
    // Empty lists keep their columns: 0 by 2 for addresses, 0 by 1 for uuids.
    EXPECT_EQ(read(builder, "InputQueries"), Value(ObjectArray{"alm.gdb.QueryConfiguration"}));
    EXPECT_EQ(read(builder, "InputAddresses"), Value(String{{0, 2}, {}}));
    EXPECT_EQ(read(builder, "InputUuids"), Value(String{{0, 1}, {}}));
}

TEST(MarshallingValues, ATextListIsAStringArrayOrACellArrayOfTexts) {
    const auto convert = &Marshaler<std::vector<std::string>>::FromZ;

    EXPECT_THAT(convert(Value()), testing::IsEmpty());
    EXPECT_THAT(convert(String{{1, 2}, {u"a", u"ä"}}), ElementsAre("a", "ä"));
    EXPECT_THAT(convert(CellArray{{u"a", u""}}), ElementsAre("a", ""));

    EXPECT_THAT([&] { convert(u"a"); }, failsWith("cell array"));
    // Cells are counted from 0, and the trailing space keeps 1 from matching 10. An absent value
    // is an empty list as a whole but an error inside a cell.
    EXPECT_THAT([&] { convert(CellArray{{u"a", number}}); }, failsWith("Cell 1 "));
    EXPECT_THAT([&] { convert(CellArray{{Value()}}); }, failsWith("Cell 0 "));
    EXPECT_THROW(convert(String{{1, 1}, {std::nullopt}}),
                 Exception<host_string::MissingNotSupported>);
}

TEST(MarshallingValues, AForeignEnumerationValueCountsAsZero) {
    const auto type = [](const Value& value) {
        return static_cast<int>(Marshaler<TransactionType>::FromZ(value));
    };
    // Only the first element counts, so 4 and 2 give 4. An empty array, another enumeration's 2
    // and a plain number 2 give 0.
    EXPECT_EQ(type(EnumerationArray{"alm.TransactionType", {4, 2}}), 4);
    EXPECT_EQ(type(EnumerationArray{"alm.TransactionType", {}}), 0);
    EXPECT_EQ(type(EnumerationArray{"alm.StalenessType", {2}}), 0);
    EXPECT_EQ(type(number), 0);

    const auto checks = &Marshaler<std::vector<StalenessType>>::FromZ;
    EXPECT_THAT(checks(EnumerationArray{"alm.StalenessType", {3, 1}}),
                ElementsAre(StalenessType::Query, StalenessType::Direct));
    EXPECT_THAT(checks(EnumerationArray{"alm.TransactionType", {3}}),
                ElementsAre(StalenessType::All));
    EXPECT_THAT(checks(Value()), testing::IsEmpty());
}

TEST(MarshallingValues, AddressesAreOneOrTwoColumnsAndAFailureChangesNothing) {
    const auto builder = makeBuilder();
    // Elements run down the columns: one column of a and b reads back as the rows a, empty and b,
    // empty.
    write(builder, "InputAddresses", String{{2, 1}, {u"a", u"b"}});
    EXPECT_EQ(read(builder, "InputAddresses"), Value(String{{2, 2}, {u"a", u"b", u"", u""}}));

    const Value pairs = String{{2, 2}, {u"a", u"b", u"in a", u"in b"}};
    write(builder, "InputAddresses", pairs);
    const auto texts = [](std::vector<std::size_t> dimensions, std::size_t count) {
        return String{std::move(dimensions), {count, u"x"}};
    };
    // Refused are zero and three columns, even without rows, a third dimension, a lone text and a
    // cell array.
    for (const auto& value : Values{texts({0, 0}, 0), texts({0, 3}, 0), texts({2, 3}, 6),
                                    texts({2, 2, 2}, 8), u"a", CellArray{{u"a"}}}) {
        EXPECT_THROW(write(builder, "InputAddresses", value),
                     Exception<artifact_service::InvalidAddressFormat>);
    }
    // The c before the missing text is readable, so a setter that stored while it converted would
    // lose the old pairs.
    EXPECT_THROW(write(builder, "InputAddresses", String{{1, 2}, {u"c", std::nullopt}}),
                 Exception<host_string::MissingNotSupported>);
    EXPECT_EQ(read(builder, "InputAddresses"), pairs);
}

TEST(MarshallingValues, StatusesCompareByTheirFirstElementsAndCopyOnlyFromLiveOnes) {
    using Statuses = Marshaler<ArtifactService::StalenessStatuses>;
    const zi::StalenessStatus stale{.TaskUuid = randomUuid(), .QueryStale = true};
    auto source = Statuses::ToZ({stale, {}});
    const auto status = construct("alm.internal.StalenessStatus");

    // The second elements differ here and are not looked at.
    EXPECT_EQ(call(source, "eq", {Statuses::ToZ({stale, stale})}), Value(true));
    EXPECT_EQ(call(source, "eq", {status}), Value(false));
    // An empty array on the right compares unequal, but on the left there is no object to call,
    // which is an error.
    EXPECT_EQ(call(source, "eq", {Statuses::ToZ({})}), Value(false));
    EXPECT_THAT([&] { call(Statuses::ToZ({}), "eq", {status}); }, failsWith("Invalid object"));

    // The property yields a number that stands for the live native status; writing it to another
    // object copies the contents over.
    const auto identity = read(source, "selfCopyingProperty");
    write(status, "selfCopyingProperty", identity);
    EXPECT_EQ(call(status, "isequal", {source}), Value(true));

    // Releases the source, after which its number must be refused just like one that never named a
    // status.
    source = {};
    for (const auto& value : {identity, number}) {
        EXPECT_THAT([&] { write(status, "selfCopyingProperty", value); },
                    failsWith("Invalid object"));
    }
}

struct EventThreads : Marshalling {
    EventThreads() {
        utils::MainLoop::attach();
        classOf(service);
        zcos::factory::firstObject(service)->addListener(
            "GenericServiceEvent", [this](const zcos::EventData& data) {
                EXPECT_TRUE(utils::isMainThread());
                EXPECT_EQ(data.fields.at(0).second, service);
                names.push_back(std::get<std::u16string>(data.fields.at(2).second));
            });
    }
    ~EventThreads() override { utils::MainLoop::detach(); }

    void emitElsewhere() {
        // Joining at once means the event has been emitted before the test goes on, which keeps
        // the order fixed.
        std::thread(&ArtifactService::emitArtifactUpdateStarted, project.service()).join();
    }

    std::vector<std::u16string> names;
};

TEST_F(EventThreads, AnEventOfAnotherThreadWaitsForTheMainLoop) {
    emitElsewhere();
    // Emitted second but heard first: on the main thread listeners run at once, while the other
    // event waits for the loop.
    project.service()->emitArtifactUpdateEnded();
    EXPECT_THAT(names, ElementsAre(u"ArtifactUpdateEnded"));

    utils::MainLoop::processEvents();
    EXPECT_THAT(names, ElementsAre(u"ArtifactUpdateEnded", u"ArtifactUpdateStarted"));
}

TEST_F(EventThreads, AnEventIsDroppedWithoutItsHostObjectOrItsService) {
    emitElsewhere();
    // Drops the host object while the event is still waiting; the native service lives on in the
    // project.
    service = {};
    utils::MainLoop::processEvents();

    service = Marshaler<ArtifactService::SharedPtr>::ToZ(project.service());
    zcos::factory::firstObject(service)->addListener("GenericServiceEvent", [](auto&) { FAIL(); });
    emitElsewhere();
    // A weak pointer, so that the test itself does not keep the service alive; its expiry shows
    // that the waiting event does not either.
    const std::weak_ptr<ArtifactService> native = project.service();
    service = {};
    project.close();
    EXPECT_TRUE(native.expired());
    utils::MainLoop::processEvents();

    EXPECT_THAT(names, testing::IsEmpty());
}

TEST_F(EventThreads, WithoutAMainLoopOnlyTheMainThreadsEventsArrive) {
    utils::MainLoop::detach();
    // The other thread now has no loop to post to, so its event is lost rather than delivered by
    // the later processEvents.
    emitElsewhere();
    project.service()->emitArtifactUpdateEnded();
    utils::MainLoop::processEvents();

    EXPECT_THAT(names, ElementsAre(u"ArtifactUpdateEnded"));
}

} // namespace

} // namespace alm::test
