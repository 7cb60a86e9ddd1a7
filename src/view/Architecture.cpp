#include "view/Architecture.h"

#include "graph/Query.h"
#include "support/Messages.h"
#include "support/ModelLookups.h"
#include "view/SiblingOrder.h"

namespace alm::artifactservice::view {

namespace {

using UuidSet = std::unordered_set<Uuid>;

/// Matches the items from which some element can be reached. Leaving only these spares the search
/// nearly every block of a project.
gdb::Expression leadsToAnElement(const std::vector<Artifact>& elements) {
    using namespace gdb;
    const auto result = Query(exprAny())
                            .addIncomingExpression(exprAny(), exprRelationshipContains(), exprAny())
                            .addIncomingExpression(exprAny(), exprRelationshipRequires(), exprAny())
                            .execute(std::vector<Item>(elements.begin(), elements.end()));

    const auto uuids = std::make_shared<UuidSet>();
    for (const auto& connection : result.getConnections())
        uuids->insert(connection.getRightItem().getUuid());
    return exprItem(uuids);
}

std::vector<Artifact> findContainedElements(const Artifact& start,
                                            const std::shared_ptr<const UuidSet>& elements,
                                            const gdb::Expression& worthLeaving) {
    using namespace gdb;
    const auto passable =
        exprAnd(worthLeaving, exprOr(exprArtifact(start.getUuid()), exprNot(exprItem(elements))));
    const auto result =
        Query(exprAny())
            .addOutgoingExpression(passable, exprRelationshipContains(), exprArtifact())
            .addOutgoingExpression(passable, exprRelationshipRequires(), exprArtifact())
            .execute(start);

    std::vector<Artifact> contained;
    for (const auto& leaf : result.getLeafItems()) {
        if (leaf != start && elements->contains(leaf.getUuid()))
            contained.push_back(castToArtifact(leaf));
    }
    return contained;
}

/// For the path W, X, Y and the repeated element X, the argument reads "X > Y > X".
[[noreturn]] void throwCycle(const std::vector<Artifact>& path, const Artifact& repeated) {
    std::u16string cycle;
    for (auto step = std::ranges::find(path, repeated); step != path.end(); ++step)
        cycle += step->getLabel() + u" > ";
    throwMessage<artifact_service::CyclicArchitecture>(cycle + repeated.getLabel());
}

} // namespace

Architecture::Architecture(const std::vector<Artifact>& elements) {
    const auto uuids = std::make_shared<UuidSet>();
    for (const auto& element : elements)
        uuids->insert(element.getUuid());
    const auto worthLeaving = leadsToAnElement(elements);

    std::unordered_set<Artifact> topLevel(elements.begin(), elements.end());
    for (const auto& element : elements) {
        contained_[element] = findContainedElements(element, uuids, worthLeaving);
        for (const auto& contained : contained_[element])
            topLevel.erase(contained);
    }
    topLevel_.assign(topLevel.begin(), topLevel.end());
    sortSiblings(topLevel_, compareByUnitProperty);

    walkFromTheTop();
}

std::vector<Artifact> Architecture::getSortedContainedElements(const Artifact& element) const {
    auto contained = getContainedElements(element);
    sortSiblings(contained, compareByUnitProperty);
    return contained;
}

// Depth first, in display order, which decides the cycle that is reported when there are several.
// The stack is explicit because a chain of components can be longer than the call stack is deep.
void Architecture::walkFromTheTop() {
    std::vector<Artifact> pending(topLevel_.rbegin(), topLevel_.rend());
    std::vector<Artifact> path;
    enum class State { Unseen, OnPath, Done };
    std::unordered_map<Artifact, State> states;

    while (!pending.empty()) {
        const auto element = pending.back();
        auto& state = states[element];
        if (state != State::Unseen) {
            // An element stays on the stack until all that it contains is done.
            if (state == State::OnPath)
                path.pop_back();
            state = State::Done;
            pending.pop_back();
            continue;
        }

        state = State::OnPath;
        path.push_back(element);
        reachable_.push_back(element);
        const auto contained = getSortedContainedElements(element);
        for (auto next = contained.rbegin(); next != contained.rend(); ++next) {
            if (states[*next] == State::OnPath)
                throwCycle(path, *next);
            pending.push_back(*next);
        }
    }
}

} // namespace alm::artifactservice::view
