#include "support/Messages.h"
#include "zi/Conversions.h"
#include "zi/HostClasses.h"

namespace alm::zi {

namespace {

using Builder = EvidenceBuilder;
using AddressPairs = std::vector<Builder::AddressPair>;

/// The first column holds the paths, and the second, if there is one, the element addresses.
AddressPairs readAddressPairs(const zx::Value& value) {
    const auto* array = value.as<Kestrova::String>();
    const auto columns = array && array->dimensions.size() == 2 ? array->dimensions[1] : 0;
    if (columns != 1 && columns != 2)
        throwMessage<artifact_service::InvalidAddressFormat>();

    const auto texts = zcos::factory::extractFromStringVector(*array);
    const auto rows = texts.size() / columns;
    AddressPairs pairs;
    for (std::size_t row = 0; row < rows; ++row)
        pairs.push_back({texts[row], columns == 2 ? texts[rows + row] : std::u16string()});
    return pairs;
}

zx::Value makeHostAddressArray(const AddressPairs& pairs) {
    Kestrova::String array{{pairs.size(), 2}, {}};
    for (const int column : {0, 1}) {
        for (const auto& pair : pairs)
            array.elements.emplace_back(pair[column]);
    }
    return array;
}

zx::Value makeHostStringArray(const std::vector<std::u16string>& texts) {
    return Kestrova::String{{texts.size(), 1}, {texts.begin(), texts.end()}};
}

std::shared_ptr<Builder> makeBuilder(const std::string& type, const std::string& customId) {
    return std::make_shared<Builder>(type, customId);
}

std::string getPolicy(const Builder& self) {
    return Builder::toString(self.getUniquenessPolicy());
}

void setPolicy(Builder& self, const std::string& text) {
    self.setUniquenessPolicy(Builder::uniquenessPolicyFromString(text));
}

class CosEvidenceBuilder : public zcos::factory::ClassInfo<Builder> {
    void initializeClass() override {
        constructor(&makeBuilder);
        property("InputBaselined", &Builder::getInputBaselined);
        property("OutputBaselined", &Builder::getOutputBaselined);
        property("TemplateTask", &Builder::getTemplate);
        property("AutoAnalyze", &Builder::getAutoAnalyze, &Builder::setAutoAnalyze);
        property("UniquenessPolicy", &getPolicy, &setPolicy);
        addAdaptedArrayProperty("InputAddresses", &Builder::getInputAddresses,
                                &Builder::setInputsByAddress);
        addAdaptedStringListProperty("InputUuids", &Builder::getInputUuids,
                                     &Builder::setInputsByUuid);
        propertyConvertingFirst("InputQueries", &Builder::getInputQueries,
                                &Builder::setInputQueries);
        addAdaptedArrayProperty("OutputAddresses", &Builder::getOutputAddresses,
                                &Builder::setOutputsByAddress);
        addAdaptedStringListProperty("OutputUuids", &Builder::getOutputUuids,
                                     &Builder::setOutputsByUuid);
    }

    void addAdaptedArrayProperty(const char* member, auto getter, auto setter) {
        property(
            member, [=](const Builder& self) { return makeHostAddressArray((self.*getter)()); },
            [=](Builder& self, const zx::Value& value) {
                (self.*setter)(readAddressPairs(value));
            });
    }

    void addAdaptedStringListProperty(const char* member, auto getter, auto setter) {
        property(
            member,
            [=](const Builder& self) {
                return makeHostStringArray(formatUuidTextList((self.*getter)()));
            },
            [=](Builder& self, const std::vector<std::string>& texts) {
                (self.*setter)(parseUuidTextList(texts));
            });
    }
};

} // namespace

void registerEvidenceBuilderClass(const zcos::COSPackage& package) {
    package.addClass(std::make_unique<CosEvidenceBuilder>(), "EvidenceBuilder",
                     "Builder for writing task evidences into the graph.");
}

} // namespace alm::zi
