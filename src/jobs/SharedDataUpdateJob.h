#pragma once

#include "foundation/Path.h"
#include "graph/Graph.h"

namespace alm {
class OperationStatus;
}

namespace alm::artifactservice {

/// Gives each model that is a unit a "unit" shared property, and each component a "component".
///
/// When the project has a classifier, the labels of a model's file decide. Otherwise a model that
/// references another model is a component, and any other a unit. A failure changes nothing.
class SharedDataUpdateJob {
public:
    explicit SharedDataUpdateJob(fl::filesystem::upath projectRoot)
        : projectRoot_(std::move(projectRoot)) {}

    void operator()(OperationStatus& status, gdb::Graph& graph) const;

private:
    fl::filesystem::upath projectRoot_;
};

/// Whether units or components can change when this file is moved or removed.
bool bearsOnSharedData(const Artifact& file);

} // namespace alm::artifactservice
