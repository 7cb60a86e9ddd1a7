#pragma once

#include "artifacts/Relationship.h"
#include "artifacts/SharedProperty.h"
#include "artifacts/TaskEvidence.h"
#include "objects/StdShareable.h"

#include <atomic>
#include <map>
#include <optional>

namespace alm::gdb {

class LiveQueryCache;
class QueryResult;

/// A project's storages, artifacts, relationships, shared properties and task evidence.
///
/// Every operation is all or nothing, and commits by itself unless a transaction of the model is
/// open. An `add` operation copies an element of any model, and returns the graph's own element
/// when it already has one with that id. Every other argument must be an element of this graph.
///
/// Any number of threads may read and query a graph while none changes it.
class Graph : public zcos::factory::full::StdShareable {
public:
    using SharedPtr = std::shared_ptr<Graph>;

    /// Finds the elements of one class by id.
    template <class T>
    class LazyIDIndex {
    public:
        explicit LazyIDIndex(const Graph& graph) : graph_(graph) {}
        /// Exactly the live element with that id, or a false handle.
        T findById(const Uuid& id) const { return graph_.findById(id).template as<T>(); }

    private:
        const Graph& graph_;
    };

    /// With a path the graph is also kept in that database file, which is created when missing;
    /// see qf::zero::Database for what is refused. Without one it is a cheap scratch graph.
    explicit Graph(const std::u16string& path = {});
    ~Graph() override;

    int getSharingType() const override { return 0; }
    std::string getFullyQualifiedZcosTypeName() const override { return "alm.Graph"; }

    const qf::zero::Model& getModel() const { return model_; }
    /// `T` is Artifact, ArtifactStorage, SharedProperty or TaskEvidence.
    template <class T>
    LazyIDIndex<T> getIndex() const {
        return LazyIDIndex<T>(*this);
    }

    /// Removes everything.
    void clear();
    /// Releases the database file, if there is one. The graph can still be read, but a change to it
    /// then fails, since it could not be kept. Opening the file again has the same effect.
    void close();
    /// Whether the graph was made with a database file.
    bool hasDatabase() const;
    /// Throws "Moved" once its database file was deleted or moved away, and "Replaced" once another
    /// file is in its place. From then on no change is kept, not even that of a file removed or
    /// moved, so the graph may lag behind the disk.
    void checkDatabaseStillThere() const;
    /// Grows whenever a commit could not be written to the database file, and was rolled back.
    std::uint64_t failedWrites() const;

    /// Copies the storage's definition, not its artifacts.
    ArtifactStorage addStorage(const ArtifactStorage& storage);
    /// Also removes the storage's artifacts.
    void removeStorage(const ArtifactStorage& storage);
    ArtifactStorage getStorageByCustomId(std::string_view customId) const;

    /// Copies what updateArtifact copies, and adds the artifact's file and storage where they are
    /// missing. The copy has a uuid of its own, no relationships, and has not been analysed.
    Artifact addArtifact(const Artifact& artifact);
    /// Takes over type, label, derived mark and custom data from an artifact of any model.
    void updateArtifact(const Artifact& artifact, const Artifact& source);
    /// Moves a file, keeping every uuid and renewing the ids of the file and its elements. Returns
    /// the file, or a false handle when the address is taken.
    Artifact moveArtifact(const Artifact& file, const ArtifactStorage& storage,
                          const std::u16string& address);
    /// Also removes a file's elements, and the relationships that any of them holds. References
    /// from other files stay, unresolved. False when the handle names no artifact of this graph.
    bool removeArtifact(const Artifact& artifact);
    /// Each gives a false handle when there is none. The storage or file may be of any model.
    Artifact findFile(const ArtifactStorage& storage, std::u16string_view address) const;
    Artifact findElement(const Artifact& file, std::u16string_view address) const;
    Artifact getArtifactByAddress(std::u16string_view address,
                                  std::string_view storageCustomId) const;
    std::vector<Artifact> getAllFileArtifacts() const;
    /// Both are the artifact's file.
    Artifact getRootArtifact(const Artifact& artifact) const { return artifact.getFile(); }
    Artifact getChecksummedArtifact(const Artifact& artifact) const { return artifact.getFile(); }

