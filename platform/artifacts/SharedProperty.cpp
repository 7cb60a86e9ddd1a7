/*
 * Implements shared properties on top of SharedPropertyRecord. Each tie to an item is an
 * AssociationRecord of its own, owned by the property and linked to the item, so reading the
 * associations means walking the owner role.
 */
#include "artifacts/SharedProperty.h"

#include "artifacts/Schema.h"

#include <algorithm>

namespace alm {

using namespace schema;

SharedProperty SharedProperty::Builder::createSharedProperty(const qf::zero::Model& model) const {
    auto property = std::make_unique<SharedPropertyRecord>();
    // The id follows from name and value alone, so the same pair gives the same id in every model.
    property->nameId = createId(name, value);
    property->name = name;
    property->value = value;
    return SharedProperty(&model.store().insert(std::move(property), randomUuid()));
}

Uuid SharedProperty::createId(std::string_view name, std::u16string_view value) {
    return schema::createId(SharedPropertyClass, nilUuid, name, value);
}

const std::string& SharedProperty::getName() const {
    return record<SharedPropertyRecord>(*this).name;
}

const std::u16string& SharedProperty::getValue() const {
    return record<SharedPropertyRecord>(*this).value;
}

std::vector<Item> SharedProperty::getAssociations() const {
    std::vector<Item> items;
    for (const Element* association : element().referrers(role::owner))
        items.emplace_back(association->target(role::associatedItem));
    return items;
}

void SharedProperty::addAssociation(const Item& item) const {
    // An AssociationRecord carries no name id to tell a repeat by, so a repeat is looked for here,
    // before the insert.
    const auto present = item.getSharedData(getName());
    if (std::ranges::find(present, *this) != present.end())
        return;
    element().store()->insert(std::make_unique<AssociationRecord>(), nilUuid,
                              {{role::owner, &element()}, {role::associatedItem, &item.element()}});
}

} // namespace alm
