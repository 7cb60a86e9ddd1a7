#pragma once

#include "artifacts/Relationship.h"

namespace alm::gdb {

/// A relationship that a traversal followed, in either direction.
class Connection {
public:
    Connection(Relationship relationship, Item rightItem)
        : relationship_(std::move(relationship)), rightItem_(std::move(rightItem)) {}

    const Relationship& getRelationship() const { return relationship_; }
    /// The item that the step reached.
    const Item& getRightItem() const { return rightItem_; }

private:
    Relationship relationship_;
    Item rightItem_;
};

/// What a query found, in a stable order. Immutable and cheap to copy.
class QueryResult {
public:
    struct Content {
        std::vector<std::vector<Item>> sequences = {};
        std::vector<Item> items = {};
        std::vector<Connection> connections = {};
        std::vector<Item> leafItems = {};
        bool error = false;
    };

    explicit QueryResult(Content content);

    /// The query could not be answered, for instance because its start point is gone.
    bool hasError() const { return content_->error; }
    /// The rows of a selection.
    const std::vector<std::vector<Item>>& getSequences() const { return content_->sequences; }
    /// Everything that was found, once each; of a traversal, the start items too.
    const std::vector<Item>& getItems() const { return content_->items; }
    /// Those of the items that are artifacts.
    std::vector<Artifact> getArtifacts() const;
    const std::vector<Connection>& getConnections() const { return content_->connections; }
    /// The items of a traversal from which no step led on, once each.
    const std::vector<Item>& getLeafItems() const { return content_->leafItems; }

    /// Depends on the set of uuids found and on nothing else, so it holds across processes.
    std::uint64_t getChecksum() const { return checksum_; }

private:
    std::shared_ptr<const Content> content_;
    std::uint64_t checksum_ = 0;
};

} // namespace alm::gdb
