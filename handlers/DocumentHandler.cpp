#include "handlers/DocumentHandler.h"

#include "foundation/File.h"
#include "foundation/Messages.h"
#include "services/StorageFactory.h"
#include "services/StorageHandler.h"

#include <algorithm>

namespace alm::handlers {

namespace {

const DocumentKind& kindOf(const Artifact& file) {
    const auto* kind = std::ranges::find(documentKinds, file.getType(), &DocumentKind::fileType);
    if (kind == documentKinds.end())
        throw std::invalid_argument("A file of type \"" + file.getType() + "\" is no document.");
    return *kind;
}

/// Turns a document into artifacts below its file.
class GraphWriter {
public:
    GraphWriter(gdb::Graph& graph, const Artifact& file, const IStorageHandler& storage)
        : graph_(graph), file_(file), storage_(storage) {}

    void write(Document document, const DocumentKind& kind) {
        if (kind.hasResults)
            file_.setIsDerived(true);
        const auto top = kind.hasDiagram ? addDiagram(document) : file_;
        addTraces(top, document.traces);

        std::vector<Artifact> artifacts;
        artifacts.reserve(document.elements.size());
        for (auto& element : document.elements) {
            auto artifact = addElement(
                element.parent ? artifacts[*element.parent] : top,
                {std::string(element.type), std::move(element.id), std::move(element.label)});
            addTraces(artifact, element.traces);
            if (element.required) {
                graph_.addReference(artifact, RelationshipType::Requires,
                                    std::move(*element.required));
            }
            artifacts.push_back(std::move(artifact));
        }
    }

private:
    Artifact addDiagram(const Document& document) {
        const auto stem = fl::filesystem::extract_stem(file_.getAddress());
        return addElement(file_,
                          {std::string(type_names::blockDiagram), std::u16string(diagramAddress),
                           document.label.value_or(std::u16string(stem))});
    }

    Artifact addElement(const Artifact& parent, const Artifact::Builder& builder) {
        auto element = builder.createElement(file_);
        graph_.addRelationship(parent, RelationshipType::Contains, element);
        return element;
    }

    void addTraces(const Artifact& source, const std::vector<Trace>& traces) {
        for (const auto& trace : traces) {
            graph_.addReference(source, RelationshipType::Traces,
                                {ResolutionType::Address, normalize(trace.file), trace.element});
        }
    }

    // Resolution renames a slot to the address of the file it found. Were the analysed slot spelled
    // otherwise, every analysis would replace the reference. An address that is not the storage's
    // stays as written, for the warning.
    const std::u16string& normalize(const std::u16string& address) {
        const auto [entry, isNew] = normalized_.try_emplace(address, address);
        if (isNew && storage_.ownsAddress(address))
            entry->second = storage_.toRelativeAddress(address);
        return entry->second;
    }

    gdb::Graph& graph_;
    const Artifact& file_;
    const IStorageHandler& storage_;
    /// A document names the same few files over and over.
    std::map<std::u16string, std::u16string> normalized_;
};

} // namespace

DocumentHandler::DocumentHandler(const Artifact& artifact, gdb::Graph::SharedPtr graph)
    : ArtifactHandler(artifact, std::move(graph)),
      file_(getArtifact().getFile()),
      kind_(kindOf(file_)) {}

void DocumentHandler::analyze() {
    auto document = readDocument();
    const auto storage = StorageFactory::createHandler(file_.getStorage());
    GraphWriter(*getGraph(), file_, *storage).write(std::move(document), kind_);
}

std::vector<std::u16string>
DocumentHandler::redirectElementAddresses(const std::vector<std::u16string>& addresses) {
    if (addresses.empty())
        return {};
    const auto document = readDocument();
    std::unordered_map<std::u16string_view, std::u16string_view> currentIds;
    for (const auto& element : document.elements) {
        for (const auto& formerId : element.formerIds)
            currentIds.try_emplace(formerId, element.id);
    }

    std::vector<std::u16string> redirected;
    for (const auto& address : addresses)
        redirected.emplace_back(currentIds[address]);
    return redirected;
}

Document DocumentHandler::readDocument() {
    const auto& address = file_.getAddress();
    try {
        // Read once, so that the checksum that is stored is that of the very bytes parsed.
        return Document::parse(readContent(Document::maxSize), kind_, address);
    } catch (const std::system_error& error) {
        // Its own text has the absolute path, which would go stale in the database.
        throwMessage<handler_services::UnreadableDocument>(address, error.code().message());
    }
}

} // namespace alm::handlers
