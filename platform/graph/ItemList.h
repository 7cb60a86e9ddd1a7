#pragma once

#include "artifacts/Item.h"

namespace alm::gdb {

/// Items in the order in which they were added, once each.
///
/// Queries fill one of these for every unit, so it does not allocate per item as a hashed set does.
class ItemList {
public:
    /// Returns false when the item is already listed.
    bool add(const Item& item);

    std::size_t size() const { return items_.size(); }
    /// The reference lasts until the next `add`.
    const Item& operator[](std::size_t position) const { return items_[position]; }

    std::vector<Item> take() && { return std::move(items_); }

private:
    /// The item's cell, or the free cell where it belongs.
    std::uint32_t& findCell(const Item& item);
    void grow();

    std::vector<Item> items_;
    /// An open-addressed table of one past each item's position; 0 is a free cell.
    std::vector<std::uint32_t> cells_;
};

} // namespace alm::gdb
