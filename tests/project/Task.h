/*
 * Describes a build task in plain strings and turns it into an EvidenceBuilder. builder() splits
 * the input and output names with pairs() and passes them on with the other settings.
 */
#pragma once

#include "foundation/Text.h"
#include "staleness/EvidenceBuilder.h"

namespace alm::test {

using artifactservice::staleness::EvidenceBuilder;
using Policy = EvidenceBuilder::UniquenessPolicyType;

/// A task of the type "build". Its inputs and outputs read "file" or "file#element".
struct Task {
    std::string name;
    // The defaults let a test name just the members it needs, as in Task{.name = "t", .outputs =
    // {"b.txt"}}.
    std::vector<std::string> inputs = {};
    std::vector<std::string> outputs = {};
    std::vector<Uuid> inputUuids = {};
    std::vector<gdb::QueryConfiguration> queries = {};
    Policy policy = Policy::Error;

    static std::vector<EvidenceBuilder::AddressPair> pairs(const std::vector<std::string>& names) {
        std::vector<EvidenceBuilder::AddressPair> result;
        for (const std::string& name : names) {
            // The first mark separates: "a#b#c" gives "a" and "b#c". Without one, substr(0, npos)
            // takes the whole name and the element stays empty.
            const auto mark = name.find('#');
            const auto element = mark == name.npos ? "" : name.substr(mark + 1);
            result.push_back(
                {fl::i18n::to_ustring(name.substr(0, mark)), fl::i18n::to_ustring(element)});
        }
        return result;
    }

    std::shared_ptr<EvidenceBuilder> builder() const {
        auto result = std::make_shared<EvidenceBuilder>("build", name);
        result->setInputsByAddress(pairs(inputs));
        result->setInputsByUuid(inputUuids);
        result->setInputQueries(queries);
        result->setOutputsByAddress(pairs(outputs));
        result->setUniquenessPolicy(policy);
        return result;
    }
};

} // namespace alm::test
