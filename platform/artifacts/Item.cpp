/*
 * Implements what artifacts and task evidence share: the name-based id, custom data and navigation
 * to relationships and shared properties. Navigation goes backwards over links, by asking the
 * element who refers to it in a given role.
 */
#include "artifacts/Item.h"

#include "artifacts/Schema.h"

namespace alm {

using namespace schema;

const Uuid& CustomDataHolder::getId() const {
    return record<HolderRecord>(*this).nameId;
}

const CustomData& CustomDataHolder::getCustomData() const {
    return record<HolderRecord>(*this).customData;
}

// A missing entry and one with an empty text look the same to the caller.
std::u16string CustomDataHolder::getCustomData(const std::u16string& key) const {
    const auto& data = getCustomData();
    const auto entry = data.find(key);
    return entry == data.end() ? std::u16string() : entry->second;
}

void CustomDataHolder::setCustomData(CustomData data) const {
    set(*this, &HolderRecord::customData, std::move(data));
}

void CustomDataHolder::setCustomData(const std::u16string& key, std::u16string value) const {
    // Changes a copy and stores the whole map again, so that the write goes through the same path
    // as a full replacement. An empty value keeps its key.
    auto data = getCustomData();
    data[key] = std::move(value);
    setCustomData(std::move(data));
}

std::vector<Relationship> Item::getOutgoingRelationships() const {
    return referrers<Relationship>(*this, role::source);
}

// Traces link to their destination through a role of their own, so both roles are asked.
std::vector<Relationship> Item::getIncomingRelationships() const {
    return qf::zero::Model::toHandles<Relationship>(
        element().referrers(role::destination, role::traceDestination));
}

std::vector<Relationship> Item::getIncomingRelationships(RelationshipType type) const {
    if (type == RelationshipType::Traces)
        return referrers<Relationship>(*this, role::traceDestination);
    // The other types share one role and have to be filtered, which takes time in proportion to
    // all of them.
    auto relationships = referrers<Relationship>(*this, role::destination);
    std::erase_if(relationships,
                  [&](const Relationship& relationship) { return relationship.getType() != type; });
    return relationships;
}

std::vector<SharedProperty> Item::getSharedData(std::string_view name) const {
    std::vector<SharedProperty> properties;
    // An association stands between item and property: it refers to the item and is owned by the
    // property. Each matching association adds one entry.
    for (const Element* association : element().referrers(role::associatedItem)) {
        SharedProperty property(association->target(role::owner));
        if (property.getName() == name)
            properties.push_back(std::move(property));
    }
    return properties;
}

bool Item::hasSharedData(std::string_view name) const {
    return !getSharedData(name).empty();
}

} // namespace alm
