#pragma once

#include "opaque/OpaqueFileContents.h"

#include <map>
#include <mutex>

namespace alm::artifactservice::opaque {

/// The contents of opaque files by address, for every project of the process.
///
/// It never shares a stored record: what goes in is copied, and so is what a lookup gives.
/// Addresses match only when equal in every code unit. Safe from any thread.
class OpaqueFileCache : public zcos::factory::full::StdShareable {
public:
    using ContentsPtr = std::shared_ptr<OpaqueFileContents>;

    static std::shared_ptr<OpaqueFileCache> getInstance();

    int getSharingType() const override { return 0; }
    std::string getFullyQualifiedZcosTypeName() const override {
        return "alm.internal.OpaqueFileCache";
    }

    /// Each answers false, and changes nothing, when the address is present or the pointer null.
    bool insert(const std::u16string& address, const std::u16string& type, const Uuid& uuid,
                const std::shared_ptr<gdb::Graph>& graph, const std::vector<Uuid>& resultSetUuids);
    bool insert(const ContentsPtr& contents);
    bool insert(const OpaqueFileContents& contents);

    /// Null when the address is absent.
    ContentsPtr get(const std::u16string& address) const;
    /// All records of one moment, in the order of their addresses' code units.
    std::vector<ContentsPtr> get() const;
    /// Takes the record out; null when the address is absent.
    ContentsPtr pop(const std::u16string& address);
    bool remove(const std::u16string& address);
    void clear();
    std::uint64_t count() const;

private:
    OpaqueFileCache() = default;

    mutable std::mutex mutex_;
    std::map<std::u16string, ContentsPtr> records_;
};

} // namespace alm::artifactservice::opaque
