#pragma once

#include "foundation/Uuid.h"
#include "objects/StdShareable.h"

#include <vector>

namespace alm::gdb {
class Graph;
}

namespace alm::artifactservice::opaque {

/// What is known of a file whose format the service does not read. A plain record: it checks
/// nothing and has no lock.
class OpaqueFileContents : public zcos::factory::full::StdShareable {
public:
    OpaqueFileContents() = default;
    OpaqueFileContents(const std::u16string& address, const std::u16string& type, const Uuid& uuid,
                       const std::shared_ptr<gdb::Graph>& graph,
                       const std::vector<Uuid>& resultSetUuids)
        : address_(address),
          type_(type),
          uuid_(uuid),
          graph_(graph),
          resultSetUuids_(resultSetUuids) {}
    /// The copy shares the graph. To the host it is another object.
    OpaqueFileContents(const OpaqueFileContents& other)
        : OpaqueFileContents(other.address_, other.type_, other.uuid_, other.graph_,
                             other.resultSetUuids_) {}

    int getSharingType() const override { return 0; }
    std::string getFullyQualifiedZcosTypeName() const override {
        return "alm.internal.OpaqueFileContents";
    }

    const std::u16string& getAddress() const { return address_; }
    void setAddress(const std::u16string& address) { address_ = address; }

    const std::u16string& getType() const { return type_; }
    void setType(const std::u16string& type) { type_ = type; }

    const Uuid& getUuid() const { return uuid_; }
    void setUuid(const Uuid& uuid) { uuid_ = uuid; }

    /// May be null.
    const std::shared_ptr<gdb::Graph>& getGraph() const { return graph_; }
    void setGraph(const std::shared_ptr<gdb::Graph>& graph) { graph_ = graph; }

    /// In the order given, duplicates included.
    const std::vector<Uuid>& getResultSetUuids() const { return resultSetUuids_; }
    void setResultSetUuids(std::vector<Uuid> uuids) { resultSetUuids_ = std::move(uuids); }

private:
    std::u16string address_;
    std::u16string type_;
    Uuid uuid_{};
    std::shared_ptr<gdb::Graph> graph_;
    std::vector<Uuid> resultSetUuids_;
};

} // namespace alm::artifactservice::opaque
