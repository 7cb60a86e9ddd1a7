/*
 * Looks up elements by linear probing from the cell that the key's hash picks. Finding, inserting
 * and erasing share one search, which ends at the key or a free cell. Inserting keeps enough cells
 * free, and erasing closes its gap, so that this search holds.
 */
#include "model/ElementIndex.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qf::zero {

namespace {

constexpr std::size_t initialCellCount = 16;

std::uint64_t hashOf(const Uuid& key) {
    std::uint64_t halves[2];
    std::memcpy(halves, key.data, sizeof halves);
    return halves[0] ^ halves[1];
}

} // namespace

std::size_t ElementIndex::locate(const Uuid& key) const {
    const auto hash = hashOf(key);
    for (auto position = wrap(hash);; position = wrap(position + 1)) {
        const Cell& cell = cells_[position];
        if (!cell.element || (cell.hash == hash && keyOf_(*cell.element) == key))
            return position;
    }
}

Element* ElementIndex::find(const Uuid& key) const {
    return cells_.empty() ? nullptr : cells_[locate(key)].element;
}

void ElementIndex::prefetch(const Uuid& key) const {
    if (!cells_.empty())
        __builtin_prefetch(&cells_[wrap(hashOf(key))], 1);
}

bool ElementIndex::insert(Element& element) {
    const Uuid key = keyOf_(element);
    if (key.is_nil())
        return true;
    // Grows before the search, since growing moves the cells: with 16 of them, the ninth element
    // makes it 32.
    if (2 * size_ >= cells_.size())
        grow();
    Cell& cell = cells_[locate(key)];
    if (cell.element)
        return false;
    cell = {hashOf(key), &element};
    ++size_;
    return true;
}

void ElementIndex::erase(const Element& element) {
    const Uuid key = keyOf_(element);
    // An element that `insert` refused must not evict the holder of its key.
    if (key.is_nil() || find(key) != &element)
        return;

    // A search stops at a free cell, so each later entry whose search passes the gap moves into it.
    auto gap = locate(key);
    for (auto next = wrap(gap + 1); cells_[next].element; next = wrap(next + 1)) {
        // Compares distances around the table. With 16 cells, a gap at 15 and an entry at 1, the
        // gap is 2 back: a home at 14 is 3 back, so the entry moves; a home at 0 is 1 back, so it
        // stays.
        if (wrap(next - cells_[next].hash) >= wrap(next - gap))
            cells_[std::exchange(gap, next)] = cells_[next];
    }
    cells_[gap] = {};
    --size_;
}

void ElementIndex::grow() {
    const auto before =
        std::exchange(cells_, std::vector<Cell>(std::max(initialCellCount, 2 * cells_.size())));
    for (const Cell& cell : before) {
        if (!cell.element)
            continue;
        auto position = wrap(cell.hash);
        while (cells_[position].element)
            position = wrap(position + 1);
        cells_[position] = cell;
    }
}

} // namespace qf::zero
