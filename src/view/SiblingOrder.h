#pragma once

#include "artifacts/Artifact.h"

#include <algorithm>

/// The orders of siblings, for both builders. Labels compare by their lower-cased UTF-16 code
/// units. Ties go by file address and then by address, so a project always gives the same tree.
namespace alm::artifactservice::view {

/// What the orders look at. It is made once per sibling, since lower-casing is the costly part.
struct SiblingKey {
    /// With the label as it is stored, also when that is empty.
    explicit SiblingKey(const Artifact& artifact) : SiblingKey(artifact, artifact.getLabel()) {}
    SiblingKey(Artifact artifact, std::u16string_view label);

    Artifact artifact;
    std::u16string lowerCaseLabel;
};

using SiblingOrder = bool(const SiblingKey&, const SiblingKey&);

/// By label alone.
bool compareViewLabels(const SiblingKey& a, const SiblingKey& b);
/// By type, then by label.
bool compareViewChildren(const SiblingKey& a, const SiblingKey& b);
/// Components before units, then by label.
bool compareByUnitProperty(const SiblingKey& a, const SiblingKey& b);

template <class Sibling>
void sortSiblings(std::vector<Sibling>& siblings, SiblingOrder& order, auto keyOf) {
    if (siblings.size() < 2)
        return;
    using Entry = std::pair<SiblingKey, Sibling>;
    std::vector<Entry> entries;
    entries.reserve(siblings.size());
    for (const auto& sibling : siblings)
        entries.emplace_back(keyOf(sibling), sibling);
    std::ranges::sort(entries, order, &Entry::first);
    std::ranges::transform(entries, siblings.begin(), &Entry::second);
}

void sortSiblings(std::vector<Artifact>& artifacts, SiblingOrder& order);

inline void sortTopLevelElements(std::vector<Artifact>& elements) {
    sortSiblings(elements, compareViewLabels);
}

} // namespace alm::artifactservice::view
