#pragma once

#include "graph/QueryResult.h"

#include <span>
#include <unordered_set>

namespace alm::gdb {

/// A test of an item.
using Expression = std::function<bool(const Item&)>;

Expression exprAny();
Expression exprArtifact();
Expression exprArtifact(const Uuid& uuid);
Expression exprArtifact(std::string_view type);
/// An item with one of these uuids. The set is shared, so that many queries can use a large one.
Expression exprItem(std::shared_ptr<const std::unordered_set<Uuid>> uuids);
Expression exprAnd(Expression left, Expression right);
Expression exprOr(Expression left, Expression right);
Expression exprNot(Expression operand);

constexpr RelationshipType exprRelationshipContains() {
    return RelationshipType::Contains;
}
constexpr RelationshipType exprRelationshipRequires() {
    return RelationshipType::Requires;
}
constexpr RelationshipType exprRelationshipTraces() {
    return RelationshipType::Traces;
}

/// A breadth-first traversal over connected relationships.
///
/// Each item is left at most once, so a traversal ends on a cycle and takes time in proportion to
/// what it finds.
class Query {
public:
    static constexpr int unlimitedDepth = -1;

    /// Start items that fail `root` are left out.
    explicit Query(Expression root) : root_(std::move(root)) {}

    /// Allows a step from an item that passes `left` to one that passes `reached`, along or against
    /// a relationship of that type.
    Query& addOutgoingExpression(Expression left, RelationshipType type, Expression reached);
    Query& addIncomingExpression(Expression left, RelationshipType type, Expression reached);
    Query& setMaximumTraverseDepth(int depth);

    /// False handles among the start items are left out.
    QueryResult execute(const Item& start) const;
    QueryResult execute(std::span<const Item> starts) const;

private:
    class Traversal;
    struct Step {
        Expression left;
        RelationshipType type;
        Expression reached;
    };

    Expression root_;
    std::vector<Step> outgoing_;
    std::vector<Step> incoming_;
    int maximumDepth_ = unlimitedDepth;
};

} // namespace alm::gdb
