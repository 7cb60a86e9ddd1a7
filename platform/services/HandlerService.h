#pragma once

#include "graph/Graph.h"
#include "services/UserMessage.h"

namespace alm {

class IStorageHandler;

/// What a handler service serves.
class HandlerServiceMetaData {
public:
    /// Among the extensions, claims every file, after the services that name its extension.
    static constexpr const char* anyExtension = "*";

    struct Description {
        std::string id;
        /// Without the dot; compared exactly.
        std::vector<std::string> extensions;
        std::vector<std::string> fileTypes;
        std::vector<std::string> elementTypes = {};
        /// Whether its handlers answer resolveElementAddresses and redirectElementAddresses.
        bool elementResolution = false;
    };

    explicit HandlerServiceMetaData(Description description)
        : description_(std::move(description)) {}

    const std::string& getId() const { return description_.id; }
    const std::vector<std::string>& getExtensions() const { return description_.extensions; }
    const std::vector<std::string>& getFileTypes() const { return description_.fileTypes; }
    const std::vector<std::string>& getElementTypes() const { return description_.elementTypes; }
    bool getElementResolution() const { return description_.elementResolution; }

private:
    Description description_;
};

/// Creates a service's artifacts for one storage in one graph. The storage may belong to another
/// graph; it is copied when the first file is created. File addresses may be relative or absolute.
class ArtifactFactory {
public:
    ArtifactFactory(ArtifactStorage storage, gdb::Graph::SharedPtr graph);
    virtual ~ArtifactFactory();

    /// The artifact type of the file; empty when the service does not take it.
    virtual std::string getFileType(const std::u16string& address) = 0;

    /// The graph's artifact for the file, created when missing, with the file's name as its label
    /// and the parameters as its custom data.
    virtual Artifact createFile(const std::string& type, const std::u16string& address,
                                const Parameters& parameters);
    /// As createFile, but a false handle when the storage does not own the address or the file is
    /// not of that type.
    virtual Artifact try_createFile(const std::string& type, const std::u16string& address,
                                    const Parameters& parameters);
    /// The graph's artifact for an element of `file`, created when missing; a false handle for an
    /// empty address.
    virtual Artifact try_createElement(const std::string& type, const std::u16string& address,
                                       const Artifact& file, const Parameters& parameters);

    /// The artifacts whose editor holds unsaved changes. None by default.
    virtual std::vector<Artifact> createOrGetDirtyArtifacts();

protected:
    const IStorageHandler& getStorageHandler();

private:
    ArtifactStorage storage_;
    gdb::Graph::SharedPtr graph_;
    std::unique_ptr<IStorageHandler> storageHandler_;
};

/// Works on one artifact. Failures are exceptions. The defaults suit a format without an editor.
class ArtifactHandler : public UserMessageProvider {
public:
    /// An artifact of another graph is copied into `graph`.
    ArtifactHandler(const Artifact& artifact, gdb::Graph::SharedPtr graph);

    /// The artifact as an element of the handler's graph.
    const Artifact& getArtifact() const { return artifact_; }
    const gdb::Graph::SharedPtr& getGraph() const { return graph_; }

    /// Fills the graph with the file's elements, as a tree of containment relationships below the
    /// file, and with their references.
    virtual void analyze() = 0;

    /// Hands the file's path and the element's address to the host's opener; throws without one.
    virtual void open();
    virtual void save() {}

    virtual bool isFileLoaded() { return true; }
    virtual void loadFile() {}
    virtual void closeFile() {}

    /// One element address per slot, empty where none is known. By default the slots' own.
    virtual std::vector<std::u16string> resolveElementAddresses(const std::vector<Slot>& slots);
    /// For each address that no element has, the address of the element that had it, or an empty
    /// text. None by default.
    virtual std::vector<std::u16string>
    redirectElementAddresses(const std::vector<std::u16string>& addresses);

    /// Whether what analyze finds depends on the file's content. One that does not is spared the
    /// care for writes that come while it runs.
    virtual bool dependsOnContent() const { return true; }
    /// The checksum of the bytes that readContent gave; empty before its first call, and once two
    /// calls gave different bytes, since what the handler found may be of either.
    const std::string& getContentChecksum() const { return contentChecksum_; }

protected:
    /// The absolute address of the artifact's file.
    std::u16string getFilePath() const;
    /// The content of the artifact's file, read once. An analysis that reads the file only through
    /// this has the checksum of these very bytes stored beside its elements, whatever another
    /// program writes meanwhile. One that never calls this, or gets different bytes from two calls,
    /// has its result dropped, and the file analysed again, when the file may have been written
    /// from before its checksum was taken until after the read. One that calls this and also reads
    /// the file on its own is not watched. Throws std::system_error when the file cannot be read or
    /// is larger.
    std::string readContent(std::size_t maxSize);

private:
    gdb::Graph::SharedPtr graph_;
    Artifact artifact_;
    std::string contentChecksum_;
    bool readDifferentContents_ = false;
};

/// Teaches the system a file format. Install one with HandlerServiceManager::install.
class IHandlerService {
public:
    virtual ~IHandlerService() = default;

    virtual const HandlerServiceMetaData& getMetaData() const = 0;
    virtual std::unique_ptr<ArtifactFactory>
    createArtifactFactory(const ArtifactStorage& storage, const gdb::Graph::SharedPtr& graph) = 0;
    virtual std::shared_ptr<ArtifactHandler>
    createArtifactHandler(const Artifact& artifact, const gdb::Graph::SharedPtr& graph) = 0;
};

} // namespace alm
