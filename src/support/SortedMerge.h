#pragma once

#include <functional>
#include <ranges>
#include <utility>
#include <vector>

namespace alm {

/// What it takes to turn a stored list into a wanted one. Each list is in key order.
template <class Stored, class Wanted>
struct MergeResult {
    std::vector<Stored> onlyStored;
    std::vector<Wanted> onlyWanted;
    std::vector<std::pair<Stored, Wanted>> pairs;
};

/// Splits two ranges, each sorted by its key, in one pass. A key is a function or a member, and the
/// two are compared with `<`. Equal keys pair off in order; a surplus counts as unmatched.
template <std::ranges::forward_range StoredRange, std::ranges::forward_range WantedRange>
auto mergeSorted(const StoredRange& stored, const WantedRange& wanted, auto storedKey,
                 auto wantedKey) {
    MergeResult<std::ranges::range_value_t<StoredRange>, std::ranges::range_value_t<WantedRange>>
        result;
    auto nextStored = stored.begin();
    auto nextWanted = wanted.begin();
    while (nextStored != stored.end() && nextWanted != wanted.end()) {
        const auto& left = std::invoke(storedKey, *nextStored);
        const auto& right = std::invoke(wantedKey, *nextWanted);
        if (left < right)
            result.onlyStored.push_back(*nextStored++);
        else if (right < left)
            result.onlyWanted.push_back(*nextWanted++);
        else
            result.pairs.emplace_back(*nextStored++, *nextWanted++);
    }
    result.onlyStored.insert(result.onlyStored.end(), nextStored, stored.end());
    result.onlyWanted.insert(result.onlyWanted.end(), nextWanted, wanted.end());
    return result;
}

} // namespace alm
