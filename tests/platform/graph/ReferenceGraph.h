#pragma once

#include "graph/Graph.h"

#include <algorithm>

namespace alm::test {

/// A graph as plain lists in the order of creation: no indexes, and a copy for an undo log.
/// Entries name each other by uuid; nil is none.
struct ReferenceGraph {
    struct ArtifactEntry {
        Uuid uuid;
        /// The storage of a file, the file of an element.
        Uuid owner;
        std::u16string address;
        std::string type;
        std::u16string label = {};
        bool operator==(const ArtifactEntry&) const = default;
    };
    struct LinkEntry {
        Uuid source;
        RelationshipType type;
        Uuid destination;
        std::optional<SlotTarget> slot = {};
        Uuid handler = {};
        bool operator==(const LinkEntry&) const = default;
    };
    struct PropertyEntry {
        Uuid uuid;
        std::string name;
        std::u16string value;
        std::vector<Uuid> items = {};
        bool operator==(const PropertyEntry&) const = default;
    };
    struct TaskEntry {
        Uuid uuid;
        std::string customId;
        bool stale = false;
        /// Artifacts, then tasks.
        std::vector<Uuid> baseline = {};
        bool operator==(const TaskEntry&) const = default;
    };

    bool operator==(const ReferenceGraph&) const = default;

    /// The uuid of the artifact at that address of a storage or file.
    Uuid find(const Uuid& owner, const std::u16string& address) const {
        for (const auto& artifact : artifacts) {
            if (artifact.owner == owner && artifact.address == address)
                return artifact.uuid;
        }
        return nilUuid;
    }

    /// Removes a storage's artifacts, an artifact or a task.
    void remove(Uuid uuid) {
        for (const auto& artifact : std::vector(artifacts)) {
            if (artifact.owner == uuid)
                remove(artifact.uuid);
        }
        const auto isRemoved = [&](const auto& entry) { return entry.uuid == uuid; };
        std::erase_if(artifacts, isRemoved);
        std::erase_if(tasks, isRemoved);
        std::erase_if(links, [&](const LinkEntry& link) {
            return link.source == uuid || (link.destination == uuid && !link.slot);
        });
        for (auto& link : links) {
            for (auto* end : {&link.destination, &link.handler})
                *end = *end == uuid ? nilUuid : *end;
        }
        for (auto& property : properties)
            std::erase(property.items, uuid);
        for (auto& task : tasks)
            std::ranges::replace(task.baseline, uuid, nilUuid);
    }

    std::vector<ArtifactEntry> artifacts;
    std::vector<LinkEntry> links;
    std::vector<PropertyEntry> properties;
    std::vector<TaskEntry> tasks;
};

} // namespace alm::test
