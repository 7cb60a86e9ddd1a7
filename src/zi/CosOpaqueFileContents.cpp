#include "zi/HostClasses.h"
#include "zi/OpaqueFileValues.h"

namespace alm::zi {

namespace {

using Contents = OpaqueFileContents;

template <class... Values>
std::shared_ptr<Contents> makeOpaqueFileContents(const Values&... values) {
    return OpaqueFileValues{values...}.toContents();
}

Text getUuid(const Contents& self) {
    return uuidToUString(self.getUuid());
}

void setUuid(Contents& self, const Text& text) {
    try {
        self.setUuid(uuidFromUString(text));
    } catch (const std::runtime_error&) {
        // A text that is no uuid leaves the record as it was, and is not an error.
    }
}

std::vector<Text> getResultSetUuids(const Contents& self) {
    return formatUuidTextList(self.getResultSetUuids());
}

void setResultSetUuids(Contents& self, const std::vector<Text>& texts) {
    self.setResultSetUuids(parseUuidTextList(texts));
}

class CosOpaqueFileContents : public zcos::factory::ClassInfo<Contents> {
    void initializeClass() override {
        superclasses.push_back("zorbin.mixin.Heterogeneous");

        constructor([] { return std::make_shared<Contents>(); });
        constructor(&makeOpaqueFileContents<Text>);
        constructor(&makeOpaqueFileContents<Text, Text>);
        constructor(&makeOpaqueFileContents<Text, Text, Text>);
        constructor(&makeOpaqueFileContents<Text, Text, Text, GraphPtr>);
        constructor(&makeOpaqueFileContents<Text, Text, Text, GraphPtr, std::vector<Text>>);

        property("Address", &Contents::getAddress, &Contents::setAddress);
        property("Type", &Contents::getType, &Contents::setType);
        property("Uuid", &getUuid, &setUuid);
        property("Graph", &Contents::getGraph, &Contents::setGraph);
        property("ResultSetUuids", &getResultSetUuids, &setResultSetUuids);
    }
};

} // namespace

void registerOpaqueFileContentsClass(const zcos::COSPackage& package) {
    package.addClass(std::make_unique<CosOpaqueFileContents>(), "OpaqueFileContents",
                     "Opaque file contents.");
}

} // namespace alm::zi
