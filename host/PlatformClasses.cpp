#include "host/PlatformClasses.h"

#include "graph/NamedQueries.h"
#include "zi/HostTypes.h"

template <>
inline constexpr zcos::factory::HostType
    zcos::factory::hostType<alm::gdb::QueryConfigurationFactory>{
        "alm.gdb.QueryConfigurationFactory"};

namespace alm::host {

namespace {

using gdb::QueryConfiguration;
using gdb::QueryConfigurationFactory;
using zcos::factory::ClassInfo;
using Text = std::u16string;

std::string uuidOf(const qf::zero::ModelElement& element) {
    return uuidToString(element.getUuid());
}

class CosTransactionType : public zcos::COSClass {
    void initializeClass() override {
        for (const auto& [literal, type] : transactionTypeLiterals)
            enumerators.emplace_back(literal, static_cast<std::int32_t>(type));
    }
};

class CosStalenessType : public zcos::COSClass {
    void initializeClass() override {
        enumerator("ALL", StalenessType::All);
        enumerator("DIRECT", StalenessType::Direct);
        enumerator("TRANSITIVE", StalenessType::Transitive);
        enumerator("QUERY", StalenessType::Query);
    }

    void enumerator(const char* literal, StalenessType type) {
        enumerators.emplace_back(literal, static_cast<std::int32_t>(type));
    }
};

class CosGraph : public ClassInfo<gdb::Graph> {
    void initializeClass() override {
        constructor([] { return std::make_shared<gdb::Graph>(); });
        method("getAllFileArtifacts", &gdb::Graph::getAllFileArtifacts);
    }
};

class CosArtifact : public ClassInfo<Artifact> {
    void initializeClass() override {
        property("Uuid", &uuidOf);
        property("Type", &Artifact::getType);
        property("Address", &Artifact::getAddress);
        property("Label", &Artifact::getLabel);
        property("IsFile", &Artifact::getIsFile);
        property("LastAnalysisStatus", &statusOf);
        property("LastAnalysisInfo", &Artifact::getLastAnalysisInfo);
        method("getElements", &Artifact::getElements);
    }

    static std::string statusOf(const Artifact& self) {
        return toString(self.getLastAnalysisStatus());
    }
};

class CosTaskEvidence : public ClassInfo<TaskEvidence> {
    void initializeClass() override {
        property("Uuid", &uuidOf);
        property("Type", &TaskEvidence::getType);
        property("CustomId", &TaskEvidence::getCustomId);
        method("getCustomData", &getCustomData);
        method("setCustomData", &setCustomData);
    }

    static Text getCustomData(const TaskEvidence& self, const Text& key) {
        return self.getCustomData(key);
    }
    static void setCustomData(const TaskEvidence& self, const Text& key, const Text& value) {
        self.setCustomData(key, value);
    }
};

class CosStorageHandler : public ClassInfo<IStorageHandler> {
    void initializeClass() override {
        property("CustomId", &IStorageHandler::getCustomId);
        method("toAbsoluteAddress", &IStorageHandler::toAbsoluteAddress);
        method("toRelativeAddress", &IStorageHandler::toRelativeAddress);
        method("exists", &IStorageHandler::exists);
    }
};

class CosAddressAndType : public zcos::factory::CopyableDataTypeClassInfo<AddressAndType> {
    using Record = AddressAndType;

    void initializeClass() override {
        CopyableDataTypeClassInfo::initializeClass();
        constructor([] { return Record(); });
        constructor([](const Artifact& artifact) { return Record(artifact); });
        property("IsValid", &Record::valid);
        property("Uuid", [](const Record& self) { return uuidToString(self.uuid); });
        property("Address", &Record::address);
        property("Type", &Record::type);
        property("ParentUuid", [](const Record& self) { return uuidToString(self.parentUuid); });
        property("ParentAddress", &Record::parentAddress);
        property("ParentType", &Record::parentType);
    }
};

class CosQueryConfigurationFactory : public ClassInfo<QueryConfigurationFactory> {
    void initializeClass() override {
        constructor([] { return std::make_shared<QueryConfigurationFactory>(); });
        method("createNamedQueryConfiguration",
               &QueryConfigurationFactory::createNamedQueryConfiguration);
    }
};

class CosQueryConfiguration : public zcos::factory::CopyableDataTypeClassInfo<QueryConfiguration> {
    void initializeClass() override {
        CopyableDataTypeClassInfo::initializeClass();
        constructor([] { return QueryConfiguration(); }, zcos::Hidden);
        property("Name", &QueryConfiguration::getName);
        method("setParameter", &QueryConfiguration::setParameter);
    }
};

template <class Info>
void add(const zcos::COSPackage& package, const char* name, const char* description) {
    package.addClass(std::make_unique<Info>(), name, description);
}

} // namespace

void registerPlatformClasses() {
    const auto top = zcos::omGetGlobalPackage("alm");
    add<CosTransactionType>(top, "TransactionType", "A kind of pending work.");
    add<CosStalenessType>(top, "StalenessType", "A check of a staleness update.");
    add<CosGraph>(top, "Graph", "A graph of artifacts. A new one is an empty scratch graph.");
    add<CosArtifact>(top, "Artifact", "A file, or an element inside a file.");
    add<CosTaskEvidence>(top, "TaskEvidence", "The record of one run of a task.");
    add<CosStorageHandler>(top, "StorageHandler", "Addresses the files of one storage.");

    const auto internal = zcos::omGetSubPackage(top, "internal");
    add<CosAddressAndType>(internal, "AddressAndType", "Names an artifact outside any graph.");

    const auto gdb = zcos::omGetSubPackage(top, "gdb");
    add<CosQueryConfigurationFactory>(gdb, "QueryConfigurationFactory", "Makes named queries.");
    add<CosQueryConfiguration>(gdb, "QueryConfiguration", "A named query with its parameters.");
}

} // namespace alm::host
