/*
 * Describes native graph, artifact, task, storage and query types to the object system, through
 * which Python comes to see them without bindings of their own. The classes override
 * initializeClass to list constructors, properties and methods with the text that documents them,
 * or the literals of an enumeration. Members point straight at native functions where they can,
 * and go through small adapters where, for example, a uuid has to become text.
 * registerPlatformClasses then hands each description to its package; the bridge calls it as the
 * last step of its initialisation.
 */
#include "host/PlatformClasses.h"

#include "graph/NamedQueries.h"
#include "zi/HostTypes.h"

// Ties the C++ type to its name in the object system. The name must equal the package and class
// name that registerPlatformClasses uses, and the specialisation must stand before the first use
// of hostType for this type.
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

// Takes the base class, so that one function serves both artifacts and tasks.
std::string uuidOf(const qf::zero::ModelElement& element) {
    return uuidToString(element.getUuid());
}

class CosTransactionType : public zcos::COSClass {
    void initializeClass() override {
        // The table decides what is listed, so a type added there shows up without a change here.
        // The numbers are those of the native enumeration.
        for (const auto& [literal, type] : transactionTypeLiterals)
            enumerators.emplace_back(literal, static_cast<std::int32_t>(type));
    }
};

class CosStalenessType : public zcos::COSClass {
    void initializeClass() override {
        // Listed by hand, unlike the transaction types: a new StalenessType needs a line here to
        // be visible.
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
        constructor([] { return std::make_shared<gdb::Graph>(); }, "An empty scratch graph.");
        method("getAllFileArtifacts", &gdb::Graph::getAllFileArtifacts,
               "The artifacts of every file in the graph.");
    }
};

// Lists no constructor: artifacts are obtained from other objects, such as a graph through
// getAllFileArtifacts.
class CosArtifact : public ClassInfo<Artifact> {
    void initializeClass() override {
        property("Uuid", &uuidOf, "The uuid, which the artifact keeps for life, through moves.");
        property("Type", &Artifact::getType, "The type, such as \"vq_model_file\".");
        property("Address", &Artifact::getAddress,
                 "The address: of a file in its storage, of an element in its file.");
        property("Label", &Artifact::getLabel, "The name to show.");
        property("IsFile", &Artifact::getIsFile, "Whether it is a file, not an element.");
        property("LastAnalysisStatus", &statusOf,
                 "How the last analysis of its file ended: \"SUCCESS\", \"NONE\", \"ERROR\", "
                 "\"UNSUPPORTED\" or \"UNSAVED\".");
        property("LastAnalysisInfo", &Artifact::getLastAnalysisInfo,
                 "Why the last analysis failed; \"\" when it did not.");
        // Goes one level down per call. For a model file that DocumentHandler has analysed it
        // gives the diagram, and the elements of the diagram are the top blocks.
        method("getElements", &Artifact::getElements, "The elements directly inside it.");
    }

    static std::string statusOf(const Artifact& self) {
        return toString(self.getLastAnalysisStatus());
    }
};

class CosTaskEvidence : public ClassInfo<TaskEvidence> {
    void initializeClass() override {
        property("Uuid", &uuidOf, "The uuid of the task.");
        property("Type", &TaskEvidence::getType, "The task type, such as \"build\".");
        property("CustomId", &TaskEvidence::getCustomId,
                 "What tells the tasks of one type apart, such as the unit built.");
        method("getCustomData", &getCustomData, "The text stored under key; \"\" when none is.");
        method("setCustomData", &setCustomData, "Stores a text under key.");
    }

    // The adapter settles the signature that the object system sees, a text in and a text out, and
    // returns a copy that does not depend on the record.
    static Text getCustomData(const TaskEvidence& self, const Text& key) {
        return self.getCustomData(key);
    }
    static void setCustomData(const TaskEvidence& self, const Text& key, const Text& value) {
        self.setCustomData(key, value);
    }
};

