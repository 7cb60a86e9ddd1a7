/*
 * Finds the service, its graph and its project, in that order, and then renders the tree with the
 * builder that the feature selects. A missing graph or project ends the call with an exception,
 * whereas a service that is gone is no error. Both builders get the same graph and project name.
 */
#include "view/TransformToTree.h"

#include "foundation/Features.h"
#include "main/ArtifactService.h"
#include "services/ProjectService.h"
#include "services/ProjectServicePlatform.h"
#include "view/buckets/BucketTree.h"
#include "view/buckets/BucketTreeOutput.h"
#include "view/model/TreeViewModel.h"
#include "view/perspective/Project.h"

namespace alm {

using namespace artifactservice::view;

namespace {

std::string renderTreeView(std::shared_ptr<gdb::Graph> graph, const std::u16string& name) {
    const auto model = TreeViewModel::create(std::move(graph));
    model->setRootNode(std::make_unique<BasicNodeRenderer>(node_types::projectRoot, name),
                       std::make_unique<ap::Project>());
    // The deferred policy runs a task in the thread that waits for it, where std::launch::async
    // would use another.
    return model->transformToTree(std::launch::deferred);
}

std::string renderBucketTree(const gdb::Graph& graph, const ArtifactService& service,
                             const std::u16string& name) {
    // Read once before the build, so that the whole tree goes by one answer.
    const bool analysesPending = service.getNumPendingTransactions(TransactionType::Analysis) != 0;
    const auto root = buildBucketTree(graph, name, analysesPending);
    sortTree(*root);
    return bucketTreeToJson(*root);
}

} // namespace

std::string TransformToTree::operator()() const {
    // The lock keeps the service alive until the call returns.
    const auto service = service_.lock();
    if (!service)
        return {};

    const auto graph = service->getGraph();
    if (!graph)
        throw std::logic_error("The artifact service has no tree before it is initialised.");
    const auto project = ProjectService::get(service->getProjectRoot());
    if (!project)
        ProjectServicePlatform::throwNoProject(service->getProjectRoot());
    const auto name = project->getAdapter().getName();

    return features::ALMTransformToTree2 ? renderTreeView(graph, name)
                                         : renderBucketTree(*graph, *service, name);
}

} // namespace alm
