/*
 * Checks which models a project lists as units and which as components, and when those lists
 * change. The fixture analyses a small project once; each test then alters files, settings or a
 * feature flag, runs the update again and compares the shared properties found in the graph. These
 * are read back as text, so that a test states file and label together.
 */
#include "JobFixture.h"
#include "common/ScopedFlag.h"
#include "foundation/Features.h"

namespace alm::test {

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

class UpdatingSharedData : public JobFixture {
protected:
    UpdatingSharedData() {
        project.write("leaf.model", R"({"label": "Leaf"})");
        // The reference to leaf sits two elements deep, so it has to be found below the top level
        // for top.model to count as a component.
        project.write("top.model", R"({"label": "Top",
            "elements": [{"id": "a", "elements": [{"id": "b", "model": "leaf"}]}]})");
        // No model, so it must turn up in neither list.
        project.write("parts.library", "{}");
        project.update();
    }

    /// As "file#diagram label".
    std::vector<std::string> all(std::string_view name, const char16_t* labelKey) {
        std::vector<std::string> found;
        for (const auto& property : project.graph().getModel().query<SharedProperty>(name)) {
            // A property without an association makes at() throw, which fails the test.
            const auto model = property.getAssociations().at(0).as<Artifact>();
            EXPECT_EQ(property.getValue(), uuidToUString(model.getUuid()));
            found.push_back(nameOf(model) + ' ' +
                            fl::i18n::to_string(property.getCustomData(labelKey)));
        }
        return found;
    }
    std::vector<std::string> units() { return all("unit", u"UnitName"); }
    std::vector<std::string> components() { return all("component", u"ComponentName"); }
};

TEST_F(UpdatingSharedData, WithoutClassifiersAModelThatReferencesAnotherIsAComponent) {
    EXPECT_THAT(units(), ElementsAre("leaf.model#diagram Leaf"));
    EXPECT_THAT(components(), ElementsAre("top.model#diagram Top"));
    // Held across the update to show that the property itself survives and takes the new label,
    // instead of being replaced by another.
    const auto property = project.artifact("leaf.model", "diagram").getSharedData("unit").at(0);

    project.write("leaf.model", R"({"label": "Blade"})");
    // Without its reference, top.model moves from the components to the units.
    project.write("top.model", R"({"label": "Top"})");
    project.update();

    EXPECT_TRUE(property);
    EXPECT_THAT(units(), ElementsAre("leaf.model#diagram Blade", "top.model#diagram Top"));
    EXPECT_THAT(components(), IsEmpty());
}

TEST_F(UpdatingSharedData, WithoutComponentsEveryModelIsAUnitAndEarlierComponentsStay) {
    const ScopedFlag off(features::ALMComponents, false);
    // No file has changed, so the update is recorded and run by hand.
    project.service()->recordTransaction(SharedDataUpdate, nilUuid);
    project.service()->reconcileSharedData();

    EXPECT_THAT(units(), UnorderedElementsAre("leaf.model#diagram Leaf", "top.model#diagram Top"));
    EXPECT_THAT(components(), ElementsAre("top.model#diagram Top"));
    EXPECT_THAT(pending(), IsEmpty());
}

TEST_F(UpdatingSharedData, WithAClassifierOnlyLabelsCountAndTheyGoByAddress) {
    project.write("alm-project.json", R"({
        "classifiers": {"unit": ["Role", "Unit"], "component": ["Kind", "Component"]},
        "labels": {"top.model": {"Role": "Unit", "Kind": "Component"},
                   "units/leaf.model": {"Role": "Unit"}}})");
    project.update();
    // No file has the address units/leaf.model yet, so its label applies to nothing and leaf.model
    // is no unit. top.model carries both labels and is therefore in both lists.
    EXPECT_THAT(units(), ElementsAre("top.model#diagram Top"));
    EXPECT_THAT(components(), ElementsAre("top.model#diagram Top"));

    project.move("leaf.model", "units/leaf.model");
    project.update();
    EXPECT_THAT(units(), ElementsAre("top.model#diagram Top", "units/leaf.model#diagram Leaf"));
}

} // namespace

} // namespace alm::test
