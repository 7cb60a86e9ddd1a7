/*
 * Combines small item tests into larger ones and runs traversals whose steps are guarded by such
 * tests. For an item taken from the queue, the steps whose left test it passes are chosen, its
 * relationships are fetched, and those that a chosen step allows are recorded as connections while
 * their far ends join the queue. Each `execute` works on a new Traversal, so a query can be run
 * repeatedly.
 */
#include "graph/Query.h"

#include "graph/ItemList.h"

#include <algorithm>

namespace alm::gdb {

Expression exprAny() {
    return [](const Item&) { return true; };
}

Expression exprArtifact() {
    return [](const Item& item) { return static_cast<bool>(item.as<Artifact>()); };
}

Expression exprArtifact(const Uuid& uuid) {
    return [uuid](const Item& item) { return item.getUuid() == uuid && item.as<Artifact>(); };
}

Expression exprArtifact(std::string_view type) {
    // The text is copied, because the expression may outlive what the view points to.
    return [type = std::string(type)](const Item& item) {
        const auto artifact = item.as<Artifact>();
        return artifact && artifact.getType() == type;
    };
}

Expression exprItem(std::shared_ptr<const std::unordered_set<Uuid>> uuids) {
    return [uuids = std::move(uuids)](const Item& item) { return uuids->contains(item.getUuid()); };
}

Expression exprAnd(Expression left, Expression right) {
    return [left = std::move(left), right = std::move(right)](const Item& item) {
        return left(item) && right(item);
    };
}

Expression exprOr(Expression left, Expression right) {
    return [left = std::move(left), right = std::move(right)](const Item& item) {
        return left(item) || right(item);
    };
}

Expression exprNot(Expression operand) {
    return [operand = std::move(operand)](const Item& item) { return !operand(item); };
}

/// One execution of a query. The items found are also its queue.
class Query::Traversal {
public:
    explicit Traversal(const Query& query) : query_(query) {}

    QueryResult run(std::span<const Item> starts) && {
        for (const auto& start : starts) {
            if (start && query_.root_(start))
                found_.add(start);
        }
        std::size_t next = 0;
        for (int depth = 0; next < found_.size(); ++depth) {
            // The end of the level is fixed before its items are visited, as visiting appends the
            // next level. One start that leads to two new items gives level 0 at position 0 and
            // level 1 at positions 1 and 2.
            for (const auto levelEnd = found_.size(); next < levelEnd; ++next)
                visit(found_[next], depth);
        }
        result_.items = std::move(found_).take();
        return QueryResult(std::move(result_));
    }

private:
    // The item is a copy, since the list that holds it grows.
    void visit(Item item, int depth) {
        const auto connectionsBefore = result_.connections.size();
        // Depth counts steps from the start items: a maximum of 0 keeps just those, and a maximum
        // of 1 adds their neighbours. Items at the maximum are not left, so they become leaves
        // whatever relationships they have. `unlimitedDepth` is -1, which a depth counted up from
        // 0 does not meet.
        if (depth != query_.maximumDepth_) {
            if (chooseSteps(query_.outgoing_, item))
                follow(item.getOutgoingRelationships(), &Relationship::getDestinationItem);
            if (chooseSteps(query_.incoming_, item))
                follow(incomingOfChosenTypes(item), &Relationship::getSourceItem);
        }
        // Connections are counted rather than new items: an item that leads only to items already
        // found is no leaf.
        if (result_.connections.size() == connectionsBefore)
            result_.leafItems.push_back(std::move(item));
    }

    /// Returns whether any of the steps may leave the item.
    bool chooseSteps(const std::vector<Step>& steps, const Item& item) {
        // Both directions share this list, so `follow` has to use the choice for one direction
        // before the next call replaces it.
        chosen_.clear();
        for (const auto& step : steps) {
            if (step.left(item))
                chosen_.push_back(&step);
        }
        return !chosen_.empty();
    }

    /// Steps of one type look at that type only: a block that every model uses has thousands of
    /// relationships, and perhaps a trace or two.
    std::vector<Relationship> incomingOfChosenTypes(const Item& item) const {
        // `front` needs at least one chosen step, which `visit` ensures by calling this only after
        // `chooseSteps` returned true. Two steps over Traces fetch only traces; one over Traces
        // and one over Contains fetch everything, and `follow` then sorts out the types.
        const auto type = chosen_.front()->type;
        if (std::ranges::all_of(chosen_, [&](const Step* step) { return step->type == type; }))
            return item.getIncomingRelationships(type);
        return item.getIncomingRelationships();
    }

    void follow(std::vector<Relationship> relationships, Item (Relationship::*farEnd)() const) {
        for (auto& relationship : relationships) {
            auto reached = (relationship.*farEnd)();
            const auto allows = [&, type = relationship.getType()](const Step* step) {
                return step->type == type && step->reached(reached);
            };
            // A relationship that several steps allow gives one connection. A false handle is
            // turned away before a step's test sees it.
            if (reached && std::ranges::any_of(chosen_, allows)) {
                // An item found before is not queued again, which ends cycles, yet the connection
                // to it is still recorded.
                found_.add(reached);
                result_.connections.emplace_back(std::move(relationship), std::move(reached));
            }
        }
    }

    const Query& query_;
    ItemList found_;
    std::vector<const Step*> chosen_;
    QueryResult::Content result_;
};

Query& Query::addOutgoingExpression(Expression left, RelationshipType type, Expression reached) {
    outgoing_.push_back({std::move(left), type, std::move(reached)});
    return *this;
}

Query& Query::addIncomingExpression(Expression left, RelationshipType type, Expression reached) {
    incoming_.push_back({std::move(left), type, std::move(reached)});
    return *this;
}

Query& Query::setMaximumTraverseDepth(int depth) {
    maximumDepth_ = depth;
    return *this;
}

QueryResult Query::execute(const Item& start) const {
    return execute(std::span(&start, 1));
}

QueryResult Query::execute(std::span<const Item> starts) const {
    return Traversal(*this).run(starts);
}

} // namespace alm::gdb
