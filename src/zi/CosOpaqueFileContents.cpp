/*
 * Exposes the record of one opaque file to the host, with a constructor for each number of values
 * from none to five, and with properties that show uuids as text. makeOpaqueFileContents passes
 * the values through OpaqueFileValues, which supplies those left out. A uuid error in a
 * constructor reaches the host, whereas the cache's insert turns it into False.
 */
#include "zi/HostClasses.h"
#include "zi/OpaqueFileValues.h"

namespace alm::zi {

namespace {

using Contents = OpaqueFileContents;
using zcos::factory::takesPath;

template <class... Values>
std::shared_ptr<Contents> makeOpaqueFileContents(const Values&... values) {
    // The braces fill the fields in the order of their declaration, so a value can be given only
    // together with all those before it: a graph needs an address, a type and a uuid.
    return OpaqueFileValues{values...}.toContents();
}

Text getUuid(const Contents& self) {
    return uuidToUString(self.getUuid());
}

void setUuid(Contents& self, const Text& text) {
    try {
        // The text is parsed before the record's setter runs, which is why a failed parse changes
        // nothing.
        self.setUuid(uuidFromUString(text));
    } catch (const std::runtime_error&) {
        // A text that is no uuid leaves the record as it was, and is not an error.
    }
}

std::vector<Text> getResultSetUuids(const Contents& self) {
    return formatUuidTextList(self.getResultSetUuids());
}

void setResultSetUuids(Contents& self, const std::vector<Text>& texts) {
    // Unlike setUuid, this lets the error for a bad text through. The whole list is parsed first,
    // so the record then keeps its earlier uuids.
    self.setResultSetUuids(parseUuidTextList(texts));
}

class CosOpaqueFileContents : public zcos::factory::ClassInfo<Contents> {
    void initializeClass() override {
        superclasses.push_back("zorbin.mixin.Heterogeneous");

        // Bypasses OpaqueFileValues, so the type is empty here, while a record made from an
        // address alone has the type "unknown".
        constructor([] { return std::make_shared<Contents>(); },
                    "A record with every field empty, and the nil uuid.");
        constructor(&makeOpaqueFileContents<Text>,
                    "A record of the address; the type is \"unknown\" and the uuid nil.",
                    takesPath);
        constructor(&makeOpaqueFileContents<Text, Text>, "The same, with the address and type.",
                    takesPath);
        constructor(&makeOpaqueFileContents<Text, Text, Text>,
                    "The same, with the uuid too; a text that is no uuid raises.", takesPath);
        constructor(&makeOpaqueFileContents<Text, Text, Text, GraphPtr>,
                    "The same, with the alm.Graph too.", takesPath);
        constructor(&makeOpaqueFileContents<Text, Text, Text, GraphPtr, std::vector<Text>>,
                    "The same, with the uuids of the result set too.", takesPath);

        property("Address", &Contents::getAddress, &Contents::setAddress,
                 "The address of the file, by which the cache keeps the record.", takesPath);
        property("Type", &Contents::getType, &Contents::setType, "The type of the file.");
        property("Uuid", &getUuid, &setUuid,
                 "The uuid of the file's artifact; a text that is no uuid changes nothing.");
        property("Graph", &Contents::getGraph, &Contents::setGraph,
                 "An alm.Graph of what the file holds, or None.");
        property("ResultSetUuids", &getResultSetUuids, &setResultSetUuids,
                 "The uuids of the result set, in the order given.");
    }
};

} // namespace

void registerOpaqueFileContentsClass(const zcos::COSPackage& package) {
    package.addClass(std::make_unique<CosOpaqueFileContents>(), "OpaqueFileContents",
                     "Opaque file contents.");
}

} // namespace alm::zi
