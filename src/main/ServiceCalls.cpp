/*
 * Answers clients that call the service by name with JSON arguments. serviceCallImpl finds the
 * name in a table, runs the entry's function on a Request, and wraps what it returns under
 * "result". The functions read their arguments by key and pass them to methods of the service,
 * which turn artifacts into plain records or JSON. Before the answer leaves, its texts are made
 * valid UTF-8.
 */
#include "foundation/Text.h"
#include "graph/Graph.h"
#include "jobs/SafeMultiTransactionList.h"
#include "main/ArtifactService.h"
#include "services/HandlerServiceManager.h"
#include "support/AddressAndType.h"
#include "support/Messages.h"
#include "support/ModelLookups.h"
#include "view/TransformToTree.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <nlohmann/json.hpp>

#include <set>

namespace alm {

using fl::i18n::to_string;
using nlohmann::json;

namespace {

// Holds references only, so it must not outlive the call to serviceCallImpl that builds it.
struct Request {
    ArtifactService& service;
    /// Never copy or dump these: both recurse, and the client chooses the depth.
    const json& arguments;
    const ArtifactService::StatusPtr& status;
};

/// An argument that is missing, or that is of another type, is refused by its key; so is a list of
/// records of which one lacks a key or has a value of another type.
template <class T>
T getServiceArgument(const Request& request, const std::string& key) {
    // Arguments that are not an object, such as a JSON null, contain no key and are refused here
    // as well.
    if (!request.arguments.contains(key))
        throwMessage<project_except::InvalidServiceArgument>(key);
    try {
        // Only errors of the JSON library are turned into the refusal below. Other exceptions pass
        // through.
        return request.arguments.at(key).get<T>();
    } catch (const json::exception&) {
        throwMessage<project_except::InvalidServiceArgument>(key);
    }
}

struct ServiceCall {
    std::string_view name;
    // A plain function pointer, so an entry's lambda cannot capture anything and takes all it
    // needs from the Request.
    json (*run)(const Request&);
};

// A new call needs one entry here, under a name of its own, since the search stops at the first
// match.
constexpr ServiceCall serviceCalls[] = {
    {"transformToTree",
     [](const Request& r) -> json { return r.service.serviceCall_transformToTree(); }},
    {"getArtifactByUuid",
     [](const Request& r) -> json {
         return r.service.serviceCall_getArtifactByUuid(getServiceArgument<std::string>(r, "uuid"));
     }},
    {"openArtifactByUuid",
     [](const Request& r) -> json {
         r.service.serviceCall_openArtifactByUuid(getServiceArgument<std::string>(r, "uuid"));
         // An entry must return JSON, so a call without a result returns null.
         return nullptr;
     }},
    {"numPendingTransactions",
     [](const Request& r) -> json { return r.service.getNumPendingTransactions(); }},
    {"isUpdatingArtifacts",
     [](const Request& r) -> json { return r.service.getIsUpdatingArtifacts(); }},
    {"updateArtifacts",
     [](const Request& r) -> json {
         r.service.updateArtifacts(r.status);
         return nullptr;
     }},
    {"getDirtyArtifacts",
     [](const Request& r) -> json { return r.service.serviceCall_getDirtyArtifacts(); }},
    {"saveArtifacts",
     [](const Request& r) -> json {
         return r.service.serviceCall_saveArtifacts(
             getServiceArgument<std::vector<AddressAndType>>(r, "addresses"));
     }},
    {"isUnanalyzedProject",
     [](const Request& r) -> json { return r.service.isUnanalyzedProject(); }},
    {"reconcileOnce",
     [](const Request& r) -> json {
         r.service.serviceCall_reconcileOnce();
         return nullptr;
     }},
    {"getTransactionStatus",
     [](const Request& r) -> json { return r.service.serviceCall_getTransactionStatus(); }},
    {"getTransactions",
     [](const Request& r) -> json {
         return r.service.serviceCall_getTransactions(getServiceArgument<std::string>(r, "type"));
     }},
    {"getInstalledArtifactTypes",
     [](const Request& r) -> json { return r.service.serviceCall_getInstalledArtifactTypes(); }},
};

/// Types and checksums are whatever bytes a handler chose, and one bad byte makes `dump` throw.
void repairTexts(json& value) {
    // Goes through arrays and objects down to the texts. The values of an object are repaired, its
    // keys are not. The depth is that of an answer built by the service, not of the client's
    // arguments.
    if (value.is_structured()) {
        for (auto& member : value)
            repairTexts(member);
    } else if (auto* text = value.get_ptr<std::string*>()) {
        // Valid text stays untouched. Only the rest is converted to UTF-16 and back.
        if (!fl::i18n::is_valid_utf8(*text))
            *text = to_string(fl::i18n::to_ustring(*text));
    }
}

json describe(const Artifact& artifact) {
    return {{"Label", to_string(artifact.getLabel())},
            {"Checksum", artifact.getChecksum()},
            {"Address", to_string(artifact.getAddress())}};
}

std::vector<AddressAndType> toRecords(const std::vector<Artifact>& artifacts) {
    return std::vector<AddressAndType>(artifacts.begin(), artifacts.end());
}

} // namespace

json ArtifactService::serviceCallImpl(const std::string& name, const json& arguments,
                                      const StatusPtr& status) {
    throwIfProjectClosed();
    // The name must match exactly, including its case.
    const auto call = std::ranges::find(serviceCalls, name, &ServiceCall::name);
    if (call == std::end(serviceCalls))
        throwMessage<project_except::InvalidServiceCall>(name);

    json answer;
    // The result is wrapped even when there is none: a call that returns nothing answers
    // {"result": null}, and isUpdatingArtifacts may answer {"result": true}.
    answer["result"] = call->run({*this, arguments, status});
    repairTexts(answer);
    return answer;
}

std::string ArtifactService::serviceCall_transformToTree() const {
    throwIfProjectClosed();
    return TransformToTree(self())();
}

json ArtifactService::serviceCall_getArtifactByUuid(const std::string& uuid) const {
    // An empty text gets the same null as an unknown uuid and never reaches uuidFromString.
    if (uuid.empty())
        return nullptr;
    const auto artifact = findArtifactByUuid(connectedGraph()->getModel(), uuidFromString(uuid));
    if (!artifact)
        return nullptr;

    const auto file = artifact.getFile();
    auto answer = describe(artifact);
    // The parent given is the artifact's file, not an element that may lie between the two.
    if (artifact.getIsElement())
        answer["Parent"] = describe(file);
    // The status is read from the file, so an element shows how the analysis of its file went.
    // After a success both keys are left out.
    if (const auto status = file.getLastAnalysisStatus(); status != AnalysisStatusType::SUCCESS) {
        answer["AnalysisStatus"] = toString(status);
        answer["AnalysisInfo"] = to_string(file.getLastAnalysisInfo());
    }
    return answer;
}

void ArtifactService::serviceCall_openArtifactByUuid(const std::string& uuid) {
    openArtifact(uuidFromString(uuid));
}

std::vector<AddressAndType> ArtifactService::serviceCall_getDirtyArtifacts() {
    // Each call has a scratch graph of its own, which is held until the artifacts have been turned
    // into records.
    const auto scratch = std::make_shared<gdb::Graph>();
    return toRecords(getDirtyArtifacts(scratch));
}

std::vector<AddressAndType>
ArtifactService::serviceCall_saveArtifacts(const std::vector<AddressAndType>& records) {
    const auto scratch = std::make_shared<gdb::Graph>();
    return toRecords(saveArtifacts(scratch, records));
}

void ArtifactService::serviceCall_reconcileOnce() {
    // reconcile sets its flag as the last step, so one that throws is run again by the next call.
    if (!isProjectReconciled())
        reconcile(true);
}

json ArtifactService::serviceCall_getTransactionStatus() const {
    json answer;
    // A type with nothing pending is listed too, with 0. The answer starts as null and becomes an
    // array with the first push_back.
    for (const auto& [name, type] : transactionTypeLiterals)
        answer.push_back({{"type", name}, {"num", getNumPendingTransactions(type)}});
    return answer;
}

json ArtifactService::serviceCall_getTransactions(const std::string& typeName) const {
    // Upper-casing makes the client's spelling free: "analysis" is looked up as "ANALYSIS". The
    // classic locale keeps the result independent of the user's language settings.
    const auto name = boost::to_upper_copy(typeName, std::locale::classic());
    const auto literal = std::ranges::find_if(
        transactionTypeLiterals, [&](const auto& entry) { return entry.first == name; });
    // An unknown type is answered with null, which differs from a known type with nothing pending:
    // that one has "num" 0 and an empty array.
    if (literal == transactionTypeLiterals.end())
        return nullptr;

    const auto graph = connectedGraph();
    // Taken once, so the number and the records below come from the same state even if work is
    // added meanwhile.
    const auto pending = transactionList_->getPendingSet(literal->second);
    auto records = json::array();
    // The ordered set sorts by uuid, so the same pending work is listed in the same order each
    // time. A uuid that names no artifact still gets a record, which keeps "num" equal to the
    // length of the list.
    for (const auto& uuid : std::set(pending.begin(), pending.end()))
        records.push_back(AddressAndType(findArtifactByUuid(graph->getModel(), uuid)));
    return {{"type", typeName}, {"num", pending.size()}, {"artifacts", std::move(records)}};
}

json ArtifactService::serviceCall_getInstalledArtifactTypes() const {
    auto groups = json::object();
    for (const auto& service : HandlerServiceManager::get().getInstalledServicesMetaData()) {
        // emplace adds the array only if the key is new and otherwise returns the one in place, so
        // the types of earlier services are kept.
        auto& types = *groups.emplace("", json::array()).first;
        // File types go in before element types. A type that two services offer is listed twice.
        for (const auto& type : service.getFileTypes())
            types.push_back(type);
        for (const auto& type : service.getElementTypes())
            types.push_back(type);
    }
    return groups;
}

} // namespace alm
