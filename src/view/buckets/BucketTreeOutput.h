#pragma once

#include <string>

namespace alm {

class FilterBucket;

/// Orders the members and the per-file buckets of every bucket by type, then by label, and drops
/// repeated members. Other children keep the order in which they were adopted.
void sortTree(FilterBucket& root);

/// A sorted tree as the text of a JSON array: each bucket, then all that follows from its children,
/// then its members. "_Id" counts from 1. A bucket with several parents appears once under each.
std::string bucketTreeToJson(const FilterBucket& root);

} // namespace alm
