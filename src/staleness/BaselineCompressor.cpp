/*
 * Reduces the items that a task names to uuids and checksums that a later staleness check can
 * compare. Both public methods run the same walk over the items; the input side then adds the
 * query results, and the output side drops the tasks that the walk collected. A handle that names
 * nothing still leaves a trace, so the baseline cannot pass for complete.
 */
#include "staleness/BaselineCompressor.h"

#include "foundation/Logger.h"
#include "graph/Graph.h"
#include "staleness/Checksums.h"
#include "support/ModelLookups.h"

namespace alm::artifactservice::staleness {

namespace {

constexpr utils::Logger logger("BaselineCompressor");

} // namespace

Baseline
BaselineCompressor::compressInputBaseline(const gdb::Graph& graph, const std::vector<Item>& items,
                                          const std::vector<gdb::QueryConfiguration>& queries) {
    Baseline baseline = compress(graph, items, true);
    for (const gdb::QueryConfiguration& query : queries) {
        const Uuid identity = query.getIdentity();
        // Configurations with the same identity run once, and the first one is kept.
        if (!baseline.queries.contains(identity))
            baseline.queries[identity] = {query, currentChecksum(graph.liveQuery(query))};
    }
    return baseline;
}

Baseline BaselineCompressor::compressOutputBaseline(const gdb::Graph& graph,
                                                    const std::vector<Item>& items) {
    Baseline baseline = compress(graph, items, false);
    // A task named as an output stays in `items`, so it still gets its relationship, but it must
    // not count as upstream.
    baseline.tasks.clear();
    return baseline;
}

Baseline BaselineCompressor::compress(const gdb::Graph& graph, const std::vector<Item>& items,
                                      bool withDerivingTasks) {
    Baseline baseline;
    gdb::DerivingTasks derivingTasks(graph);
    for (const Item& item : items) {
        if (!item) {
            // The fresh uuid finds no artifact when the evidence is written, and the empty
            // checksum matches nothing.
            baseline.artifacts.emplace(randomUuid(), "");
            continue;
        }
        const Artifact artifact = castToArtifact(item);
        if (!artifact) {
            if (item.as<TaskEvidence>()) {
                baseline.items.insert(item.getUuid());
                baseline.tasks.insert(item.getUuid());
            } else {
                logger.warn("Unknown item type in input baseline compression.");
            }
            continue;
        }
        baseline.items.insert(item.getUuid());
        const Artifact file = graph.getChecksummedArtifact(artifact);
        // emplace keeps the first entry, so two elements of one file leave one.
        baseline.artifacts.emplace(file.getUuid(), currentChecksum(file));
        if (withDerivingTasks && file.getIsDerived()) {
            const TaskEvidence task = derivingTasks.find(artifact);
            // With no deriving task on record, the random uuid later resolves to nothing, which
            // the transitive check counts as stale.
            baseline.tasks.insert(task ? task.getUuid() : randomUuid());
        }
    }
    return baseline;
}

} // namespace alm::artifactservice::staleness
