#include "graph/ItemList.h"

#include <algorithm>

namespace alm::gdb {

bool ItemList::add(const Item& item) {
    if (2 * items_.size() >= cells_.size())
        grow();
    auto& cell = findCell(item);
    if (cell != 0)
        return false;
    items_.push_back(item);
    cell = static_cast<std::uint32_t>(items_.size());
    return true;
}

std::uint32_t& ItemList::findCell(const Item& item) {
    // The hash is an address, whose low bits are all alike until they are spread.
    for (auto position = item.hash() * 0x9e3779b97f4a7c15 >> 32;; ++position) {
        auto& cell = cells_[position & (cells_.size() - 1)];
        if (cell == 0 || items_[cell - 1] == item)
            return cell;
    }
}

void ItemList::grow() {
    cells_.assign(std::max<std::size_t>(64, 4 * cells_.size()), 0);
    for (std::uint32_t position = 0; position < items_.size(); ++position)
        findCell(items_[position]) = position + 1;
}

} // namespace alm::gdb
