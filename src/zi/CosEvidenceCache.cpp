#include "zi/HostClasses.h"

namespace alm::zi {

namespace {

class CosEvidenceCache : public zcos::factory::ClassInfo<EvidenceCache> {
    void initializeClass() override {
        constructor(&EvidenceCache::get, zcos::Hidden);
        staticMethod("get", &EvidenceCache::get);
        method("insert", &EvidenceCache::insert);
        method("isCached", &EvidenceCache::isCached);
        method("clear", &EvidenceCache::clear);
        method("size", &EvidenceCache::size);
        method("try_pop", &EvidenceCache::try_pop);
        method("try_get", &EvidenceCache::try_get);
    }
};

} // namespace

void registerEvidenceCacheClass(const zcos::COSPackage& package) {
    package.addClass(std::make_unique<CosEvidenceCache>(), "EvidenceCache",
                     "Cache for storing task evidence builders.");
}

} // namespace alm::zi
