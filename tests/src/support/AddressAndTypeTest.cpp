/*
 * Checks the JSON form of records that describe an artifact by uuid, address and type, plus the
 * same three values of a parent where there is one. Records are written and read back for an
 * invalid artifact, a file and an element, and then a complete record is damaged key by key to see
 * which exception reading raises.
 */
#include "support/AddressAndType.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

namespace alm::test {

namespace {

using nlohmann::json;

class AddressRecords : public testing::Test {
protected:
    qf::zero::Model model = qf::zero::Model::create();
    Artifact file = Artifact::Builder{"vq_req_file", u"größe.reqs"}.createFile(
        ArtifactStorage::Builder{"files", "project"}.createStorage(model));
    Artifact element = Artifact::Builder{"vq_req", u"R1"}.createElement(file);
};

TEST_F(AddressRecords, OnlyAnElementNamesAParent) {
    const std::vector records{AddressAndType(Artifact()), AddressAndType(file),
                              AddressAndType(element)};
    const json expected = {
        {{"IsValid", false}, {"Uuid", uuidToString(nilUuid)}, {"Address", ""}, {"Type", ""}},
        {{"IsValid", true},
         {"Uuid", uuidToString(file.getUuid())},
         {"Address", "größe.reqs"},
         {"Type", "vq_req_file"}},
        {{"IsValid", true},
         {"Uuid", uuidToString(element.getUuid())},
         {"Address", "R1"},
         {"Type", "vq_req"},
         {"ParentUuid", uuidToString(file.getUuid())},
         {"ParentAddress", "größe.reqs"},
         {"ParentType", "vq_req_file"}}};

    EXPECT_EQ(json(records), expected);
    EXPECT_EQ(expected.get<std::vector<AddressAndType>>(), records);
}

TEST_F(AddressRecords, AMissingOrMalformedKeyIsRefused) {
    const json complete = AddressAndType(element);
    for (const auto& [key, value] : complete.items()) {
        SCOPED_TRACE(key);
        auto damaged = complete;
        // No key holds a number, so 7 has the wrong type for each of them, the flag IsValid
        // included.
        damaged[key] = 7;
        EXPECT_THROW(damaged.get<AddressAndType>(), json::type_error);

        damaged.erase(key);
        // ParentUuid alone may be absent and then means no parent: ParentAddress is still in the
        // record but is ignored.
        if (key == "ParentUuid")
            EXPECT_EQ(damaged.get<AddressAndType>().parentAddress, u"");
        else
            EXPECT_THROW(damaged.get<AddressAndType>(), json::out_of_range);
    }

    auto badUuid = complete;
    // The value is a string, as required, but not a uuid, so the failure is not one of the JSON
    // library's own exceptions.
    badUuid["Uuid"] = "1234";
    EXPECT_THROW(badUuid.get<AddressAndType>(), std::runtime_error);
    for (const auto& notAnObject : {json(), json::array(), json("text")})
        EXPECT_THROW(notAnObject.get<AddressAndType>(), json::type_error);
}

} // namespace

} // namespace alm::test
