#pragma once

#include "view/buckets/FilterBucket.h"

#include <unordered_set>

namespace alm {

FilterBucket::SharedPtr makeProjectBucket(std::u16string name);
FilterBucket::SharedPtr makeComponentBucket(const Uuid& component, std::u16string name);
/// With its buckets "Reqs", "Design", "TestCase" and "TestResult". `elements` are the uuids of all
/// units and components: another one's model is no part of this unit's design.
FilterBucket::SharedPtr makeUnitBucket(const Artifact& unit,
                                       std::shared_ptr<const std::unordered_set<Uuid>> elements);

/// With its buckets "Reqs", "TestCase" and "TestResult".
FilterBucket::SharedPtr makeUntracedBucket();
/// The artifact types that those three take.
std::vector<std::string_view> getUntracedTypes();

/// Both list whatever they are given.
FilterBucket::SharedPtr makeErrorBucket();
FilterBucket::SharedPtr makeUnanalyzedBucket();

} // namespace alm
