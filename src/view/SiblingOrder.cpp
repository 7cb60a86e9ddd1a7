/*
 * Orders siblings by keys made before the sort. The orders by type and by unit property decide on
 * that first and leave equals to compareViewLabels, which in turn leaves equal labels to the
 * tie-breaker.
 */
#include "view/SiblingOrder.h"

#include "artifacts/TypeNames.h"
#include "foundation/Text.h"

#include <tuple>

namespace alm::artifactservice::view {

namespace {

/// Different for any two artifacts.
auto tieBreaker(const Artifact& artifact) {
    return std::tie(artifact.getFile().getAddress(), artifact.getAddress(), artifact.getId());
}

} // namespace

SiblingKey::SiblingKey(Artifact artifact, std::u16string_view label)
    : artifact(std::move(artifact)), lowerCaseLabel(fl::i18n::to_lower(label)) {}

bool compareViewLabels(const SiblingKey& a, const SiblingKey& b) {
    // "Gain" and "gain" have the same lower-cased label, so the file address decides between them.
    if (const auto order = a.lowerCaseLabel <=> b.lowerCaseLabel; order != 0)
        return order < 0;
    return tieBreaker(a.artifact) < tieBreaker(b.artifact);
}

bool compareViewChildren(const SiblingKey& a, const SiblingKey& b) {
    if (const auto order = a.artifact.getType() <=> b.artifact.getType(); order != 0)
        return order < 0;
    return compareViewLabels(a, b);
}

bool compareByUnitProperty(const SiblingKey& a, const SiblingKey& b) {
    const bool bIsUnit = b.artifact.hasSharedData(type_names::unit);
    // Only a difference decides. For a component and a unit, bIsUnit is true and the component
    // goes first; swapped, it is false. An element with both properties counts as a unit.
    if (a.artifact.hasSharedData(type_names::unit) != bIsUnit)
        return bIsUnit;
    return compareViewLabels(a, b);
}

void sortSiblings(std::vector<Artifact>& artifacts, SiblingOrder& order) {
    sortSiblings(artifacts, order, [](const Artifact& artifact) { return SiblingKey(artifact); });
}

} // namespace alm::artifactservice::view
