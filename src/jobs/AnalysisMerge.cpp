#include "jobs/AnalysisMerge.h"

#include "foundation/Text.h"
#include "jobs/FileResolutionJob.h"
#include "jobs/FollowUpWork.h"
#include "services/HandlerService.h"
#include "support/SortedMerge.h"

#include <algorithm>
#include <tuple>

namespace alm::artifactservice {

namespace {

bool isContainment(const Relationship& relationship) {
    return relationship.getType() == RelationshipType::Contains && !relationship.getSlot();
}

Artifact childOf(const Relationship& containment) {
    return containment.getDestinationItem().as<Artifact>();
}

Uuid containmentKey(const Relationship& containment) {
    return containment.getDestinationItem().getId();
}

/// The criteria count too: a model and a library of one name are different targets.
auto referenceKey(const Relationship& reference) {
    const SlotTarget& target = reference.getSlot().getTarget();
    return std::make_tuple(target.resolutionType, reference.getType(),
                           std::cref(target.parentAddress), std::cref(target.elementAddress),
                           std::cref(target.criteria));
}

/// What an artifact holds, each list sorted by its key.
struct Outgoing {
    explicit Outgoing(const Artifact& artifact) {
        for (auto& relationship : artifact.getOutgoingRelationships()) {
            if (isContainment(relationship))
                containments.push_back(std::move(relationship));
            else if (relationship.getSlot())
                references.push_back(std::move(relationship));
        }
        std::ranges::sort(containments, {}, containmentKey);
        std::ranges::sort(references, {}, referenceKey);
    }

    std::vector<Relationship> containments;
    std::vector<Relationship> references;
};

/// The artifact and all below it. Takes the tree apart, so that each can be attached anew.
std::vector<Artifact> collectSubgraph(const Artifact& start) {
    std::vector<Artifact> artifacts{start};
    for (std::size_t next = 0; next < artifacts.size(); ++next) {
        for (const auto& relationship : artifacts[next].getOutgoingRelationships()) {
            if (isContainment(relationship)) {
                artifacts.push_back(childOf(relationship));
                relationship.destroy();
            }
        }
    }
    return artifacts;
}

/// A handler service is anyone's code, and a cycle of its making would make the walk endless.
void requireOneParent(const Artifact& analysed) {
    if (analysed.getIsFile() ||
        std::ranges::count_if(analysed.getIncomingRelationships(), isContainment) != 1) {
        throw std::invalid_argument("The handler service did not place \"" +
                                    fl::i18n::to_string(analysed.getAddress()) +
                                    "\" in a tree: an element must have exactly one parent.");
    }
}

class Merge {
public:
    Merge(gdb::Graph& graph, FollowUpWork& followUp) : graph_(graph), followUp_(followUp) {}

    void run(const Artifact& analysedFile) {
        queue_.emplace_back(graph_.addArtifact(analysedFile), analysedFile);
        for (std::size_t next = 0; next < queue_.size(); ++next) {
            const auto [stored, analysed] = std::move(queue_[next]);
            const Outgoing had(stored), wanted(analysed);
            graph_.updateArtifact(stored, analysed);
            mergeSlotRelationships(had.references, wanted.references);
            disconnectRedirectedReferences(stored);
            mergeChildren(stored, had.containments, wanted.containments);
        }
        // Only now is it known that they have not turned up under another parent.
        for (const auto& [id, artifact] : removalCandidates_)
            graph_.removeArtifact(artifact);
    }

private:
    using Relationships = std::vector<Relationship>;

    void mergeSlotRelationships(const Relationships& had, const Relationships& wanted) {
        const auto references = mergeSorted(had, wanted, referenceKey, referenceKey);
        for (const auto& reference : references.onlyStored)
            graph_.removeRelationship(reference);
        for (const auto& reference : references.onlyWanted)
            gdb::UnresolvedRelationshipBuilder(reference).createIntoGraph(graph_);
    }

    /// What led such a reference here may not hold for the new content.
    void disconnectRedirectedReferences(const Artifact& stored) {
        for (const auto& reference : stored.getIncomingRelationships()) {
            const Slot slot = reference.getSlot();
            if (!slot || slot.getElementAddress() == stored.getAddress())
                continue;
            graph_.disconnectRelationship(reference, true);
            followUp_.add(TransactionType::FileResolution, getSlotParentArtifact(slot).getUuid());
        }
    }

    void mergeChildren(const Artifact& parent, const Relationships& had,
                       const Relationships& wanted) {
        const auto children = mergeSorted(had, wanted, containmentKey, containmentKey);
        for (const auto& containment : children.onlyStored) {
            for (const auto& artifact : collectSubgraph(childOf(containment)))
                removalCandidates_.emplace(artifact.getId(), artifact);
            containment.destroy();
        }
        for (const auto& [stored, analysed] : children.pairs) {
            requireOneParent(childOf(analysed));
            queue_.emplace_back(childOf(stored), childOf(analysed));
        }
        for (const auto& containment : children.onlyWanted) {
            const Artifact analysed = childOf(containment);
            requireOneParent(analysed);
            queue_.emplace_back(attach(parent, analysed), analysed);
        }
    }

    /// The stored artifact, taken from its old parent, or a new one.
    Artifact attach(const Artifact& parent, const Artifact& analysed) {
        Artifact child = graph_.addArtifact(analysed);
        const auto incoming = child.getIncomingRelationships();
        if (const auto old = std::ranges::find_if(incoming, isContainment); old != incoming.end())
            old->destroy();
        removalCandidates_.erase(child.getId());
        graph_.addRelationship(parent, RelationshipType::Contains, child);
        return child;
    }

    gdb::Graph& graph_;
    FollowUpWork& followUp_;
    /// Pairs of a stored and an analysed artifact, breadth first.
    std::vector<std::pair<Artifact, Artifact>> queue_;
    std::map<Uuid, Artifact> removalCandidates_;
};

} // namespace

void mergeAnalysisGraph(gdb::Graph& graph, FollowUpWork& followUp, const ArtifactHandler& handler) {
    Merge(graph, followUp).run(handler.getArtifact());
}

} // namespace alm::artifactservice
