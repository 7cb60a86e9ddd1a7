#pragma once

#include "graph/Graph.h"
#include "graph/QueryResult.h"

#include <span>
#include <unordered_set>

/// What the two builders ask of the graph. Here an element is a unit or a component.
namespace alm::artifactservice::view {

using ArtifactSet = std::unordered_set<Artifact>;

/// Runs one of gdb::queries that takes a start point.
gdb::QueryResult queryFrom(const gdb::Graph& graph, const std::u16string& name, const Uuid& start);
/// The first artifact of each sequence.
std::vector<Artifact> getFirstArtifacts(const gdb::QueryResult& result);

std::vector<Artifact> collectUnits(const gdb::Graph& graph);
/// The units, then the components that are no units.
std::vector<Artifact> collectUnitsAndComponents(const gdb::Graph& graph);

/// The element's design, and the requirements, test cases and results that go with it.
std::vector<Artifact> findAssociations(const gdb::Graph& graph, const Artifact& element);
/// The artifacts of these types that are associated with none of the elements.
ArtifactSet findUnassociated(const gdb::Graph& graph, std::span<const std::string_view> types,
                             const std::vector<Artifact>& elements);

/// The files whose last analysis ended in anything but success.
ArtifactSet findFailedFiles(const gdb::Graph& graph);
ArtifactSet findUnanalyzedFiles(const gdb::Graph& graph);

} // namespace alm::artifactservice::view
