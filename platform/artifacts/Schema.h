#pragma once

// What the handles of this folder store. Only they and the graph include this header.
//
// The classes, their links and the order of their fields are the database's format: a change here
// needs a new format version in model/DatabaseFile.cpp.

#include "artifacts/Relationship.h"
#include "artifacts/SharedProperty.h"
#include "artifacts/TaskEvidence.h"
#include "model/Row.h"
#include "model/Store.h"

#include <tuple>

namespace alm::schema {

using qf::zero::Element;
using qf::zero::Role;

namespace role {

/// A file in its storage, an element in its file, an association in its property, a baseline entry
/// in its task.
inline constexpr Role owner{0, 0};
inline constexpr Role source{0, 1};
inline constexpr Role destination{1, 2};
inline constexpr Role handlingArtifact{2, 3};
inline constexpr Role associatedItem{1, 4};
inline constexpr Role baselineReference{1, 5};
/// A trace in its destination, listed apart from the other relationships that lead there: the unit
/// queries walk traces backwards from blocks that every model of a project may use. Looking through
/// all the links to such a block, once for each unit, took the tree of 2,000 units that share a
/// library 2.5 s and more in place of 0.5 s, and grew with the square of the units.
inline constexpr Role traceDestination{1, 6};

} // namespace role

/// What becomes of an element when the target of one of its links is destroyed.
enum class OnLoss { Destroy, Clear };

struct LinkRule {
    Role role;
    bool (*isTargetClass)(qf::zero::ClassId);
    OnLoss onLoss;
};

/// Implements Element from a record's `rules`, in link order, and its `describe`.
template <class Derived, ElementClass Class, class Base = Element>
struct Record : Base {
    Record() : Base(Class) {}

    Role role(std::size_t link) const override { return Derived::rules.at(link).role; }
    bool dependsOn(std::size_t link) const override {
        return Derived::rules.at(link).onLoss == OnLoss::Destroy;
    }
    bool accepts(std::size_t link, const Element* target) const final {
        if (link >= Derived::rules.size())
            return !target;
        return target ? Derived::rules.at(link).isTargetClass(target->classId()) : !dependsOn(link);
    }
    void writeFields(qf::zero::RowWriter& row) const final {
        Derived::describe(static_cast<const Derived&>(*this), row);
    }
    void readFields(qf::zero::RowReader& row) final {
        Derived::describe(static_cast<Derived&>(*this), row);
    }

    static constexpr std::array<LinkRule, 0> rules{};
};

struct HolderRecord : Element {
    using Element::Element;
    Uuid id() const final { return nameId; }

    Uuid nameId{};
    CustomData customData;
};

struct StorageRecord : Record<StorageRecord, StorageClass, HolderRecord> {
    static void describe(auto& self, auto& row) {
        row(self.nameId, self.customData, self.type, self.customId, self.derivedFolders,
            self.searchPath);
    }

    std::string type;
    std::string customId;
    std::vector<std::u16string> derivedFolders;
    std::vector<std::u16string> searchPath;
};

struct ArtifactRecord : Record<ArtifactRecord, ArtifactClass, HolderRecord> {
    static constexpr std::array rules{LinkRule{
        role::owner, [](qf::zero::ClassId id) { return id == StorageClass || id == ArtifactClass; },
        OnLoss::Destroy}};
    static void describe(auto& self, auto& row) {
        row(self.nameId, self.customData, self.type, self.address, self.label, self.derived,
            self.checksum, self.status, self.statusText);
    }
    std::string_view group() const override { return type; }

    /// What an analysis says about an artifact, as against where it is and how the analysis went.
    auto content() { return std::tie(type, label, derived, customData); }
    auto content() const { return std::tie(type, label, derived, customData); }

    std::string type;
    std::u16string address;
    std::u16string label;
    std::string checksum;
    std::u16string statusText;
    AnalysisStatusType status = AnalysisStatusType::NONE;
    bool derived = false;
};

struct RelationshipRecord : Record<RelationshipRecord, RelationshipClass> {
    /// Of odd length, so that it differs from every symbol's group.
    static constexpr std::string_view unresolvedGroup = "unresolved!";

    /// A reference that found its file by symbol is grouped by the symbol's code units, so that
    /// those of one symbol are found without a search of every relationship.
    static std::string_view symbolGroup(std::u16string_view symbol) {
        return {reinterpret_cast<const char*>(symbol.data()), symbol.size() * sizeof(char16_t)};
    }

