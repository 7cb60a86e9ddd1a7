/*
 * Writes the registered classes out as text, one line for each superclass, method, property and
 * event, and compares the whole with the expected interface. The text is built from the same
 * records that HostCalls.h looks up and invokes, in the order they are listed, so a changed name,
 * attribute, type, overload or order shows up as a differing line. Two kinds of long names are
 * shortened once a class's text is complete, and the expected text relies on that.
 */
#include "src/zi/HostCalls.h"

#include <boost/algorithm/string/replace.hpp>

#include <sstream>

namespace alm::test {

namespace {

// The path mark is part of the expected text because the test of paths with a NUL picks its
// arguments by this flag. A path reads as "S scalar (path)" in the end, any other type as its bare
// name.
std::string nameOf(const zcos::Type& type) {
    return type.name + (type.isPath ? " (path)" : "");
}

/// Every member in order, as "name attributes result <- arguments".
std::string describe(const zcos::COSClass& owner) {
    std::ostringstream text;
    // The stream stays hexadecimal from here on, so attributes print as hex digits without a
    // prefix: a value of 0x1000 reads 1000.
    text << '\n' << owner.getFullName() << ": \"" << owner.description << "\"\n" << std::hex;
    for (const auto& superclass : owner.superclasses)
        text << "  extends " << superclass << '\n';
    // Overloads stay separate lines in their listed order, since findMethod takes the first that
    // fits the name and argument count.
    for (const auto& method : owner.methods) {
        text << "  " << method.name << ' ' << method.attributes << ' ' << method.result.name;
        // The first exchange yields the arrow and leaves a comma for the rest, so two char
        // arguments give " <- char, char" and a method without arguments ends after its result.
        for (const char* separator = " <- "; const auto& argument : method.arguments)
            text << std::exchange(separator, ", ") << nameOf(argument);
        text << '\n';
    }
    for (const auto& property : owner.properties) {
        // The setter's arguments are the object and then the value, so the last one is the type a
        // caller assigns. It is printed apart from the getter's type, as they can differ:
        // InputUuids reads as any but is written as S vector. Without a setter the line ends at
        // the result, which marks the property as read-only.
        text << "  ." << property.name << ' ' << property.attributes << ' '
             << property.getter.result.name
             << (property.setter ? " = " + nameOf(property.setter->arguments.back()) : "") << '\n';
    }
    for (const auto& event : owner.events)
        text << "  " << event->getName() << ": " << event->getDescription() << '\n';

    auto result = text.str();
    // The leading space spares the heading, where the name follows a line break, and catches it as
    // a result or argument: "get 8 alm.ArtifactService" becomes "get 8 self". Names of other
    // classes stay in full, so a mix-up remains visible.
    boost::replace_all(result, ' ' + owner.getFullName(), " self");
    boost::replace_all(result, "ZcosFactoryString", "S");
    return result;
}

// Programs in the host's language depend on every line of this.
TEST(Registration, TheEntryPointRegistersExactlyThisInterface) {
    // Initialises through hostClass, whose static lets that happen once in the process, and then
    // terminates. The classes are read after that and must still be there; tests that run later in
    // the process depend on it, since hostClass would not register them again.
    hostClass("alm.ArtifactService");
    ZBTerminate_alm_artifact_service();

    std::string registered;
    for (const auto* owner : zcos::COSClass::getAllClasses())
        registered += describe(*owner);

    // Each class starts with a line break, hence the one right after the opening bracket. A method
    // line holds name, attributes, result and arguments: "touchArtifact 1000 logical scalar <-
    // self, S scalar (path)" takes the object and a path and returns a logical. A deliberate
    // change to the interface needs the same change here, spaces included.
    EXPECT_EQ(registered, R"(
alm.ArtifactService: "The service of one project: it keeps a graph of the project's files and their elements in step with the disk, records what each task read and wrote and tells whether it is stale, and renders the architecture as a tree. ArtifactService.get(root) gives the service of the project at root."
  ArtifactService 100 self
  get 8 self <- S scalar (path)
  setStartupConfig 8 void <- char, char
  getStartupConfig 8 char <- char
  setDefaultStartupConfig 8 void
  getDatabaseLocation 8 S scalar <- S scalar (path)
  addArtifact 1000 char <- self, S scalar (path)
  touchArtifactByUuid 1000 logical scalar <- self, char
  touchArtifact 1000 logical scalar <- self, S scalar (path)
  removeArtifact 0 logical scalar <- self, S scalar (path)
  findArtifact 1000 char <- self, S scalar (path)
  getGraph 0 alm.Graph <- self
  serviceCall 1000 S scalar <- self, char, S scalar
  reset 0 void <- self
  isUnanalyzedProject 0 logical scalar <- self
  getNumPendingTransactions 1000 uint64 scalar <- self, alm.TransactionType
  getNumPendingTransactions 1000 uint64 scalar <- self
  updateArtifacts 1000 void <- self
  updateArtifacts 1000 void <- self, S vector
  getIsUpdatingArtifacts 0 logical scalar <- self
  executeTransaction 1000 void <- self, alm.TransactionType
  executeTransaction 1000 void <- self, alm.TransactionType, S vector
  recordTransaction 1000 void <- self, alm.TransactionType
  recordTransaction 1000 void <- self, alm.TransactionType, S scalar
  forceFullAnalysis 0 void <- self
  reconcile 1000 void <- self
  addTaskEvidence 1000 char <- self, alm.internal.EvidenceBuilder
  saveInputBaseline 0 void <- self, alm.internal.EvidenceBuilder
  saveOutputBaseline 0 void <- self, alm.internal.EvidenceBuilder
  updateStaleness 1000 alm.internal.StalenessStatus vector <- self, S vector, alm.StalenessType vector
  updateStaleness 1000 alm.internal.StalenessStatus vector <- self, S vector
  getStaleness 1000 alm.internal.StalenessStatus vector <- self, S vector
  openArtifact 1000 void <- self, S scalar
  getDirtyArtifacts 0 alm.Artifact <- self, alm.Graph
  saveArtifacts 0 alm.Artifact <- self, alm.Graph, alm.internal.AddressAndType
  resolveStorageHandler 0 alm.StorageHandler <- self, S scalar (path)
  pollRecords 1002 S vector <- self
  hasRecords 2 logical scalar <- self
  numRecords 2 uint64 scalar <- self
  notifyUser 1000 void <- self, char, any
  cleanupVelmaricTestSessionResultFiles 0 void <- self
  GenericServiceEvent: Event gets triggered on any event provided by the service.
  UserNotificationEvent: Event gets triggered on any user notification by the service.

alm.internal.EvidenceBuilder: "Builder for writing task evidences into the graph."
  EvidenceBuilder 0 self <- char, char
  .InputBaselined 2000000 logical scalar
  .OutputBaselined 2000000 logical scalar
  .TemplateTask 2000000 alm.TaskEvidence
  .AutoAnalyze 0 logical scalar = logical scalar
  .UniquenessPolicy 0 char = char
  .InputAddresses 0 any = any (path)
  .InputUuids 0 any = S vector
  .InputQueries 0 alm.gdb.QueryConfiguration = alm.gdb.QueryConfiguration
  .OutputAddresses 0 any = any (path)
  .OutputUuids 0 any = S vector

alm.internal.EvidenceCache: "Cache for storing task evidence builders."
  EvidenceCache 2 self
  get 8 self
  insert 0 void <- self, alm.internal.EvidenceBuilder
  isCached 0 logical scalar <- self, char, char
  clear 0 void <- self
  size 0 uint64 scalar <- self
  try_pop 0 alm.internal.EvidenceBuilder <- self, char, char
  try_get 0 alm.internal.EvidenceBuilder <- self, char, char

alm.internal.StalenessStatus: "Staleness Status"
  eq 1000 logical scalar <- self, self
  isequal 1000 logical scalar <- self, self
  isequaln 1000 logical scalar <- self, self
  StalenessStatus 0 self
  .selfCopyingProperty 860 uint64 scalar = uint64 scalar
  .TaskUuid 2000000 char
  .DirectStale 2000000 logical scalar
  .TransitiveStale 2000000 logical scalar
  .QueryStale 2000000 logical scalar
  .Stale 2000000 logical scalar

alm.internal.OpaqueFileCache: "Cache for storing opaque file contents."
  OpaqueFileCache 2 self
  getInstance 8 self
  count 0 uint64 scalar <- self
  insert 1000 logical scalar <- self, alm.internal.OpaqueFileContents
  insert 1000 logical scalar <- self, S scalar (path)
  insert 1000 logical scalar <- self, S scalar (path), S scalar
  insert 1000 logical scalar <- self, S scalar (path), S scalar, S scalar
  insert 1000 logical scalar <- self, S scalar (path), S scalar, S scalar, alm.Graph
  insert 1000 logical scalar <- self, S scalar (path), S scalar, S scalar, alm.Graph, S vector
  get 1000 alm.internal.OpaqueFileContents <- self, S scalar (path)
  get 1000 alm.internal.OpaqueFileContents vector <- self
  pop 0 alm.internal.OpaqueFileContents <- self, S scalar (path)
  remove 0 logical scalar <- self, S scalar (path)
  clear 0 void <- self

alm.internal.OpaqueFileContents: "Opaque file contents."
  extends zorbin.mixin.Heterogeneous
  OpaqueFileContents 0 self
  OpaqueFileContents 0 self <- S scalar (path)
  OpaqueFileContents 0 self <- S scalar (path), S scalar
  OpaqueFileContents 0 self <- S scalar (path), S scalar, S scalar
  OpaqueFileContents 0 self <- S scalar (path), S scalar, S scalar, alm.Graph
  OpaqueFileContents 0 self <- S scalar (path), S scalar, S scalar, alm.Graph, S vector
  .Address 0 S scalar = S scalar (path)
  .Type 0 S scalar = S scalar
  .Uuid 0 S scalar = S scalar
  .Graph 0 alm.Graph = alm.Graph
  .ResultSetUuids 0 S vector = S vector
)");
}

} // namespace

} // namespace alm::test
