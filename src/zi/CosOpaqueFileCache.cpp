/*
 * Exposes the cache of opaque file records, which are looked up by address, to the host. All
 * insert overloads go through insertOpaqueFile, which takes a ready record or lets
 * OpaqueFileValues build one from loose values. The other methods are bound to the cache directly,
 * except the two forms of get.
 */
#include "zi/HostClasses.h"
#include "zi/OpaqueFileValues.h"

namespace alm::zi {

namespace {

using Cache = OpaqueFileCache;
using zcos::factory::takesPath;

/// Takes a record, or its loose values. Answers false for whatever it cannot use.
template <class... Values>
bool insertOpaqueFile(Cache& self, const Values&... values) {
    // Parsing the uuids and inserting both happen inside the try, so a bad text ends in the same
    // False as an address that is already present.
    try {
        // The choice is made at compile time. Loose values fill the fields of OpaqueFileValues in
        // order: ("a.x", "model") sets the address and type and leaves the nil uuid, no graph and
        // an empty result set.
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
        constructor(&Cache::getInstance, "The one cache of the process, as getInstance() gives it.",
                    zcos::Hidden);
        staticMethod("getInstance", &Cache::getInstance, "The one cache of the process.");
        method("count", &Cache::count, "The number of records kept.");
        method("insert", &insertOpaqueFile<Cache::ContentsPtr>,
               "Keeps a copy of the record; False, and nothing kept, when its address is present.");
        // A record and an address both come as a single argument, so these two overloads differ by
        // type alone; the longer ones differ by their number of arguments.
        method("insert", &insertOpaqueFile<Text>,
               "Keeps a record of these values, the others left at their defaults; False for an "
               "address that is present or a text that is no uuid.",
               takesPath);
        method("insert", &insertOpaqueFile<Text, Text>, "The same, with the address and type.",
               takesPath);
        method("insert", &insertOpaqueFile<Text, Text, Text>, "The same, with the uuid too.",
               takesPath);
        method("insert", &insertOpaqueFile<Text, Text, Text, GraphPtr>,
               "The same, with the alm.Graph too.", takesPath);
        method("insert", &insertOpaqueFile<Text, Text, Text, GraphPtr, std::vector<Text>>,
               "The same, with the uuids of the result set too.", takesPath);
        // Cache::get is overloaded, so a bare member pointer would be ambiguous; a lambda for each
        // form picks the one that is meant.
        method(
            "get", [](const Cache& self, const Text& address) { return self.get(address); },
            "A copy of the record at this address; None when there is none.", takesPath);
        method(
            "get", [](const Cache& self) { return self.get(); },
            "Copies of all records, in the order of their addresses.");
        method("pop", &Cache::pop, "Takes out the record at this address; None when there is none.",
               takesPath);
        method("remove", &Cache::remove,
               "Lets go of the record at this address; False when there is none.", takesPath);
        method("clear", &Cache::clear, "Lets go of every record.");
    }
};

} // namespace

void registerOpaqueFileCacheClass(const zcos::COSPackage& package) {
    package.addClass(std::make_unique<CosOpaqueFileCache>(), "OpaqueFileCache",
                     "Cache for storing opaque file contents.");
}

} // namespace alm::zi
