#pragma once

#include "artifacts/Artifact.h"

#include <compare>

namespace alm {

/// How a symbol is looked up on the search path.
struct SymbolResolutionCriteria {
    /// Without the dot.
    std::vector<std::u16string> fileExtensions;
    /// Handed to the search-path lookups as it is. It is not kept in the database: no bundled
    /// handler sets it, and no lookup depends on it.
    bool flag = false;

    auto operator<=>(const SymbolResolutionCriteria&) const = default;
};

/// What a reference says about its target.
struct SlotTarget {
    ResolutionType resolutionType = ResolutionType::Address;
    /// The address of the target's file, or the symbol that names the file.
    std::u16string parentAddress = {};
    /// The target's address within that file; empty for the file itself.
    std::u16string elementAddress = {};
    SymbolResolutionCriteria criteria = {};

    auto operator<=>(const SlotTarget&) const = default;
};

/// A typed link from one item to another.
///
/// A relationship with a slot is a reference: it finds its destination by name, and stays,
/// unconnected, when the destination goes. Any other relationship goes with either of its ends.
class Relationship : public qf::zero::ModelElement {
public:
    using ModelElement::ModelElement;
    static constexpr qf::zero::ClassId classId = RelationshipClass;
    static bool isClass(qf::zero::ClassId id) { return id == classId; }

    RelationshipType getType() const;
    /// The item that holds the relationship.
    Item getSourceItem() const;
    /// A false handle while the relationship is not connected.
    Item getDestinationItem() const;
    bool getIsConnected() const;
    /// A false handle when the relationship is no reference.
    Slot getSlot() const;
};

/// The name by which a reference finds its destination: first the file, which becomes the slot's
/// handling artifact, then the element in it. A slot lives and dies with its relationship.
class Slot : public qf::zero::ModelElement {
public:
    using ModelElement::ModelElement;

    /// The slots that have no handling artifact, in time proportional to their number.
    static std::vector<Slot> queryUnresolved(const qf::zero::Model& model);
    /// The slots that have found their file by this symbol, in time proportional to their number.
    static std::vector<Slot> queryResolvedBySymbol(const qf::zero::Model& model,
                                                   std::u16string_view symbol);

    Relationship container() const;

    const SlotTarget& getTarget() const;
    ResolutionType getResolutionType() const { return getTarget().resolutionType; }
    const std::u16string& getParentAddress() const { return getTarget().parentAddress; }
    const std::u16string& getElementAddress() const { return getTarget().elementAddress; }
    const SymbolResolutionCriteria& getParentAddressResolutionCriteria() const {
        return getTarget().criteria;
    }
    /// Equal for slots that name their file in the same way.
    Uuid getResolutionKey() const;

    /// A false handle until file resolution has found the file, and again once that is removed.
    Artifact getHandlingArtifact() const;
    void setHandlingArtifact(const Artifact& file) const;
};

} // namespace alm