class CosStorageHandler : public ClassInfo<IStorageHandler> {
    void initializeClass() override {
        property("CustomId", &IStorageHandler::getCustomId,
                 "What tells the storage apart from others of its type.");
        // takesPath marks the argument as a path. The three methods here that take an address all
        // have it, and a new one needs it as well.
        method("toAbsoluteAddress", &IStorageHandler::toAbsoluteAddress,
               "The absolute path of an address in either form.", zcos::factory::takesPath);
        method("toRelativeAddress", &IStorageHandler::toRelativeAddress,
               "The address, in either form, relative to the storage; \"\" for its own folder.",
               zcos::factory::takesPath);
        method("exists", &IStorageHandler::exists,
               "Whether the storage holds an item at the address, in either form, now.",
               zcos::factory::takesPath);
    }
};

class CosAddressAndType : public zcos::factory::CopyableDataTypeClassInfo<AddressAndType> {
    using Record = AddressAndType;

    void initializeClass() override {
        // The override replaces the base's version, so without this call the class would lack what
        // the base sets up for copyable types.
        CopyableDataTypeClassInfo::initializeClass();
        constructor([] { return Record(); }, "A record of no artifact, which is not valid.");
        // Told apart from the one above by the arguments: an empty tuple fits that one, a single
        // alm.Artifact this one. Both return the record by value, not by shared pointer as
        // CosGraph does.
        constructor([](const Artifact& artifact) { return Record(artifact); },
                    "A record of the alm.Artifact, for saveArtifacts.");
        property("IsValid", &Record::valid, "Whether it names an artifact.");
        // uuidOf does not fit here, as the record keeps its uuids in plain fields.
        property(
            "Uuid", [](const Record& self) { return uuidToString(self.uuid); },
            "The uuid of the artifact.");
        property("Address", &Record::address, "The address of the artifact.");
        property("Type", &Record::type, "The type of the artifact.");
        property(
            "ParentUuid", [](const Record& self) { return uuidToString(self.parentUuid); },
            "The uuid of an element's file; the nil uuid for a file.");
        property("ParentAddress", &Record::parentAddress,
                 "The address of an element's file; \"\" for a file.");
        property("ParentType", &Record::parentType,
                 "The type of an element's file; \"\" for a file.");
    }
};

class CosQueryConfigurationFactory : public ClassInfo<QueryConfigurationFactory> {
    void initializeClass() override {
        constructor([] { return std::make_shared<QueryConfigurationFactory>(); },
                    "Makes named queries.");
        // The names in the text do not limit the argument, so they have to be kept in step with
        // the factory by hand.
        method("createNamedQueryConfiguration",
               &QueryConfigurationFactory::createNamedQueryConfiguration,
               "A query of this name: \"SELECT_AllUnits\", \"SELECT_AllComponents\", "
               "\"TRAVERSE_UnitDesign\", \"SELECT_UnitRequirements\", \"SELECT_UnitTestCases\" or "
               "\"SELECT_UnitAssociations\".");
    }
};

class CosQueryConfiguration : public zcos::factory::CopyableDataTypeClassInfo<QueryConfiguration> {
    void initializeClass() override {
        CopyableDataTypeClassInfo::initializeClass();
        // Hidden is one of the bits of UNLISTED in the bridge, by which the package can tell this
        // constructor from the others.
        constructor([] { return QueryConfiguration(); }, "A query of no name.", zcos::Hidden);
        property("Name", &QueryConfiguration::getName, "The name of the query.");
        method("setParameter", &QueryConfiguration::setParameter,
               "Sets a parameter of a name to a text, such as \"StartPointUuid\" to the uuid of "
               "a unit or component.");
    }
};

template <class Info>
void add(const zcos::COSPackage& package, const char* name, const char* description) {
    package.addClass(std::make_unique<Info>(), name, description);
}

} // namespace

void registerPlatformClasses() {
    const auto top = zcos::omGetGlobalPackage("alm");
    // The names given here, joined to that of their package, are the ones that Python sees, such
    // as alm.Graph; the C++ names of the describing classes do not show.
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
