/*
 * Checks when an artifact counts as derived and how ids follow from names. A file gets its mark
 * from the derived folders set on the fixture's storage or from a mark of its own, and elements
 * share that of their file. The id tests compare ids made from names alone, without building the
 * artifacts first, and pin one of them to a fixed value.
 */
#include "artifacts/Relationship.h"
#include "artifacts/SharedProperty.h"
#include "artifacts/TaskEvidence.h"

#include <gtest/gtest.h>

#include <set>

namespace alm::test {

namespace {

class Artifacts : public testing::Test {
protected:
    Artifact file(std::u16string address) const {
        return Artifact::Builder{"file", std::move(address)}.createFile(storage);
    }

    // Declared before `storage`, which is created from it: members are initialised in the order of
    // their declaration.
    const qf::zero::Model model = qf::zero::Model::create();
    const ArtifactStorage storage = ArtifactStorage::Builder{"test", "s"}.createStorage(model);
};

TEST_F(Artifacts, AFileBelowADerivedFolderIsDerivedWithItsElements) {
    // Folders match by whole path segments: "out" covers "out/deep/a", but neither "output/a",
    // which only begins alike, nor a file that is itself called "out".
    storage.setDerivedFolders({u"out"});
    const auto generated = file(u"out/deep/a");

    EXPECT_TRUE((Artifact::Builder{"block", u"b"}.createElement(generated).getIsDerived()));
    EXPECT_FALSE(file(u"output/a").getIsDerived());
    EXPECT_FALSE(file(u"out").getIsDerived());

    storage.setDerivedFolders({});
    // The handle was made under the earlier list and still answers by the current one.
    EXPECT_FALSE(generated.getIsDerived());
    storage.setDerivedFolders({u""});
    EXPECT_TRUE(generated.getIsDerived());
}

TEST_F(Artifacts, AnElementSharesTheDerivedMarkOfItsFile) {
    const auto element = Artifact::Builder{"block", u"b"}.createElement(file(u"a"));
    element.setIsDerived(true);
    EXPECT_TRUE(element.getIsDerived() && element.getFile().getIsDerived());
}

TEST_F(Artifacts, DifferentNamesNeverShareAnId) {
    const auto fileId = Artifact::createFileId(u"a", storage.getUuid());
    // "ab" + "c" and "a" + "bc" run together to the same text, so an id has to keep the border
    // between its names, and the kind of thing it names as well.
    const std::vector ids{
        TaskEvidence::createId("ab", "c"),
        TaskEvidence::createId("a", "bc"),
        ArtifactStorage::createId("a", "bc"),
        SharedProperty::createId("a", u"bc"),
        fileId,
        Artifact::createElementId(u"a", fileId),
        // Ill-formed texts, which are alike once converted to UTF-8.
        Artifact::createFileId(u"\xd800", storage.getUuid()),
        Artifact::createFileId(u"\xd801", storage.getUuid()),
    };
    EXPECT_EQ(std::set(ids.begin(), ids.end()).size(), ids.size());
}

// Ids are stored, and an artifact whose id changed would never be found again.
TEST_F(Artifacts, IdsAreTheSameInEveryVersion) {
    EXPECT_EQ(uuidToString(file(u"models/a.model").getId()),
              "c501ba6e-6462-5a05-bb68-f3bef284a867");
}

} // namespace

} // namespace alm::test
