/*
 * Collects what a task read and wrote, freezes each side into a baseline, and hands both to the
 * evidence writer. The setters store uuids, addresses and queries; the create methods resolve them
 * against a graph and compress them through `Side::takeBaseline`, which also remembers a failure.
 * The input setters are closed once that side is taken, while an output setter reopens its side.
 * `createIntoGraph` comes last and rethrows a remembered failure before it writes anything.
 */
#include "staleness/EvidenceBuilder.h"

#include "graph/Graph.h"
#include "staleness/BaselineCompressor.h"
#include "staleness/EvidenceWriter.h"
#include "storage/RootArtifactHelper.h"
#include "support/Messages.h"
#include "support/ModelLookups.h"

#include <boost/algorithm/string/case_conv.hpp>

#include <unordered_set>

namespace alm::artifactservice::staleness {

namespace {

using Policy = EvidenceBuilder::UniquenessPolicyType;

// Serves both directions of the conversion. The texts must stay in lower case, because parsing
// lowers the caller's text and compares it with them exactly.
constexpr std::pair<Policy, std::string_view> policyTexts[] = {
    {Policy::Replace, "replace"},
    {Policy::Increment, "increment"},
    {Policy::Error, "error"},
    {Policy::Ignore, "ignore"},
};

// An element is judged by the file that carries its checksum. Outputs that are no artifacts, such
// as tasks, pass.
void refuseSourceArtifacts(const gdb::Graph& graph, const std::vector<Item>& outputs) {
    for (const Item& output : outputs) {
        const Artifact artifact = castToArtifact(output);
        if (artifact && !graph.getChecksummedArtifact(artifact).getIsDerived())
            throwMessage<artifact_service::SourceOutputArtifact>(artifact.getAddress());
    }
}

} // namespace

std::string EvidenceBuilder::toString(UniquenessPolicyType policy) {
    for (const auto& [value, text] : policyTexts) {
        if (value == policy)
            return std::string(text);
    }
    // Reached for a value outside the enum. The recursion ends at once because `Error` is in the
    // table.
    return toString(Policy::Error);
}

Policy EvidenceBuilder::uniquenessPolicyFromString(const std::string& text) {
    const std::string lowerCase = boost::algorithm::to_lower_copy(text);
    for (const auto& [value, name] : policyTexts) {
        if (name == lowerCase)
            return value;
    }
    return Policy::Error;
}

// The template lives in the builder's own model, so `templateModel_` must be declared before
// `template_` to exist by the time this runs.
EvidenceBuilder::EvidenceBuilder(const std::string& type, const std::string& customId)
    : template_(TaskEvidence::Builder{type, customId}.createTaskEvidence(templateModel_)) {}

void EvidenceBuilder::refuseIfInputBaselined() const {
    // The flag is also set by an attempt that failed, so the inputs are closed after a failure
    // too.
    if (inputs_.baselined)
        throwMessage<artifact_service::InputBaselined>();
}

void EvidenceBuilder::setInputsByUuid(const std::vector<Uuid>& uuids) {
    refuseIfInputBaselined();
    inputs_.uuids = uuids;
}

void EvidenceBuilder::setInputsByAddress(const std::vector<AddressPair>& addresses) {
    refuseIfInputBaselined();
    inputs_.addresses = addresses;
}

void EvidenceBuilder::setInputQueries(const std::vector<gdb::QueryConfiguration>& queries) {
    refuseIfInputBaselined();
    // Checked before the assignment, so a refused list leaves the earlier queries in place.
    if (std::ranges::any_of(queries, std::logical_not()))
        throw std::invalid_argument("An input query must name a query, but one is empty.");
    // A new vector, not a change to the old one: whoever holds the list from `shareInputQueries`
    // keeps what they were given.
    inputQueries_ = std::make_shared<const std::vector<gdb::QueryConfiguration>>(queries);
}

void EvidenceBuilder::setOutputsByUuid(const std::vector<Uuid>& uuids) {
    // Clears a remembered failure as well, which is what lets a failed output side be tried again.
    outputs_.discardBaseline();
    outputs_.uuids = uuids;
}

void EvidenceBuilder::setOutputsByAddress(const std::vector<AddressPair>& addresses) {
    outputs_.discardBaseline();
    outputs_.addresses = addresses;
}

// Uuids come before addresses, and an item named both ways appears once. If the uuids give A, and
// three addresses give A, nothing and nothing, the result is A and one false handle.
std::vector<Item> EvidenceBuilder::transfromToItems(const std::shared_ptr<gdb::Graph>& graph,
                                                    const std::vector<Uuid>& uuids,
                                                    const std::vector<AddressPair>& addresses) {
    std::vector<Item> items;
    std::unordered_set<Item> seen;
    const auto add = [&](const Item& item) {
        if (seen.insert(item).second)
            items.push_back(item);
    };

    for (const Uuid& uuid : uuids)
        add(findItemByUuid(graph->getModel(), uuid));
    const RootArtifactHelper files(graph);
    for (const auto& [path, element] : addresses) {
        const Artifact file = files.findRootArtifact(graph, path);
        // A missing file is passed on as a false handle, whether or not an element was asked for.
        add(file && !element.empty() ? graph->findElement(file, element) : file);
    }
    return items;
}

void EvidenceBuilder::createInputBaseline(Passkey<ArtifactService>,
                                          const std::shared_ptr<gdb::Graph>& graph) {
    inputs_.takeBaseline([&] {
        const auto items = transfromToItems(graph, inputs_.uuids, inputs_.addresses);
        return BaselineCompressor::compressInputBaseline(*graph, items, *inputQueries_);
    });
}

void EvidenceBuilder::createOutputBaseline(Passkey<ArtifactService>,
                                           const std::shared_ptr<gdb::Graph>& graph) {
    outputs_.takeBaseline([&] {
        const auto items = transfromToItems(graph, outputs_.uuids, outputs_.addresses);
        // Runs inside the computation, so that a refused output is remembered as the failure of
        // this side and also stops a later write.
        refuseSourceArtifacts(*graph, items);
        return BaselineCompressor::compressOutputBaseline(*graph, items);
    });
}

Uuid EvidenceBuilder::createIntoGraph(Passkey<ArtifactService>,
                                      const std::shared_ptr<gdb::Graph>& graph) const {
    // What a failed baseline leaves is empty, and evidence without entries never turns stale.
    for (const Side* side : {&inputs_, &outputs_}) {
        // The input side is looked at first, so its error wins when both have failed.
        if (side->failure)
            std::rethrow_exception(side->failure);
    }
    return writeEvidence(*graph, template_, uniquenessPolicy_, inputs_.baseline, outputs_.baseline);
}

void EvidenceBuilder::Side::takeBaseline(const std::function<Baseline()>& compute) {
    // Set before the computation so that a failed attempt counts as taken. The error goes to the
    // caller now and again to whoever writes the builder. A later success does not clear it;
    // `discardBaseline` does.
    baselined = true;
    try {
        baseline = compute();
    } catch (...) {
        failure = std::current_exception();
        throw;
    }
}

void EvidenceBuilder::Side::discardBaseline() {
    baselined = false;
    baseline = {};
    failure = nullptr;
}

} // namespace alm::artifactservice::staleness
