#pragma once

#include "staleness/EvidenceBuilder.h"

namespace alm::artifactservice::staleness {

/// Writes a copy of `pattern` with both baselines and its relationships, in one durable
/// transaction. Returns the uuid of the copy; nil when the policy skipped it.
///
/// Throws "CyclicArtifactDependency" when a file is on both sides, "TaskUniquenessViolation" as the
/// policy says, and "CyclicTransientDependency" when the tasks upstream form a cycle. After any
/// failure the graph is as it was, a replaced evidence included.
Uuid writeEvidence(gdb::Graph& graph, const TaskEvidence& pattern,
                   EvidenceBuilder::UniquenessPolicyType policy, const Baseline& inputs,
                   const Baseline& outputs);

} // namespace alm::artifactservice::staleness
