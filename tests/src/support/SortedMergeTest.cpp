/*
 * Checks a merge of two lists sorted by key, which pairs equal keys one to one.
 */
#include "support/SortedMerge.h"

#include <gmock/gmock.h>

namespace alm::test {

namespace {

using testing::ElementsAre;
using testing::Pair;

TEST(SortedMerge, EqualKeysPairOffAndTheRestIsUnmatched) {
    const std::vector numbers{1, 2, 2, 4, 7, 8};
    // Sorted by parsed value: 2 occurs twice in numbers but once here, and 4 the other way round,
    // so one 2 and the "04" stay alone.
    const std::vector<std::string> texts{"0", "2", "4", "04", "5"};
    const auto parse = [](const std::string& text) { return std::stoi(text); };

    const auto merged = mergeSorted(numbers, texts, std::identity(), parse);
    EXPECT_THAT(merged.onlyStored, ElementsAre(1, 2, 7, 8));
    EXPECT_THAT(merged.onlyWanted, ElementsAre("0", "04", "5"));
    EXPECT_THAT(merged.pairs, ElementsAre(Pair(2, "2"), Pair(4, "4")));

    EXPECT_EQ(mergeSorted(texts, numbers, parse, std::identity()).onlyWanted, merged.onlyStored);
}

} // namespace

} // namespace alm::test
