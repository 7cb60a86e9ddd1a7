#pragma once

#include "handlers/Document.h"
#include "services/HandlerService.h"

namespace alm::handlers {

/// Works on a JSON document, or on an element of one.
class DocumentHandler : public ArtifactHandler {
public:
    /// Throws when the artifact's file is no kind of document.
    DocumentHandler(const Artifact& artifact, gdb::Graph::SharedPtr graph);

    /// A document that is malformed or cannot be read adds nothing to the graph.
    void analyze() override;
    /// Of several elements that claim the same former id, the first has it.
    std::vector<std::u16string>
    redirectElementAddresses(const std::vector<std::u16string>& addresses) override;

private:
    Document readDocument();

    Artifact file_;
    const DocumentKind& kind_;
};

} // namespace alm::handlers