    Relationship addRelationship(const Item& source, RelationshipType type,
                                 const Item& destination);
    /// An unconnected relationship with a slot, for resolution to connect.
    Relationship addReference(const Artifact& source, RelationshipType type, SlotTarget target);
    void removeRelationship(const Relationship& relationship);
    /// The same relationship, connection and slot included, made anew, so that it comes after all
    /// others in the lists of both its ends. The handle given tests false from then on.
    Relationship renewRelationship(const Relationship& relationship);
    void connectRelationship(const Relationship& reference, const Artifact& destination);
    /// Unless it is kept, the slot loses its handling artifact too and its file is resolved anew.
    void disconnectRelationship(const Relationship& reference, bool keepHandlingArtifact);
    /// Renames the slot's target. An empty element address leaves that address alone.
    void moveSlot(const Slot& slot, const std::u16string& parentAddress,
                  const std::u16string& elementAddress);

    /// Copies name, value and custom data, not the associations.
    SharedProperty addSharedProperty(const SharedProperty& property);
    /// Renews the id. Throws when another property has that name and value.
    void changeSharedProperty(const SharedProperty& property, const std::string& name,
                              const std::u16string& value);
    void removeSharedProperty(const SharedProperty& property);

    /// Copies type, custom id and custom data. The copy has a uuid of its own and no baselines.
    TaskEvidence addTaskEvidence(const TaskEvidence& evidence);
    void removeTaskEvidence(const TaskEvidence& evidence);
    /// The latest task that has the artifact or its file as an output; failing that, the latest
    /// that has any element of the file as one. A false handle when there is none. DerivingTasks
    /// answers the same for many artifacts.
    TaskEvidence getDerivingTaskEvidence(const Artifact& artifact) const;
    /// How many relationships the searches for deriving tasks have looked at so far: only a
    /// measure of their work.
    std::size_t getDerivingTaskWork() const { return derivingTaskWork_; }

    /// Runs a named query. Results are cached, but never served after a change that could alter
    /// them. Throws for a query that does not exist; a bad parameter gives a result with an error.
    QueryResult liveQuery(const QueryConfiguration& configuration) const;
    void clearLiveQueryResultCache();

private:
    qf::zero::ModelElement findById(const Uuid& id) const;
    /// Throws unless the element is a live element of this graph.
    qf::zero::Element& own(const qf::zero::ModelElement& element) const;

    friend class DerivingTasks;

    qf::zero::Model model_;
    std::unique_ptr<LiveQueryCache> liveQueryCache_;
    mutable std::atomic<std::size_t> derivingTaskWork_ = 0;
};

/// Finds the tasks that derived artifacts of a graph that does not change meanwhile, as
/// Graph::getDerivingTaskEvidence does. What it finds for a file is kept, so that the work grows
/// with the artifacts asked about, not with their number times the elements of their files: a
/// baseline of 8,000 elements of one file took 5 s when each was looked for on its own.
class DerivingTasks {
public:
    explicit DerivingTasks(const Graph& graph) : graph_(graph) {}

    TaskEvidence find(const Artifact& artifact);

private:
    struct OfFile {
        TaskEvidence ofFile;
        /// Looked for only once an artifact of the file has no task of its own.
        std::optional<TaskEvidence> ofElements;
    };

    /// The later of `latest` and every task that has the artifact as an output.
    TaskEvidence latestWriter(const Artifact& artifact, TaskEvidence latest = {}) const;

    const Graph& graph_;
    std::map<Uuid, OfFile> files_;
};

/// Copies a reference of one graph into another.
class UnresolvedRelationshipBuilder {
public:
    explicit UnresolvedRelationshipBuilder(Relationship reference)
        : reference_(std::move(reference)) {}

    /// The copy is unconnected, and held by the graph's counterpart of the original's holder.
    Relationship createIntoGraph(Graph& graph) const;

private:
    Relationship reference_;
};

} // namespace alm::gdb
