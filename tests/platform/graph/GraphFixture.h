#pragma once

#include "foundation/Text.h"
#include "graph/Graph.h"
#include "graph/NamedQueries.h"

#include <gmock/gmock.h>

namespace alm::test {

/// A graph in memory with one storage, and short ways to fill it.
class GraphFixture : public testing::Test {
protected:
    Artifact file(const std::string& address, std::string_view type = "file") const {
        return Artifact::Builder{std::string(type), fl::i18n::to_ustring(address)}.createFile(
            storage);
    }

    /// An element in the file of `parent`, and contained by `parent`.
    Artifact child(const Artifact& parent, const std::string& address,
                   std::string_view type = "block") {
        auto element =
            Artifact::Builder{std::string(type), fl::i18n::to_ustring(address)}.createElement(
                parent.getFile());
        graph->addRelationship(parent, RelationshipType::Contains, element);
        return element;
    }

    /// A reference that is resolved to `target`.
    Relationship refer(const Artifact& source, RelationshipType type, const Artifact& target) {
        auto reference = graph->addReference(
            source, type,
            {ResolutionType::Address, target.getFile().getAddress(), target.getAddress()});
        reference.getSlot().setHandlingArtifact(target.getFile());
        graph->connectRelationship(reference, target);
        return reference;
    }

    SharedProperty mark(const Artifact& artifact, const std::string& name) const {
        auto property =
            SharedProperty::Builder{name, uuidToUString(artifact.getUuid())}.createSharedProperty(
                graph->getModel());
        property.addAssociation(artifact);
        return property;
    }

    TaskEvidence task(const std::string& name) const {
        return TaskEvidence::Builder{"task", name}.createTaskEvidence(graph->getModel());
    }

    /// Goes on with an empty graph in that file.
    void keepIn(const std::u16string& path) {
        auto stored = std::make_unique<gdb::Graph>(path);
        storage = stored->addStorage(storage);
        graph = std::move(stored);
    }

    std::unique_ptr<gdb::Graph> graph = std::make_unique<gdb::Graph>();
    ArtifactStorage storage =
        ArtifactStorage::Builder{"test", "s"}.createStorage(graph->getModel());
};

} // namespace alm::test
