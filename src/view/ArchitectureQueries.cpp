/*
 * Answers the tree builders' questions by running named queries on the graph or scanning its
 * files, and hands back plain lists and sets. For units and components, getFirstArtifacts reduces
 * a query result to one artifact per sequence, while associations take the result's artifacts
 * directly. Nothing is cached here, so a repeated call asks the graph again.
 */
#include "view/ArchitectureQueries.h"

#include "artifacts/TypeNames.h"
#include "graph/NamedQueries.h"
#include "support/ModelLookups.h"

namespace alm::artifactservice::view {

namespace {

gdb::QueryConfiguration configure(const std::u16string& name) {
    return gdb::QueryConfigurationFactory().createNamedQueryConfiguration(name);
}

// The test is a plain function pointer, so only lambdas without captures can be passed.
ArtifactSet findFiles(const gdb::Graph& graph, bool (*matches)(const Artifact&)) {
    ArtifactSet files;
    for (auto& file : graph.getAllFileArtifacts()) {
        if (matches(file))
            files.insert(std::move(file));
    }
    return files;
}

} // namespace

gdb::QueryResult queryFrom(const gdb::Graph& graph, const std::u16string& name, const Uuid& start) {
    auto configuration = configure(name);
    configuration.setParameter(gdb::queries::startPointUuid, uuidToUString(start));
    return graph.liveQuery(configuration);
}

std::vector<Artifact> getFirstArtifacts(const gdb::QueryResult& result) {
    std::vector<Artifact> artifacts;
    for (const auto& sequence : result.getSequences()) {
        // An empty sequence, or one whose front is not an artifact, gives a false handle and is
        // skipped. Repeated fronts are kept, so two sequences that start with the same artifact
        // give it twice.
        if (auto artifact = sequence.empty() ? Artifact() : castToArtifact(sequence.front()))
            artifacts.push_back(std::move(artifact));
    }
    return artifacts;
}

std::vector<Artifact> collectUnits(const gdb::Graph& graph) {
    return getFirstArtifacts(graph.liveQuery(configure(gdb::queries::allUnits)));
}

std::vector<Artifact> collectUnitsAndComponents(const gdb::Graph& graph) {
    auto elements = collectUnits(graph);
    const auto components = graph.liveQuery(configure(gdb::queries::allComponents));
    for (auto& component : getFirstArtifacts(components)) {
        // A component that also has the unit property is left to the units query, so that it is
        // not listed a second time.
        if (!component.hasSharedData(type_names::unit))
            elements.push_back(std::move(component));
    }
    return elements;
}

std::vector<Artifact> findAssociations(const gdb::Graph& graph, const Artifact& element) {
    return queryFrom(graph, gdb::queries::unitAssociations, element.getUuid()).getArtifacts();
}

ArtifactSet findUnassociated(const gdb::Graph& graph, std::span<const std::string_view> types,
                             const std::vector<Artifact>& elements) {
    ArtifactSet artifacts;
    for (const auto type : types) {
        const auto ofType = graph.getModel().query<Artifact>(type);
        artifacts.insert(ofType.begin(), ofType.end());
    }
    // Strikes out the associations of one element after another, with one query for each. With
    // artifacts R1, R2 and R3, and two elements associated with {R1} and {R1, R3}, only R2
    // remains; erasing R1 again does nothing. Without elements, all artifacts of the types remain.
    for (const auto& element : elements) {
        for (const auto& associated : findAssociations(graph, element))
            artifacts.erase(associated);
    }
    return artifacts;
}

ArtifactSet findFailedFiles(const gdb::Graph& graph) {
    return findFiles(graph, [](const Artifact& file) { return file.hasFailedAnalysis(); });
}

ArtifactSet findUnanalyzedFiles(const gdb::Graph& graph) {
    // NONE is the status that ArtifactNodeRenderer shows as "UNANALYZED".
    return findFiles(graph, [](const Artifact& file) {
        return file.getLastAnalysisStatus() == AnalysisStatusType::NONE;
    });
}

} // namespace alm::artifactservice::view
