/*
 * Calls the service's operations by name with JSON arguments and checks the results, the errors
 * and the effects on a fake handler. The fixture passes each answer through JSON text, as a client
 * would receive it, and can put an analysed file in place first. The fake records the calls made
 * to it, and that record is cleared after the preparation, so a test sees only what its own calls
 * caused.
 */
#include "common/ThrowsId.h"
#include "foundation/Messages.h"
#include "project/FakeHandlerService.h"
#include "project/TestProject.h"
#include "services/OperationStatus.h"
#include "support/AddressAndType.h"

#include <nlohmann/json.hpp>

namespace alm::test {

namespace {

using nlohmann::json;
using project_except::InvalidServiceArgument;
using project_except::InvalidServiceCall;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::ThrowsMessage;

class ServiceCalls : public testing::Test {
protected:
    ServiceCalls() {
        // Gives each analysed file one element named "part", unless a test puts another action in
        // its place.
        fake.on["analyze"] = [this](ArtifactHandler& handler) {
            fake.addElement(handler, handler.getArtifact(), u"part");
        };
    }

    /// The result, as a client gets it after the way through JSON text.
    json call(const std::string& name, const json& arguments = nullptr) {
        // Writing the answer as text throws on ill-formed UTF-8, so a result with broken text
        // fails here. The size check makes sure that "result" is the only key.
        const auto answer = json::parse(project.service()->serviceCall(name, arguments).dump());
        EXPECT_EQ(answer.size(), 1u) << answer;
        return answer.at("result");
    }

    // Uses the address as content, so files at different addresses differ. Clearing the calls at
    // the end removes the analysis from the record.
    Artifact analysed(const std::string& address) {
        project.write(address, address);
        project.update();
        fake.calls.clear();
        return project.artifact(address);
    }

    static json uuidOf(const Artifact& artifact) {
        return {{"uuid", uuidToString(artifact.getUuid())}};
    }

    // Declared before the project, so the fake is there when the project is built and is destroyed
    // after it.
    FakeHandlerService fake;
    TestProject project;
};

TEST_F(ServiceCalls, AClientBringsAProjectUpToDate) {
    project.write("a.fake", "");
    const auto service = ArtifactService::get(project.root());
    const auto ask = [&](const char* name) { return service->serviceCall(name, {}).at("result"); };
    EXPECT_EQ(ask("isUnanalyzedProject"), true);

    // Reconciling only records work: transactions are pending afterwards, yet no handler has been
    // called.
    EXPECT_EQ(ask("reconcileOnce"), nullptr);
    EXPECT_EQ(ask("isUnanalyzedProject"), false);
    EXPECT_GT(ask("numPendingTransactions"), 0);
    EXPECT_THAT(fake.calls, IsEmpty());

    // Starts as null and is set from inside the analysis, so the later comparison with true also
    // proves that the handler ran.
    json whileAnalysing;
    fake.on["analyze"] = [&](ArtifactHandler&) { whileAnalysing = ask("isUpdatingArtifacts"); };
    EXPECT_EQ(ask("updateArtifacts"), nullptr);
    EXPECT_EQ(whileAnalysing, true);
    EXPECT_EQ(ask("isUpdatingArtifacts"), false);

    // Reconciling again finds nothing to do, which shows that the update has taken in everything.
    ask("reconcileOnce");
    EXPECT_EQ(ask("numPendingTransactions"), 0);
    // The result is a string that itself holds JSON, so it needs a second parse.
    EXPECT_EQ(json::parse(ask("transformToTree").get<std::string>())[0]["Label"], "Test");
}

TEST_F(ServiceCalls, AnUpdateIsCancelledThroughTheCallersStatus) {
    project.write("a.fake", "");
    const auto status = OperationStatus::create(1);
    // Cancelled before the call, so the update must stop without reaching a handler and leave its
    // work pending.
    status->cancel();

    project.service()->serviceCall("updateArtifacts", {}, status);

    EXPECT_THAT(fake.calls, IsEmpty());
    EXPECT_GT(call("numPendingTransactions"), 0);
}

TEST_F(ServiceCalls, AnArtifactIsDescribedWithTheStatusOfItsFile) {
    const auto file = analysed("sub/a.fake");
    const auto part = project.artifact("sub/a.fake", "part");
    const json ofFile{
        {"Label", "a.fake"}, {"Address", "sub/a.fake"}, {"Checksum", file.getChecksum()}};
    // The element carries its file's description under "Parent". No status appears as long as the
    // analysis was successful.
    json ofPart{{"Label", "part"}, {"Address", "part"}, {"Checksum", ""}, {"Parent", ofFile}};
    EXPECT_EQ(call("getArtifactByUuid", uuidOf(file)), ofFile);
    EXPECT_EQ(call("getArtifactByUuid", uuidOf(part)), ofPart);

    // The status is set on the file but expected in the description of its element, at the top
    // level. The nested description of the file stays as it was.
    file.setLastAnalysisStatus(AnalysisStatusType::ERROR);
    file.setLastAnalysisInfo(u"broken");
    ofPart.update({{"AnalysisStatus", "ERROR"}, {"AnalysisInfo", "broken"}});
    EXPECT_EQ(call("getArtifactByUuid", uuidOf(part)), ofPart);

    EXPECT_EQ(call("getArtifactByUuid", {{"uuid", ""}}), nullptr);
    // A uuid that no artifact has gives a null result and not an error.
    EXPECT_EQ(call("getArtifactByUuid", {{"uuid", uuidToString(randomUuid())}}), nullptr);
}

TEST_F(ServiceCalls, OnlyAnArtifactThatExistsIsOpened) {
    const auto file = analysed("a.fake");

    EXPECT_EQ(call("openArtifactByUuid", {{"uuid", uuidToString(randomUuid())}}), nullptr);
    EXPECT_EQ(call("openArtifactByUuid", uuidOf(file)), nullptr);

    // Both calls above answer null, so only the handler's record tells them apart: the unknown
    // uuid must not have reached it.
    EXPECT_THAT(fake.calls, ElementsAre("open a.fake"));
}

TEST_F(ServiceCalls, TheDirtyArtifactsCanBeHandedBackForSaving) {
    EXPECT_EQ(call("getDirtyArtifacts"), json::array());
    analysed("good.fake");
    analysed("bad.fake");
    fake.dirty = [&](ArtifactFactory& factory) {
        return std::vector{factory.createFile(fake.fileType, u"good.fake", {}),
                           factory.createFile(fake.fileType, u"bad.fake", {})};
    };
    // One of the two saves fails, so the answer can be checked to list just the artifact that was
    // not saved.
    fake.on["save"] = [](ArtifactHandler& handler) {
        if (handler.getArtifact().getAddress() == u"bad.fake")
            throw std::runtime_error("read-only");
    };

    // The list of dirty artifacts goes back exactly as it was received, which ties the format of
    // one call to that of the other.
    const auto failed = call("saveArtifacts", {{"addresses", call("getDirtyArtifacts")}});

    EXPECT_THAT(fake.calls, ElementsAre("save good.fake", "save bad.fake"));
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0]["Address"], "bad.fake");
    EXPECT_TRUE(project.artifact("good.fake"));
}

