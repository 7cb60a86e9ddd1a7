/*
 * Describes the bundled handlers to the service manager and creates their factories and handlers
 * on request. One template, Service, serves both pairs: a description says which extensions, file
 * types and element types a pair covers, and the template arguments say what to build. For
 * documents, the extensions and file types come from the documentKinds table, which the factory
 * also consults to classify an address.
 */
#include "handlers/BundledHandlers.h"

#include "foundation/Path.h"
#include "foundation/Text.h"
#include "handlers/DocumentHandler.h"
#include "services/HandlerServiceManager.h"

#include <algorithm>

namespace alm::handlers {

namespace {

constexpr const char* plainFileType = "file";

// Ties a factory class to a handler class. It holds nothing but its description, and each call
// creates a new object, so files share no state through it.
template <class Factory, class Handler>
class Service : public IHandlerService {
public:
    explicit Service(HandlerServiceMetaData::Description description)
        : metaData_(std::move(description)) {}

    const HandlerServiceMetaData& getMetaData() const override { return metaData_; }

    std::unique_ptr<ArtifactFactory>
    createArtifactFactory(const ArtifactStorage& storage,
                          const gdb::Graph::SharedPtr& graph) override {
        return std::make_unique<Factory>(storage, graph);
    }

    std::shared_ptr<ArtifactHandler>
    createArtifactHandler(const Artifact& artifact, const gdb::Graph::SharedPtr& graph) override {
        return std::make_shared<Handler>(artifact, graph);
    }

private:
    HandlerServiceMetaData metaData_;
};

class DocumentFactory : public ArtifactFactory {
public:
    using ArtifactFactory::ArtifactFactory;

    // An address whose extension is not in the table gets an empty type.
    std::string getFileType(const std::u16string& address) override {
        const auto* kind = findKind(address);
        return kind ? std::string(kind->fileType) : std::string();
    }

    // Results are a task's output also before their analysis, and when that fails.
    Artifact createFile(const std::string& type, const std::u16string& address,
                        const Parameters& parameters) override {
        // The base class creates the artifact and this only adds the mark, so kinds without
        // results keep what the base class set.
        auto file = ArtifactFactory::createFile(type, address, parameters);
        if (const auto* kind = findKind(address); kind && kind->hasResults)
            file.setIsDerived(true);
        return file;
    }

private:
    // Returns an entry of the documentKinds table itself, so the pointer stays valid after the
    // call, or null when no kind has this extension. The extension has to match exactly.
    static const DocumentKind* findKind(std::u16string_view address) {
        const auto* kind = std::ranges::find(
            documentKinds, fl::filesystem::extract_extension(address), &DocumentKind::extension);
        return kind == documentKinds.end() ? nullptr : kind;
    }
};

// Extensions and file types follow the documentKinds table, so a new kind appears here by itself.
// The element types are listed by hand, and a new one has to be added below.
HandlerServiceMetaData::Description describeDocumentService() {
    HandlerServiceMetaData::Description description{"alm.documents", {}, {}};
    description.elementResolution = true;
    for (const auto& kind : documentKinds) {
        description.extensions.push_back(fl::i18n::to_string(kind.extension));
        description.fileTypes.emplace_back(kind.fileType);
    }
    for (const auto type :
         {type_names::blockDiagram, blockType, type_names::modelReference,
          type_names::libraryReference, type_names::requirement, type_names::testCase,
          type_names::testCaseResult, type_names::testReportResult})
        description.elementTypes.emplace_back(type);
    return description;
}

// Gives every address the same type, whatever its extension, in line with the wildcard in
// describePlainFileService().
class PlainFileFactory : public ArtifactFactory {
public:
    using ArtifactFactory::ArtifactFactory;

    std::string getFileType(const std::u16string&) override { return plainFileType; }
};

class PlainFileHandler : public ArtifactHandler {
public:
    using ArtifactHandler::ArtifactHandler;

    // A plain file has no elements, and taking its checksum is the storage's job.
    void analyze() override {}
    // Goes with the empty analyze(): new content cannot change a result that was never drawn from
    // it.
    bool dependsOnContent() const override { return false; }
};

// The wildcard stands where the document service lists its extensions one by one, and no element
// types are given.
HandlerServiceMetaData::Description describePlainFileService() {
    return {"alm.files", {HandlerServiceMetaData::anyExtension}, {plainFileType}};
}

} // namespace

// Builds each service with its own description, and the manager shares ownership of both.
void installBundledHandlers() {
    auto& manager = HandlerServiceManager::get();
    manager.install(
        std::make_shared<Service<DocumentFactory, DocumentHandler>>(describeDocumentService()));
    manager.install(
        std::make_shared<Service<PlainFileFactory, PlainFileHandler>>(describePlainFileService()));
}

} // namespace alm::handlers
