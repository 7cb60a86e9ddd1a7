/*
 * Reads relationships and their slots, which are two views of one stored element. The slot queries
 * list groups that the store keeps by resolution state or symbol, so they need not go through all
 * relationships.
 */
#include "artifacts/Relationship.h"

#include "artifacts/Schema.h"

namespace alm {

using namespace schema;

RelationshipType Relationship::getType() const {
    return record<RelationshipRecord>(*this).type;
}

Item Relationship::getSourceItem() const {
    return Item(element().target(role::source));
}

Item Relationship::getDestinationItem() const {
    return Item(element().target(role::destination));
}

// The target is null while nothing is connected.
bool Relationship::getIsConnected() const {
    return element().target(role::destination) != nullptr;
}

// A slot is a second handle to its relationship's element, so a reference takes one row.

Slot Relationship::getSlot() const {
    // The slot part of the record is optional; without it the handle is empty.
    return record<RelationshipRecord>(*this).slot ? Slot(&element()) : Slot();
}

Relationship Slot::container() const {
    return Relationship(&element());
}

std::vector<Slot> Slot::queryUnresolved(const qf::zero::Model& model) {
    return qf::zero::Model::toHandles<Slot>(
        model.store().list(RelationshipClass, RelationshipRecord::unresolvedGroup));
}

std::vector<Slot> Slot::queryResolvedBySymbol(const qf::zero::Model& model,
                                              std::u16string_view symbol) {
    // An empty symbol matches nothing, and its group is never asked for.
    if (symbol.empty())
        return {};
    return qf::zero::Model::toHandles<Slot>(
        model.store().list(RelationshipClass, RelationshipRecord::symbolGroup(symbol)));
}

// Dereferences the optional unchecked, so the handle must belong to a relationship with a slot, as
// getSlot ensures.
const SlotTarget& Slot::getTarget() const {
    return *record<RelationshipRecord>(*this).slot;
}

// Slots that agree in resolution type, parent address and file extensions get the same key,
// whichever relationship holds them.
Uuid Slot::getResolutionKey() const {
    const auto& target = getTarget();
    return createId(RelationshipClass, nilUuid, target.resolutionType, target.parentAddress,
                    target.criteria.fileExtensions);
}

Artifact Slot::getHandlingArtifact() const {
    return Artifact(element().target(role::handlingArtifact));
}

// A false handle is passed on as null. Artifact::getSlots reads this link from the other end.
void Slot::setHandlingArtifact(const Artifact& file) const {
    element().store()->setLink(element(), role::handlingArtifact, elementOrNull(file));
}

} // namespace alm
