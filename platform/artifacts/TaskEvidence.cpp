/*
 * Keeps the evidence of task runs and the baseline entries that belong to it. A task is created
 * first; the createInto methods then insert entry records that link to it as owner, and the
 * baseline getters find them again by walking that link. The stale flags are plain fields of the
 * task's record, set independently of one another and of the entries.
 */
#include "artifacts/TaskEvidence.h"

#include "artifacts/Schema.h"

namespace alm {

using namespace schema;

namespace {

/// A task owns its entries of all three classes in one list.
template <class Entry>
std::vector<Entry> entriesOf(const TaskEvidence& task, ElementClass entryClass) {
    auto entries = task.element().referrers(role::owner);
    // The owner role does not tell the classes apart, so the filter does. With three artifact
    // entries, two task entries and one query entry, getTaskBaseline walks six and keeps two. The
    // handles made below do not check the class themselves.
    std::erase_if(entries, [&](const Element* entry) { return entry->classId() != entryClass; });
    return qf::zero::Model::toHandles<Entry>(entries);
}

// A false reference becomes an empty link. The records accept that because the rule for a baseline
// reference is OnLoss::Clear, whereas the owner link must always have a target.
void addEntry(const TaskEvidence& task, std::unique_ptr<Element> entry, const Item& reference) {
    task.element().store()->insert(
        std::move(entry), nilUuid,
        {{role::owner, &task.element()}, {role::baselineReference, elementOrNull(reference)}});
}

} // namespace

Artifact ArtifactBaselineEntry::getReference() const {
    // Losing the artifact clears only this link, so the entry and its checksum remain with the
    // task.
    return Artifact(element().target(role::baselineReference));
}

const std::string& ArtifactBaselineEntry::getChecksum() const {
    return record<ArtifactBaselineRecord>(*this).checksum;
}

bool TaskBaselineEntry::anyRefersForward(const qf::zero::Model& model) {
    // An entry joins this group when its reference's key is equal to or above its owner's. For a
    // task with key 5, references to 5 and 7 count and one to 3 does not. Keys cannot fall at
    // every step round a cycle, so a cycle always shows up here.
    return !model.store().list(TaskBaselineEntryClass, TaskBaselineRecord::forwardGroup).empty();
}

TaskEvidence TaskBaselineEntry::getReference() const {
    return TaskEvidence(element().target(role::baselineReference));
}

const gdb::QueryConfiguration& QueryBaselineEntry::getQuery() const {
    return record<QueryBaselineRecord>(*this).query;
}

const std::string& QueryBaselineEntry::getChecksum() const {
    return record<QueryBaselineRecord>(*this).checksum;
}

TaskEvidence TaskEvidence::Builder::createTaskEvidence(const qf::zero::Model& model) const {
    auto task = std::make_unique<TaskEvidenceRecord>();
    task->nameId = createId(type, customId);
    task->type = type;
    task->customId = customId;
    // The new task has all three stale flags false and no baseline entries.
    return TaskEvidence(&model.store().insert(std::move(task), randomUuid()));
}

Uuid TaskEvidence::createId(std::string_view type, std::string_view customId) {
    return schema::createId(TaskEvidenceClass, nilUuid, type, customId);
}

const std::string& TaskEvidence::getType() const {
    return record<TaskEvidenceRecord>(*this).type;
}

const std::string& TaskEvidence::getCustomId() const {
    return record<TaskEvidenceRecord>(*this).customId;
}

bool TaskEvidence::getDirectStale() const {
    return record<TaskEvidenceRecord>(*this).directStale;
}

void TaskEvidence::setDirectStale(bool stale) const {
    set(*this, &TaskEvidenceRecord::directStale, stale);
}

bool TaskEvidence::getTransitiveStale() const {
    return record<TaskEvidenceRecord>(*this).transitiveStale;
}

void TaskEvidence::setTransitiveStale(bool stale) const {
    set(*this, &TaskEvidenceRecord::transitiveStale, stale);
}

bool TaskEvidence::getQueryStale() const {
    return record<TaskEvidenceRecord>(*this).queryStale;
}

void TaskEvidence::setQueryStale(bool stale) const {
    set(*this, &TaskEvidenceRecord::queryStale, stale);
}

std::vector<ArtifactBaselineEntry> TaskEvidence::getArtifactBaseline() const {
    return entriesOf<ArtifactBaselineEntry>(*this, ArtifactBaselineEntryClass);
}

std::vector<TaskBaselineEntry> TaskEvidence::getTaskBaseline() const {
    return entriesOf<TaskBaselineEntry>(*this, TaskBaselineEntryClass);
}

std::vector<QueryBaselineEntry> TaskEvidence::getQueryBaseline() const {
    return entriesOf<QueryBaselineEntry>(*this, QueryBaselineEntryClass);
}

void TaskEvidence::createIntoArtifactBaseline(const Artifact& reference,
                                              std::string checksum) const {
    auto entry = std::make_unique<ArtifactBaselineRecord>();
    entry->checksum = std::move(checksum);
    addEntry(*this, std::move(entry), reference);
}

void TaskEvidence::createIntoTaskBaseline(const TaskEvidence& reference) const {
    addEntry(*this, std::make_unique<TaskBaselineRecord>(), reference);
}

void TaskEvidence::createIntoQueryBaseline(gdb::QueryConfiguration query,
                                           std::string checksum) const {
    auto entry = std::make_unique<QueryBaselineRecord>();
    entry->query = std::move(query);
    entry->checksum = std::move(checksum);
    // QueryBaselineRecord has a rule for the owner link only and refuses a target on any further
    // link, so the reference must be a false handle.
    addEntry(*this, std::move(entry), Item());
}

} // namespace alm
