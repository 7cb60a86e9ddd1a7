#pragma once

#include "model/Element.h"

namespace qf::zero {

/// Finds elements by a uuid of theirs.
///
/// An open-addressed table, because std::unordered_map's node per entry took a third of the time
/// of opening a database. Uuids are random or digests already, so they serve as their own hash.
class ElementIndex {
public:
    /// An element's key must not change while it is in the index.
    using KeyOf = Uuid (*)(const Element&);

    explicit ElementIndex(KeyOf keyOf) : keyOf_(keyOf) {}

    Element* find(const Uuid& key) const;
    /// Only a hint to the processor: fetches the cell where `find` or `insert` of that key begins,
    /// so that work done meanwhile hides the wait for memory.
    void prefetch(const Uuid& key) const;
    /// False when the key is taken. An element with the nil key is simply left out.
    bool insert(Element& element);
    void erase(const Element& element);
    void clear() noexcept {
        cells_.clear();
        size_ = 0;
    }

private:
    struct Cell {
        std::uint64_t hash = 0;
        Element* element = nullptr;
    };

    /// The cell with that key, or the free cell where it belongs.
    std::size_t locate(const Uuid& key) const;
    std::size_t wrap(std::uint64_t position) const { return position & (cells_.size() - 1); }
    void grow();

    KeyOf keyOf_;
    /// A power of two in number, and at most half of them taken.
    std::vector<Cell> cells_;
    std::size_t size_ = 0;
};

} // namespace qf::zero
