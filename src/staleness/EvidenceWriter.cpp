/*
 * Turns a template and two baselines into stored evidence within one transaction. The uniqueness
 * policy first decides which task receives the data, if any; then the baseline entries and
 * relationships are attached, and the result is checked for cycles. Nothing lasts until the commit
 * at the end, so the steps before it may throw at any point.
 */
#include "staleness/EvidenceWriter.h"

#include "graph/Graph.h"
#include "staleness/TaskDependencySorter.h"
#include "support/Messages.h"
#include "support/ModelLookups.h"

namespace alm::artifactservice::staleness {

namespace {

using Policy = EvidenceBuilder::UniquenessPolicyType;

// The keys are the uuids of the files that carry the checksums, so reading one element of a file
// and writing another element of the same file is refused too.
void refuseOverlap(const Baseline& inputs, const Baseline& outputs) {
    for (const auto& [uuid, checksum] : inputs.artifacts) {
        if (outputs.artifacts.contains(uuid))
            throwMessage<artifact_service::CyclicArtifactDependency>(uuidToString(uuid));
    }
}

TaskEvidence findTask(const gdb::Graph& graph, std::string_view type, std::string_view customId) {
    return graph.getIndex<TaskEvidence>().findById(TaskEvidence::createId(type, customId));
}

TaskEvidence addNumberedTask(gdb::Graph& graph, const TaskEvidence& pattern) {
    TaskEvidence::Builder numbered{pattern.getType(), {}};
    std::size_t number = 0;
    do {
        // Counts from 1 and always extends the original custom id. With "brake" and "brake#1"
        // taken, the result is "brake#2"; if "brake#1" has been removed since, that number is used
        // again.
        numbered.customId = pattern.getCustomId() + '#' + std::to_string(++number);
    } while (findTask(graph, numbered.type, numbered.customId));

    const TaskEvidence task = numbered.createTaskEvidence(graph.getModel());
    // The numbered task is built from type and custom id alone, so the custom data has to be
    // carried over here.
    task.setCustomData(pattern.getCustomData());
    return task;
}

/// A false handle when the policy wants nothing written.
TaskEvidence addTask(gdb::Graph& graph, const TaskEvidence& pattern, Policy policy) {
    const TaskEvidence existing = findTask(graph, pattern.getType(), pattern.getCustomId());
    if (!existing)
        return graph.addTaskEvidence(pattern);

    switch (policy) {
    case Policy::Replace:
        // The old evidence has the same type and custom id, so it goes before the new one is
        // added. The open transaction brings it back if a later step throws.
        graph.removeTaskEvidence(existing);
        return graph.addTaskEvidence(pattern);
    case Policy::Increment:
        return addNumberedTask(graph, pattern);
    case Policy::Ignore:
        return {};
    case Policy::Error:
        break;
    }
    // Stands after the switch so that a value outside the enum is refused as well.
    throwMessage<artifact_service::TaskUniquenessViolation>(pattern.getType(),
                                                            pattern.getCustomId());
}

// What has gone since the baseline was taken gets an entry without reference, which reads as stale.
void addBaselineEntries(const TaskEvidence& task, const Baseline& inputs, const Baseline& outputs) {
    const qf::zero::Model model = task.getModel();
    for (const Baseline* side : {&inputs, &outputs}) {
        // Writes the checksum from the baseline, not the current one. A file that was edited while
        // the task ran therefore reads as stale at the next check.
        for (const auto& [uuid, checksum] : side->artifacts)
            task.createIntoArtifactBaseline(findArtifactByUuid(model, uuid), checksum);
    }
    for (const Uuid& uuid : inputs.tasks)
        task.createIntoTaskBaseline(findTaskEvidenceByUuid(model, uuid));
    for (const auto& [identity, query] : inputs.queries)
        task.createIntoQueryBaseline(query.configuration, query.checksum);
}

// Links the items as they were named, so an element is linked itself, while its baseline entry
// refers to the file. Items that have gone since are left out, as a relationship needs both ends.
void addRelationships(gdb::Graph& graph, const TaskEvidence& task, const Baseline& inputs,
                      const Baseline& outputs) {
    for (const Uuid& uuid : inputs.items) {
        if (const Item input = findItemByUuid(graph.getModel(), uuid))
            graph.addRelationship(input, RelationshipType::Derives, task);
    }
    for (const Uuid& uuid : outputs.items) {
        if (const Item output = findItemByUuid(graph.getModel(), uuid))
            graph.addRelationship(task, RelationshipType::Derives, output);
    }
}

bool reachesCycle(const TaskEvidence& task) {
    // Recording links only to older tasks, so there is rarely anything to look for. Walking
    // upstream regardless would make recording a chain of tasks quadratic.
    return TaskBaselineEntry::anyRefersForward(task.getModel()) &&
           TaskDependencySorter().sort({task}).cyclic;
}

} // namespace

Uuid writeEvidence(gdb::Graph& graph, const TaskEvidence& pattern, Policy policy,
                   const Baseline& inputs, const Baseline& outputs) {
    // Needs nothing but the baselines, so it runs before a transaction is opened.
    refuseOverlap(inputs, outputs);

    auto transaction = graph.getModel().beginTransaction(/*durable=*/true);
    const TaskEvidence task = addTask(graph, pattern, policy);
    // Under `Ignore` nothing has been written by now, so the transaction can end without a commit.
    if (!task)
        return nilUuid;
    addBaselineEntries(task, inputs, outputs);
    addRelationships(graph, task, inputs, outputs);
    // Has to follow the entries, since these hold the references that could close a cycle, and
    // precede the commit, so that throwing undoes them.
    if (reachesCycle(task))
        throwMessage<artifact_service::CyclicTransientDependency>(pattern.getCustomId());
    transaction.commit();
    return task.getUuid();
}

} // namespace alm::artifactservice::staleness