TEST_F(ServiceCalls, PendingWorkIsCountedAndListedByType) {
    const auto file = analysed("a.fake");
    project.service()->recordTransaction(TransactionType::Analysis, file.getUuid());
    // The nil uuid counts as an entry of its own, which makes two, and is listed below as an empty
    // AddressAndType.
    project.service()->recordTransaction(TransactionType::Analysis, nilUuid);

    EXPECT_EQ(call("getTransactionStatus"), json::parse(R"([
        {"type": "ANALYSIS", "num": 2}, {"type": "ELEMENT_RESOLUTION", "num": 0},
        {"type": "FILE_CHANGE", "num": 0}, {"type": "FILE_RESOLUTION", "num": 0},
        {"type": "SEARCH_PATH_UPDATE", "num": 0}, {"type": "SHARED_DATA_UPDATE", "num": 0}])"));
    // Both spellings, "Analysis" and "FILE_CHANGE", are accepted, and the answer repeats the name
    // as it was given.
    EXPECT_EQ(call("getTransactions", {{"type", "Analysis"}}),
              (json{{"type", "Analysis"},
                    {"num", 2},
                    {"artifacts", {AddressAndType(), AddressAndType(file)}}}));
    EXPECT_EQ(call("getTransactions", {{"type", "FILE_CHANGE"}}),
              json::parse(R"({"type": "FILE_CHANGE", "num": 0, "artifacts": []})"));
    // An unknown type name gives null, whereas a missing one is refused as an invalid argument in
    // the test of bad input.
    EXPECT_EQ(call("getTransactions", {{"type", "analysis\xFF"}}), nullptr);
}

TEST_F(ServiceCalls, InstalledTypesComeServiceByServiceFilesFirst) {
    const FakeHandlerService last("last");

    const auto groups = call("getInstalledArtifactTypes");

    EXPECT_EQ(groups.size(), 1u);
    EXPECT_THAT(groups.at("").dump(), HasSubstr(R"("fake_file","fake_element")"));
    // The closing bracket in the pattern pins the types of the service created last to the end of
    // the list.
    EXPECT_THAT(groups.at("").dump(), HasSubstr(R"("last_file","last_element"])"));
}

