/*
 * Exposes the process-wide cache of evidence builders to the host by binding its members directly,
 * with no conversions in between. A builder is looked up by the pair of task type and custom id;
 * try_pop removes what it finds, while try_get leaves it in place.
 */
#include "zi/HostClasses.h"

namespace alm::zi {

namespace {

class CosEvidenceCache : public zcos::factory::ClassInfo<EvidenceCache> {
    void initializeClass() override {
        // Construction is bound to the same function as the static method, so it yields the shared
        // cache and not a second, empty one.
        constructor(&EvidenceCache::get, "The one cache of the process, as get() gives it.",
                    zcos::Hidden);
        staticMethod("get", &EvidenceCache::get, "The one cache of the process.");
        method("insert", &EvidenceCache::insert,
               "Keeps a builder, in place of any of the same task type and custom id.");
        method("isCached", &EvidenceCache::isCached,
               "Whether a builder of this task type and custom id is kept.");
        method("clear", &EvidenceCache::clear, "Lets go of every builder.");
        method("size", &EvidenceCache::size, "The number of builders kept.");
        method("try_pop", &EvidenceCache::try_pop,
               "Takes out the builder of this task type and custom id; None when there is none.");
        method("try_get", &EvidenceCache::try_get,
               "The builder of this task type and custom id, which stays; None when there is "
               "none.");
    }
};

} // namespace

void registerEvidenceCacheClass(const zcos::COSPackage& package) {
    package.addClass(std::make_unique<CosEvidenceCache>(), "EvidenceCache",
                     "Cache for storing task evidence builders.");
}

} // namespace alm::zi
