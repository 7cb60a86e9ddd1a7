/*
 * A native object and the host object that stands for it are paired through the registry, and the
 * tests follow that pair through repeated announcing, release, a reused address and read-only
 * access. The last test turns to packages, which take in a class only when its initialization
 * succeeds and its name is free.
 */
#include "objects/ClassInfo.h"

#include <gtest/gtest.h>

namespace alm::test {

namespace {

struct Thing : zcos::factory::full::StdShareable {
    explicit Thing(int sharingType) : sharingType(sharingType) {}
    int getSharingType() const override { return sharingType; }
    std::string getFullyQualifiedZcosTypeName() const override { return "test.Thing"; }

    int sharingType;
};

struct Note {
    std::string text;
};

} // namespace

} // namespace alm::test

// A template can be specialized only in a namespace that encloses it, so this stands outside
// alm::test, after the types and before the first use.
template <>
inline constexpr zcos::factory::HostType zcos::factory::hostType<alm::test::Thing>{"test.Thing"};
template <>
inline constexpr zcos::factory::HostType zcos::factory::hostType<alm::test::Note>{"test.Note"};

namespace alm::test {

namespace {

using zcos::factory::basic::BindingRegistry;

TEST(Binding, AnObjectHasOneHostObjectUntilTheHostLetsGo) {
    const auto thing = std::make_shared<Thing>(0);
    EXPECT_FALSE(BindingRegistry::find(*thing));

    auto object = BindingRegistry::announce(thing);
    EXPECT_EQ(object->getClassName(), "test.Thing");
    EXPECT_EQ(BindingRegistry::announce(thing), object);
    EXPECT_EQ(BindingRegistry::find(*thing), object);

    object.reset();
    EXPECT_FALSE(BindingRegistry::find(*thing));
    // The registry itself keeps no reference to the object.
    EXPECT_EQ(thing.use_count(), 1);
}

TEST(Binding, TheSharingTypeSaysWhetherTheHostOwnsTheObject) {
    // Only type 1 leaves the ownership with the native side; with 0 and 2 the host object holds a
    // reference.
    for (const int sharingType : {0, 1, 2}) {
        const auto object = BindingRegistry::announce(std::make_shared<Thing>(sharingType));
        EXPECT_EQ(object->getShared() != nullptr, sharingType != 1) << sharingType;
    }
}

TEST(Binding, AnObjectAtTheAddressOfADeadOneGetsItsOwnHostObject) {
    std::optional<Thing> place;
    // The deleter does nothing and emplace builds each object in the same storage, so both have
    // one address. Sharing type 1 keeps the stale host object from owning the first.
    const auto create = [&] { return std::shared_ptr<Thing>(&place.emplace(1), [](Thing*) {}); };
    auto stale = BindingRegistry::announce(create());

    const auto thing = create();
    const auto fresh = BindingRegistry::announce(thing);
    EXPECT_NE(fresh, stale);
    EXPECT_FALSE(stale->getShared());

    // The late end of the stale host object must not remove the entry that now belongs to the
    // fresh one.
    stale.reset();
    EXPECT_EQ(BindingRegistry::find(*thing), fresh);
}

TEST(Binding, AValueThatItsOwnerKeepsHasOneHostObjectThatReadsButDoesNotChangeIt) {
    using zcos::factory::findNative, zcos::factory::firstObject, zcos::factory::Marshaler;
    auto kept = std::make_shared<const std::vector<Note>>(std::vector<Note>{{"kept"}});
    // Points at the element but shares the ownership of the whole vector, so the note outlives the
    // reset of kept.
    const auto note = std::shared_ptr<const Note>(kept, &kept->front());
    const auto value = Marshaler<std::shared_ptr<const Note>>::ToZ(note);
    EXPECT_EQ(Marshaler<std::shared_ptr<const Note>>::ToZ(note), value);
    kept.reset();

    auto* object = firstObject(value);
    EXPECT_EQ(findNative<const Note>(object), note.get());
    // Asking for a mutable note is refused, while reading the value as a Note still works.
    EXPECT_THROW(findNative<Note>(object), std::invalid_argument);
    EXPECT_EQ(Marshaler<Note>::FromZ(value).text, "kept");
}

TEST(Registering, AClassThatFailsOrClashesIsNotAdded) {
    struct Failing : zcos::COSClass {
        void initializeClass() override { throw std::runtime_error("failed"); }
    };
    struct CosThing : zcos::factory::ClassInfo<Thing> {
        void initializeClass() override {
            property(
                "Sharing", [](const Thing&) { return true; }, "Always true.");
        }
    };
    const auto package = zcos::omGetGlobalPackage("test");

    // The failure must leave the name free, since the same name is registered successfully below.
    EXPECT_THROW(package.addClass(std::make_unique<Failing>(), "Thing", ""), std::runtime_error);
    EXPECT_THROW(zcos::COSClass::getClass("test.Thing"), std::invalid_argument);

    package.addClass(std::make_unique<CosThing>(), "Thing", "first");
    EXPECT_THROW(package.addClass(std::make_unique<CosThing>(), "Thing", ""), std::logic_error);
    EXPECT_EQ(zcos::COSClass::getClass("test.Thing").description, "first");
}

} // namespace

} // namespace alm::test
