#include "zi/HostClasses.h"
#include "zi/OpaqueFileValues.h"

namespace alm::zi {

namespace {

using Cache = OpaqueFileCache;

/// Takes a record, or its loose values. Answers false for whatever it cannot use.
template <class... Values>
bool insertOpaqueFile(Cache& self, const Values&... values) {
    try {
        if constexpr ((std::same_as<Values, Cache::ContentsPtr> && ...))
            return self.insert(values...);
        else
            return self.insert(OpaqueFileValues{values...}.toContents());
    } catch (const std::exception&) {
        return false;
    }
}

class CosOpaqueFileCache : public zcos::factory::ClassInfo<Cache> {
    void initializeClass() override {
        constructor(&Cache::getInstance, zcos::Hidden);
        staticMethod("getInstance", &Cache::getInstance);
        method("count", &Cache::count);
        method("insert", &insertOpaqueFile<Cache::ContentsPtr>);
        method("insert", &insertOpaqueFile<Text>);
        method("insert", &insertOpaqueFile<Text, Text>);
        method("insert", &insertOpaqueFile<Text, Text, Text>);
        method("insert", &insertOpaqueFile<Text, Text, Text, GraphPtr>);
        method("insert", &insertOpaqueFile<Text, Text, Text, GraphPtr, std::vector<Text>>);
        method("get", [](const Cache& self, const Text& address) { return self.get(address); });
        method("get", [](const Cache& self) { return self.get(); });
        method("pop", &Cache::pop);
        method("remove", &Cache::remove);
        method("clear", &Cache::clear);
    }
};

} // namespace

void registerOpaqueFileCacheClass(const zcos::COSPackage& package) {
    package.addClass(std::make_unique<CosOpaqueFileCache>(), "OpaqueFileCache",
                     "Cache for storing opaque file contents.");
}

} // namespace alm::zi
