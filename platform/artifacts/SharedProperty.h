#pragma once

#include "artifacts/Item.h"

namespace alm {

/// A named value that items share. `model.query<SharedProperty>(name)` lists one name.
class SharedProperty : public CustomDataHolder {
public:
    using CustomDataHolder::CustomDataHolder;
    static constexpr qf::zero::ClassId classId = SharedPropertyClass;
    static bool isClass(qf::zero::ClassId id) { return id == classId; }

    struct Builder {
        std::string name;
        std::u16string value;

        /// Throws when the model already has that property.
        SharedProperty createSharedProperty(const qf::zero::Model& model) const;
    };

    static Uuid createId(std::string_view name, std::u16string_view value);

    const std::string& getName() const;
    const std::u16string& getValue() const;

    std::vector<Item> getAssociations() const;
    /// Adding an item that is already associated changes nothing.
    void addAssociation(const Item& item) const;
};

} // namespace alm
