#pragma once

#include "artifacts/Artifact.h"
#include "artifacts/QueryConfiguration.h"

namespace alm {

/// The checksum that an input or output had when the task ran.
class ArtifactBaselineEntry : public qf::zero::ModelElement {
public:
    using ModelElement::ModelElement;

    /// A false handle when there was no such artifact, and for good once it is removed.
    Artifact getReference() const;
    const std::string& getChecksum() const;
};

/// A task whose output this task read.
class TaskBaselineEntry : public qf::zero::ModelElement {
public:
    using ModelElement::ModelElement;

    /// Whether any entry refers to a task that is not older than its own. Every cycle of tasks has
    /// such an entry. Takes constant time when there is none.
    static bool anyRefersForward(const qf::zero::Model& model);

    /// A false handle when there was no such task, and for good once it is removed.
    TaskEvidence getReference() const;
};

/// The checksum that a live query's result had when the task ran.
class QueryBaselineEntry : public qf::zero::ModelElement {
public:
    using ModelElement::ModelElement;

    const gdb::QueryConfiguration& getQuery() const;
    const std::string& getChecksum() const;
};

/// The record of one run of a task: what it read and wrote, and whether that still holds.
class TaskEvidence : public Item {
public:
    using Item::Item;
    static constexpr qf::zero::ClassId classId = TaskEvidenceClass;
    static bool isClass(qf::zero::ClassId id) { return id == classId; }

    struct Builder {
        std::string type;
        std::string customId;

        /// Throws when the model already has evidence of that type and custom id.
        TaskEvidence createTaskEvidence(const qf::zero::Model& model) const;
    };

    static Uuid createId(std::string_view type, std::string_view customId);

    const std::string& getType() const;
    const std::string& getCustomId() const;

    bool getDirectStale() const;
    void setDirectStale(bool stale) const;
    bool getTransitiveStale() const;
    void setTransitiveStale(bool stale) const;
    bool getQueryStale() const;
    void setQueryStale(bool stale) const;

    std::vector<ArtifactBaselineEntry> getArtifactBaseline() const;
    std::vector<TaskBaselineEntry> getTaskBaseline() const;
    std::vector<QueryBaselineEntry> getQueryBaseline() const;

    /// A reference may be a false handle; otherwise it must belong to the same model.
    void createIntoArtifactBaseline(const Artifact& reference, std::string checksum) const;
    void createIntoTaskBaseline(const TaskEvidence& reference) const;
    void createIntoQueryBaseline(gdb::QueryConfiguration query, std::string checksum) const;
};

} // namespace alm
