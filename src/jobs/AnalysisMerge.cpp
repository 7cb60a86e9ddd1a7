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

/// A containment or reference, and its place among those that the artifact holds.
struct Held {
    Relationship relationship;
    std::size_t place;
};

Uuid containmentKeyOf(const Held& held) {
    return containmentKey(held.relationship);
}

auto referenceKeyOf(const Held& held) {
    return referenceKey(held.relationship);
}

/// What an artifact holds: in the order of its list, and each kind sorted by its key. Of equal keys
/// the earlier comes first, so that equal references pair off in their order.
struct Outgoing {
    explicit Outgoing(const Artifact& artifact) {
        for (auto& relationship : artifact.getOutgoingRelationships()) {
            const bool contained = isContainment(relationship);
            if (!contained && !relationship.getSlot())
                continue;
            (contained ? containments : references).push_back({relationship, inOrder.size()});
            inOrder.push_back(std::move(relationship));
        }
        std::ranges::stable_sort(containments, {}, containmentKeyOf);
        std::ranges::stable_sort(references, {}, referenceKeyOf);
    }

    std::vector<Relationship> inOrder;
    std::vector<Held> containments;
    std::vector<Held> references;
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
            const auto references =
                mergeSorted(had.references, wanted.references, referenceKeyOf, referenceKeyOf);
            const auto children = mergeSorted(had.containments, wanted.containments,
                                              containmentKeyOf, containmentKeyOf);
            for (const auto& reference : references.onlyStored)
                graph_.removeRelationship(reference.relationship);
            removeChildren(children.onlyStored);
            disconnectRedirectedReferences(stored);
            placeInOrder(stored, had, wanted, {references.pairs, children.pairs});
        }
        // Only now is it known that they have not turned up under another parent.
        for (const auto& [id, artifact] : removalCandidates_)
            graph_.removeArtifact(artifact);
    }

private:
    using Pairs = std::vector<std::pair<Held, Held>>;

    void removeChildren(const std::vector<Held>& containments) {
        for (const auto& containment : containments) {
            for (const auto& artifact : collectSubgraph(childOf(containment.relationship)))
                removalCandidates_.emplace(artifact.getId(), artifact);
            containment.relationship.destroy();
        }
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

    /// Makes the stored artifact hold its containments and references in the analysed order, which
    /// is that of the file, whatever came before: a fresh scan of the same files gives that order.
    /// A list is in the order of creation, so the first that is out of place and all after it are
    /// made anew, a kept reference with its connection. Queues the children in that order too.
    void placeInOrder(const Artifact& stored, const Outgoing& had, const Outgoing& wanted,
                      std::initializer_list<std::reference_wrapper<const Pairs>> pairs) {
        // The stored counterpart of each analysed relationship; a false handle for a new one.
        std::vector<Relationship> counterparts(wanted.inOrder.size());
        for (const Pairs& kind : pairs) {
            for (const auto& [kept, analysed] : kind)
                counterparts[analysed.place] = kept.relationship;
        }
        // What is left of the stored list, in its order.
        std::vector<Relationship> left;
        std::ranges::copy_if(had.inOrder, std::back_inserter(left),
                             [](const Relationship& relationship) { return bool(relationship); });

        bool inPlace = true;
        for (std::size_t place = 0; place < counterparts.size(); ++place) {
            auto& relationship = counterparts[place];
            inPlace = inPlace && place < left.size() && relationship == left[place];
            if (relationship && !inPlace)
                relationship = graph_.renewRelationship(relationship);
            const auto& analysed = wanted.inOrder[place];
            if (!isContainment(analysed)) {
                if (!relationship)
                    gdb::UnresolvedRelationshipBuilder(analysed).createIntoGraph(graph_);
                continue;
            }
            const auto analysedChild = childOf(analysed);
            requireOneParent(analysedChild);
            queue_.emplace_back(relationship ? childOf(relationship)
                                             : attach(stored, analysedChild),
                                analysedChild);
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