    static constexpr std::array rules{
        LinkRule{role::source, Item::isClass, OnLoss::Destroy},
        LinkRule{role::destination, Item::isClass, OnLoss::Destroy},
        LinkRule{role::handlingArtifact, Artifact::isClass, OnLoss::Clear}};
    static void describe(auto& self, auto& row) { row(self.type, self.slot); }
    /// The type is set before the relationship enters a store, and never changes.
    Role role(std::size_t link) const final {
        if (link == role::destination.link && type == RelationshipType::Traces)
            return role::traceDestination;
        return Record::role(link);
    }
    bool dependsOn(std::size_t link) const override {
        return slot ? link == role::source.link : Record::dependsOn(link);
    }
    std::string_view group() const override {
        if (!slot)
            return {};
        if (!target(role::handlingArtifact))
            return unresolvedGroup;
        return slot->resolutionType == ResolutionType::Symbol ? symbolGroup(slot->parentAddress)
                                                              : std::string_view();
    }

    struct SlotFields : SlotTarget {
        static void describe(auto& self, auto& row) {
            row(self.resolutionType, self.parentAddress, self.elementAddress,
                self.criteria.fileExtensions);
        }
    };

    RelationshipType type{};
    /// Kept apart, since two relationships in three are containment and have none.
    std::unique_ptr<SlotFields> slot;
};

struct SharedPropertyRecord : Record<SharedPropertyRecord, SharedPropertyClass, HolderRecord> {
    static void describe(auto& self, auto& row) {
        row(self.nameId, self.customData, self.name, self.value);
    }
    std::string_view group() const override { return name; }

    std::string name;
    std::u16string value;
};

struct AssociationRecord : Record<AssociationRecord, AssociationClass> {
    static constexpr std::array rules{
        LinkRule{role::owner, SharedProperty::isClass, OnLoss::Destroy},
        LinkRule{role::associatedItem, Item::isClass, OnLoss::Destroy}};
    static void describe(auto&, auto&) {}
};

struct TaskEvidenceRecord : Record<TaskEvidenceRecord, TaskEvidenceClass, HolderRecord> {
    static void describe(auto& self, auto& row) {
        row(self.nameId, self.customData, self.type, self.customId, self.directStale,
            self.transitiveStale, self.queryStale);
    }

    std::string type;
    std::string customId;
    bool directStale = false;
    bool transitiveStale = false;
    bool queryStale = false;
};

inline constexpr LinkRule ownedByTask{role::owner, TaskEvidence::isClass, OnLoss::Destroy};

struct ArtifactBaselineRecord : Record<ArtifactBaselineRecord, ArtifactBaselineEntryClass> {
    static constexpr std::array rules{
        ownedByTask, LinkRule{role::baselineReference, Artifact::isClass, OnLoss::Clear}};
    static void describe(auto& self, auto& row) { row(self.checksum); }

    std::string checksum;
};

struct TaskBaselineRecord : Record<TaskBaselineRecord, TaskBaselineEntryClass> {
    static constexpr std::string_view forwardGroup = "forward";

    static constexpr std::array rules{
        ownedByTask, LinkRule{role::baselineReference, TaskEvidence::isClass, OnLoss::Clear}};
    static void describe(auto&, auto&) {}
    std::string_view group() const override {
        const Element* upstream = target(role::baselineReference);
        const bool forward = upstream && upstream->key() >= target(role::owner)->key();
        return forward ? forwardGroup : std::string_view();
    }
};

struct QueryBaselineRecord : Record<QueryBaselineRecord, QueryBaselineEntryClass> {
    static constexpr std::array rules{ownedByTask};
    static void describe(auto& self, auto& row) { row(self.query, self.checksum); }

    gdb::QueryConfiguration query;
    std::string checksum;
};

/// The Store::Factory of this schema.
std::unique_ptr<Element> createBlank(qf::zero::ClassId classId);

/// A name-based id within `scope`. Ids of different classes, or from different lists of names,
/// never come from the same bytes.
Uuid createId(ElementClass elementClass, const Uuid& scope, const auto&... names) {
    std::string bytes;
    qf::zero::RowWriter row(bytes);
    row(elementClass, names...);
    return nameBasedUuid(scope, bytes);
}

/// The record behind a handle; throws when the handle tests false.
template <class R>
R& record(const qf::zero::ModelElement& handle) {
    return static_cast<R&>(handle.element());
}

/// Setting the value that a field already has changes nothing and costs only the comparison.
template <class R, class Value>
void set(const qf::zero::ModelElement& handle, Value R::*field, Value value) {
    auto& changed = record<R>(handle);
    if (changed.*field != value)
        changed.store()->change(changed, [&] { changed.*field = std::move(value); });
}

/// The element of a handle that may be false.
inline Element* elementOrNull(const qf::zero::ModelElement& handle) {
    return handle ? &handle.element() : nullptr;
}

template <class T>
std::vector<T> referrers(const qf::zero::ModelElement& handle, Role role) {
    return qf::zero::Model::toHandles<T>(handle.element().referrers(role));
}

} // namespace alm::schema
