#pragma once

#include "foundation/Uuid.h"
#include "objects/StdShareable.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace alm::artifactservice::staleness {

class EvidenceBuilder;

/// Where builders wait between calls, so that code which did not make one can find it by the type
/// and custom id of its task. A builder stays until it is popped, replaced or cleared.
///
/// Safe from any thread. That does not extend to the builders that it hands out.
class EvidenceCache : public zcos::factory::full::StdShareable {
public:
    /// The one cache of the process.
    static std::shared_ptr<EvidenceCache> get();

    int getSharingType() const override { return 0; }
    std::string getFullyQualifiedZcosTypeName() const override {
        return "alm.internal.EvidenceCache";
    }

    /// Replaces the builder of the same task. Throws std::invalid_argument for a null builder.
    void insert(std::shared_ptr<EvidenceBuilder> builder);
    /// Both give null when the task has no builder here.
    std::shared_ptr<EvidenceBuilder> try_get(const std::string& type,
                                             const std::string& customId) const;
    std::shared_ptr<EvidenceBuilder> try_pop(const std::string& type, const std::string& customId);
    bool isCached(const std::string& type, const std::string& customId) const;
    std::uint64_t size() const;
    void clear();

private:
    /// By the id of the task.
    using Builders = std::unordered_map<Uuid, std::shared_ptr<EvidenceBuilder>>;

    EvidenceCache() = default;

    Builders builders_;
    mutable std::mutex mutex_;
};

} // namespace alm::artifactservice::staleness
