// Where a project's database is, and how the service comes by its graph.

#include "graph/Graph.h"
#include "main/ArtifactService.h"
#include "services/ProjectAdapter.h"
#include "support/Messages.h"

#include <algorithm>
#include <vector>

namespace alm {

namespace {

using fl::filesystem::to_text;

/// The graphs that services hold, whether on a database file or in memory. Never destroyed, so that
/// services in static objects may still let go of theirs.
struct HeldGraphs {
    std::mutex mutex;
    std::vector<const gdb::Graph*> graphs;
};

HeldGraphs& heldGraphs() {
    static auto& held = *new HeldGraphs;
    return held;
}

} // namespace

fl::filesystem::upath
ArtifactService::getDatabaseLocation(const fl::filesystem::upath& projectRoot) {
    // A folder that is no project simply has none; only a failure to tell is an error.
    try {
        if (const auto adapter = GlobalProjectFactory::get().createAdapter(projectRoot))
            return adapter->getDerivedDataFolder() / "artifacts.vxr";
    } catch (...) {
        logger_.error("Cannot get database location.");
    }
    return {};
}

void ArtifactService::connectDatabase() {
    throwIfProjectClosed();
    if (GblStartupCfg_MemoryGraphOnly) {
        holdGraph(std::make_shared<gdb::Graph>());
        return;
    }

    // An empty path would give a graph in memory, and evidence would silently not be kept.
    const auto location = getDatabaseLocation(getProjectRoot());
    if (location.empty())
        throwMessage<artifact_service::NoDatabaseLocation>(to_text(getProjectRoot()));
    const auto folder = location.parent_path();
    std::error_code error;
    std::filesystem::create_directory(folder, error);
    if (error) {
        std::error_code ignored;
        if (is_symlink(symlink_status(folder, ignored))) {
            const auto target = read_symlink(folder);
            if (!exists(status(folder, ignored)))
                throwMessage<database::BrokenLink>(to_text(folder), to_text(target));
            throwMessage<database::LinkToNoFolder>(to_text(folder), to_text(target));
        }
        throwMessage<database::CannotOpen>(to_text(location), "its folder cannot be created (" +
                                                                  error.message() + ")");
    }
    holdGraph(std::make_shared<gdb::Graph>(to_text(location)));
}

// A graph is listed for exactly as long as the service holds it, so its address cannot be that of
// a later graph.
void ArtifactService::holdGraph(std::shared_ptr<gdb::Graph> graph) {
    auto& held = heldGraphs();
    {
        const std::lock_guard lock(held.mutex);
        std::erase(held.graphs, graph_.get());
        if (graph)
            held.graphs.push_back(graph.get());
    }
    graph_ = std::move(graph);
}

bool ArtifactService::isHeldByAService(const gdb::Graph& graph) {
    auto& held = heldGraphs();
    const std::lock_guard lock(held.mutex);
    return std::ranges::find(held.graphs, &graph) != held.graphs.end();
}

std::shared_ptr<gdb::Graph> ArtifactService::getGraph() const {
    throwIfProjectClosed();
    return graph_;
}

std::shared_ptr<gdb::Graph> ArtifactService::connectedGraph() const {
    throwIfProjectClosed();
    if (!graph_) {
        throw std::logic_error("The artifact service of " + getProjectRoot().string() +
                               " is not initialised. Obtain it with ArtifactService::get.");
    }
    return graph_;
}

// Nothing watches the files of a closed project, so its graph would call every task up to date.
void ArtifactService::throwIfProjectClosed() const {
    if (projectClosed_)
        throwMessage<artifact_service::ProjectClosed>(to_text(getProjectRoot()));
}

void ArtifactService::cleanupVelmaricTestSessionResultFiles() {
    throwIfProjectClosed();
    const auto location = getDatabaseLocation(getProjectRoot());
    const auto folder = location.parent_path() / "vqtest";
    // Through a link the files would be another folder's.
    if (!std::filesystem::exists(location) || !is_directory(symlink_status(folder)))
        return;

    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (is_regular_file(entry.symlink_status()) && entry.path().extension() == ".vqtsrf")
            std::filesystem::remove(entry.path());
    }
}

} // namespace alm
