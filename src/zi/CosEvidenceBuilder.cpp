/*
 * Gives the host a table of properties for EvidenceBuilder and converts between host values and
 * the types that the builder's methods take. Addresses cross as a two-dimensional string array,
 * uuids as lists of text, the uniqueness policy as a word, and queries as shared read-only
 * objects. CosEvidenceBuilder binds some members of the builder directly and the rest through the
 * free functions above it; its two helpers wrap a getter and a setter in the same pair of
 * conversions. registerEvidenceBuilderClass then hands the table to a package.
 */
#include "support/Messages.h"
#include "zi/Conversions.h"
#include "zi/HostClasses.h"

namespace alm::zi {

namespace {

using Builder = EvidenceBuilder;
using AddressPairs = std::vector<Builder::AddressPair>;

/// The first column holds the paths, and the second, if there is one, the element addresses.
AddressPairs readAddressPairs(const zx::Value& value) {
    // A value that is no string array, and an array that is not two-dimensional, both count as
    // having zero columns, so the one test below refuses them along with, say, three columns. A
    // 0-by-0 array is refused too, while 0-by-2 passes the test. It also keeps the division by
    // columns from meeting a zero.
    const auto* array = value.as<Kestrova::String>();
    const auto columns = array && array->dimensions.size() == 2 ? array->dimensions[1] : 0;
    if (columns != 1 && columns != 2)
        throwMessage<artifact_service::InvalidAddressFormat>();

    const auto texts = zcos::factory::extractFromStringVector(*array);
    const auto rows = texts.size() / columns;
    AddressPairs pairs;
    // The texts are laid out column by column, so the element of a row lies one whole column
    // further on. Two rows and two columns come as p0, p1, e0, e1: row 0 takes texts[0] and
    // texts[2], row 1 takes texts[1] and texts[3].
    for (std::size_t row = 0; row < rows; ++row)
        pairs.push_back({texts[row], columns == 2 ? texts[rows + row] : std::u16string()});
    return pairs;
}

zx::Value makeHostAddressArray(const AddressPairs& pairs) {
    Kestrova::String array{{pairs.size(), 2}, {}};
    // The columns form the outer loop because the array is filled column by column: the pairs (a,
    // x) and (b, y) become a, b, x, y. There are two columns even if no pair names an element or
    // the list is empty, a shape that readAddressPairs takes back.
    for (const int column : {0, 1}) {
        for (const auto& pair : pairs)
            array.elements.emplace_back(pair[column]);
    }
    return array;
}

// The texts form a single column: three of them give a 3-by-1 array, and none gives 0-by-1.
zx::Value makeHostStringArray(const std::vector<std::u16string>& texts) {
    return Kestrova::String{{texts.size(), 1}, {texts.begin(), texts.end()}};
}

/// Each of the builder's own copies has one host object, through which it is read but not changed.
std::vector<std::shared_ptr<const gdb::QueryConfiguration>> getInputQueries(const Builder& self) {
    const auto queries = self.shareInputQueries();
    std::vector<std::shared_ptr<const gdb::QueryConfiguration>> copies;
    // Each pointer shares ownership of the whole list but points at one query in it, so a query
    // stays valid for as long as the host holds it. The loop has to go by reference, since the
    // address of a loop copy would dangle.
    for (const auto& query : *queries)
        copies.emplace_back(queries, &query);
    return copies;
}

std::shared_ptr<Builder> makeBuilder(const std::string& type, const std::string& customId) {
    return std::make_shared<Builder>(type, customId);
}

// Both directions use the builder's own conversions, so a new policy needs no change here beyond
// its word in the property's description.
std::string getPolicy(const Builder& self) {
    return Builder::toString(self.getUniquenessPolicy());
}

void setPolicy(Builder& self, const std::string& text) {
    self.setUniquenessPolicy(Builder::uniquenessPolicyFromString(text));
}

class CosEvidenceBuilder : public zcos::factory::ClassInfo<Builder> {
    void initializeClass() override {
        constructor(&makeBuilder, "Collects the evidence of one run of a task: its type and "
                                  "custom id.");
        property("InputBaselined", &Builder::getInputBaselined,
                 "Whether the input baseline is taken; the inputs are fixed from then on.");
        property("OutputBaselined", &Builder::getOutputBaselined,
                 "Whether the output baseline is taken; setting the outputs discards it.");
        property("TemplateTask", &Builder::getTemplate,
                 "What the written evidence copies: type, custom id and custom data.");
        property("AutoAnalyze", &Builder::getAutoAnalyze, &Builder::setAutoAnalyze,
                 "Whether the files of a baseline are analysed just before it is taken; True at "
                 "first.");
        property("UniquenessPolicy", &getPolicy, &setPolicy,
                 "What a write does beside evidence of the same task: \"replace\", \"increment\", "
                 "\"error\" (at first) or \"ignore\"; any other text means \"error\".");
        addAdaptedArrayProperty("InputAddresses", &Builder::getInputAddresses,
                                &Builder::setInputsByAddress,
                                "The files and elements that the task reads: (path, element) "
                                "pairs, or paths; the element is \"\" for the file itself.");
        addAdaptedStringListProperty("InputUuids", &Builder::getInputUuids,
                                     &Builder::setInputsByUuid,
                                     "The uuids of the artifacts and tasks that the task reads.");
        propertyConvertingFirst("InputQueries", &getInputQueries, &Builder::setInputQueries,
                                "The named queries whose results the task reads; it gives its own "
                                "copies, which cannot be changed.");
        addAdaptedArrayProperty("OutputAddresses", &Builder::getOutputAddresses,
                                &Builder::setOutputsByAddress,
                                "The files and elements that the task writes, as InputAddresses.");
        addAdaptedStringListProperty("OutputUuids", &Builder::getOutputUuids,
                                     &Builder::setOutputsByUuid,
                                     "The uuids of the artifacts that the task writes.");
    }

    // The getter and setter are member pointers, captured by value because the lambdas outlive
    // this call. The array is converted before the setter is entered, so one of the wrong shape
    // throws and leaves the builder as it was.
    void addAdaptedArrayProperty(const char* member, auto getter, auto setter,
                                 const char* description) {
        property(
            member, [=](const Builder& self) { return makeHostAddressArray((self.*getter)()); },
            [=](Builder& self, const zx::Value& value) { (self.*setter)(readAddressPairs(value)); },
            description, zcos::factory::takesPath);
    }

    // Reading gives a column of uuid text, while writing takes a list of strings. The whole list
    // is parsed before the setter is called, so a text that is no uuid leaves the earlier uuids in
    // place.
    void addAdaptedStringListProperty(const char* member, auto getter, auto setter,
                                      const char* description) {
        property(
            member,
            [=](const Builder& self) {
                return makeHostStringArray(formatUuidTextList((self.*getter)()));
            },
            [=](Builder& self, const std::vector<std::string>& texts) {
                (self.*setter)(parseUuidTextList(texts));
            },
            description);
    }
};

} // namespace

// The package takes ownership of the table. Its name and the class name must together give the
// name in hostType: "alm.internal" and "EvidenceBuilder" make "alm.internal.EvidenceBuilder".
void registerEvidenceBuilderClass(const zcos::COSPackage& package) {
    package.addClass(std::make_unique<CosEvidenceBuilder>(), "EvidenceBuilder",
                     "Builder for writing task evidences into the graph.");
}

} // namespace alm::zi