TEST_F(ServiceCalls, BadInputIsRefusedBeforeAnythingHappens) {
    const json record = AddressAndType(analysed("a.fake"));
    auto incomplete = record;
    incomplete.erase("Type");
    // Returns a callable, since the matchers must make the call themselves to catch what it
    // throws. It copies the name and arguments because it runs after this lambda has returned.
    const auto calling = [this](const char* name, json arguments) {
        return [=, this] { call(name, arguments); };
    };

    // Names are case-sensitive: "transformToTree" is served, "TransformToTree" is not.
    EXPECT_THAT(calling("TransformToTree", {}), ThrowsId<InvalidServiceCall>("TransformToTree"));
    EXPECT_THAT(calling("saveArtifacts", json::object()),
                ThrowsId<InvalidServiceArgument>("addresses"));
    EXPECT_THAT(calling("getArtifactByUuid", json::array({"uuid"})),
                ThrowsId<InvalidServiceArgument>("uuid"));
    EXPECT_THAT(calling("getTransactions", nullptr), ThrowsId<InvalidServiceArgument>("type"));

    // Present, but not of the argument's type.
    auto mistyped = record;
    mistyped["Type"] = 1;
    // In turn: a number, an array and null for a string, an object for an array, and arrays whose
    // records lack a type or have a number for it. A good record ahead of an incomplete one must
    // not be saved either, as the empty call record at the end confirms.
    const std::tuple<const char*, json, const char*> wrongTypes[] = {
        {"getTransactions", {{"type", 2}}, "type"},
        {"getArtifactByUuid", {{"uuid", {1}}}, "uuid"},
        {"openArtifactByUuid", {{"uuid", nullptr}}, "uuid"},
        {"saveArtifacts", {{"addresses", record}}, "addresses"},
        {"saveArtifacts", {{"addresses", {record, incomplete}}}, "addresses"},
        {"saveArtifacts", {{"addresses", {mistyped}}}, "addresses"}};
    for (const auto& [name, arguments, key] : wrongTypes)
        EXPECT_THAT(calling(name, arguments), ThrowsId<InvalidServiceArgument>(key)) << name;

    // These are strings, as required, but not uuids, so the error comes from reading the uuid and
    // is matched by its text.
    const std::tuple<const char*, json, const char*> cases[] = {
        {"getArtifactByUuid", {{"uuid", "1234"}}, "invalid uuid string"},
        {"openArtifactByUuid", {{"uuid", ""}}, "invalid uuid string"}};
    for (const auto& [name, arguments, text] : cases)
        EXPECT_THAT(calling(name, arguments), ThrowsMessage<std::exception>(HasSubstr(text)));

    EXPECT_THAT(fake.calls, IsEmpty());
    EXPECT_EQ(call("numPendingTransactions"), 0);
}

TEST_F(ServiceCalls, DeeplyNestedArgumentsDoNotOverflowTheStack) {
    // Code that recursed once per level would need 100,000 nested calls for either value.
    const auto deep = std::string(100'000, '[') + std::string(100'000, ']');
    const auto arguments =
        json::parse(R"({"uuid": )" + deep + R"(, "addresses": [{"IsValid": )" + deep + "}]}");

    EXPECT_EQ(call("isUpdatingArtifacts", arguments), false);
    // The lambda refers to the arguments instead of copying them, as copying nested json recurses
    // for each level.
    EXPECT_THAT([&] { call("getArtifactByUuid", arguments); },
                ThrowsId<InvalidServiceArgument>("uuid"));
    EXPECT_THAT([&] { call("saveArtifacts", arguments); },
                ThrowsId<InvalidServiceArgument>("addresses"));
}

TEST_F(ServiceCalls, IllFormedTextsAreRepairedInTheAnswer) {
    const auto file = analysed("a.fake");
    // The byte 0xFF never occurs in UTF-8, and 0xD800 below is half of a surrogate pair. Each must
    // come out as one U+FFFD, with the text around it kept.
    file.setChecksum("sum\xFF");
    file.setLabel({u'x', 0xD800});
    const auto described = call("getArtifactByUuid", uuidOf(file));
    EXPECT_EQ(described["Checksum"], "sum\uFFFD");
    EXPECT_EQ(described["Label"], "x\uFFFD");

    json record = AddressAndType(file);
    // Here the broken text arrives with the request. The record comes back among those not saved,
    // so its type must be repaired on the way out.
    record["Type"] = "type\xFF";
    EXPECT_EQ(call("saveArtifacts", {{"addresses", json::array({record})}})[0]["Type"],
              "type\uFFFD");
}

} // namespace

} // namespace alm::test
