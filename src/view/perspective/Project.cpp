/*
 * Renders the children of the root and the contents of the three project-wide buckets.
 * Project::createChildren collects the architecture, hands it to the element nodes, and gives each
 * bucket node an Error, Unanalyzed or Untraced renderer. Those three hold no data and query the
 * model's graph when their own node is expanded.
 */
#include "view/perspective/Project.h"

#include "artifacts/TypeNames.h"
#include "view/Labels.h"
#include "view/SiblingOrder.h"
#include "view/model/TreeViewModel.h"
#include "view/perspective/ArchitectureElement.h"
#include "view/perspective/Nodes.h"

namespace alm::artifactservice::view::ap {

NodeHandles Project::createChildren(TreeViewModel& model) const {
    const auto& graph = model.getGraph();
    // Shared ownership lets the element nodes expand from this same collection after the call has
    // returned.
    const auto architecture = std::make_shared<Architecture>(collectUnitsAndComponents(graph));
    auto topLevel = architecture->getTopLevelElements();
    sortTopLevelElements(topLevel);

    NodeHandles children;
    for (const auto& element : topLevel) {
        if (auto node = makeElementNode(model, architecture, element))
            children.push_back(std::move(*node));
    }
    // Only emptiness matters here: the files found are dropped, and Error looks them up anew on
    // expansion.
    if (!findFailedFiles(graph).empty()) {
        children.push_back(makeBucketNode(model, catalogLabel<artifact_service::Errors>(),
                                          std::make_unique<Error>()));
    }
    if (!findUnanalyzedFiles(graph).empty()) {
        children.push_back(makeBucketNode(model, catalogLabel<artifact_service::Unanalyzed>(),
                                          std::make_unique<Unanalyzed>()));
    }
    // Added without a search, so this bucket can turn out empty when it is expanded.
    children.push_back(makeBucketNode(model, catalogLabel<artifact_service::Untraced>(),
                                      std::make_unique<Untraced>()));
    return children;
}

NodeHandles Error::createChildren(TreeViewModel& model) const {
    return buildArtifactChildren(model, findFailedFiles(model.getGraph()));
}

NodeHandles Unanalyzed::createChildren(TreeViewModel& model) const {
    return buildArtifactChildren(model, findUnanalyzedFiles(model.getGraph()));
}

NodeHandles Untraced::createChildren(TreeViewModel& model) const {
    constexpr std::string_view types[] = {type_names::requirement, type_names::testCase,
                                          type_names::testCaseResult};
    const auto& graph = model.getGraph();
    // Collected again, since this renderer is given no Architecture by Project.
    return buildArtifactChildren(model,
                                 findUnassociated(graph, types, collectUnitsAndComponents(graph)));
}

} // namespace alm::artifactservice::view::ap
