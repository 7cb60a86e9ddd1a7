#pragma once

#include "services/HandlerService.h"
#include "support/AddressAndType.h"

namespace alm {

/// Saves artifacts through their handler services. It rebuilds each from type and address in a
/// scratch graph, which every run clears first.
class ArtifactSaveOperation {
public:
    explicit ArtifactSaveOperation(gdb::Graph::SharedPtr scratch) : graph_(std::move(scratch)) {}

    /// Returns an artifact for each record that was not saved, in the records' order, with status
    /// ERROR and the reason. One failure does not stop the others.
    std::vector<Artifact> operator()(const std::vector<ArtifactStorage>& storages,
                                     const std::vector<AddressAndType>& records) const;

private:
    /// The failed artifact; a false handle when the record was saved.
    Artifact save(const std::vector<ArtifactStorage>& storages, const AddressAndType& record) const;
    /// A false handle when no storage yields the artifact.
    Artifact getArtifact(const std::vector<ArtifactStorage>& storages, IHandlerService& service,
                         const AddressAndType& record) const;

    gdb::Graph::SharedPtr graph_;
};

} // namespace alm
