#pragma once

#include "artifacts/Types.h"
#include "model/Model.h"

namespace alm {

/// An element that is found by a name-based id and carries custom data.
class CustomDataHolder : public qf::zero::ModelElement {
public:
    using ModelElement::ModelElement;

    /// Computed from what names the element, so it is the same in every graph and every process.
    const Uuid& getId() const;

    const CustomData& getCustomData() const;
    /// The value of one entry; empty when there is none.
    std::u16string getCustomData(const std::u16string& key) const;
    /// Replaces all entries.
    void setCustomData(CustomData data) const;
    void setCustomData(const std::u16string& key, std::u16string value) const;
};

/// A node of the graph: an artifact or a task evidence.
class Item : public CustomDataHolder {
public:
    using CustomDataHolder::CustomDataHolder;
    static bool isClass(qf::zero::ClassId id) {
        return id == ArtifactClass || id == TaskEvidenceClass;
    }

    /// The relationships that this item holds, connected or not.
    std::vector<Relationship> getOutgoingRelationships() const;
    /// The relationships that are connected to this item.
    std::vector<Relationship> getIncomingRelationships() const;
    /// Those of one type. For traces it takes time in proportion to the traces alone.
    std::vector<Relationship> getIncomingRelationships(RelationshipType type) const;

    /// The shared properties of that name that are associated with this item.
    std::vector<SharedProperty> getSharedData(std::string_view name) const;
    bool hasSharedData(std::string_view name) const;
};

} // namespace alm
