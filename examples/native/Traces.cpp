// Prints what traces to each requirement of a project.
#include <alm/foundation/Text.h>
#include <alm/graph/Graph.h>
#include <alm/handlers/BundledHandlers.h>
#include <alm/main/ArtifactService.h>

#include <iostream>

// The file's address and the element's, joined by "#" and converted for the byte stream.
static std::string name(const alm::Artifact& element) {
    return fl::i18n::to_string(element.getFile().getAddress() + u"#" + element.getAddress());
}

// The try covers the whole body, so a project that cannot be opened ends with a message and status
// 1.
int main(int argc, char** argv) try {
    // Comes before the project is opened, so that the handlers are there when its files are
    // scanned.
    alm::handlers::installBundledHandlers();
    const auto service = alm::ArtifactService::get(argc > 1 ? argv[1] : ".");
    service->reconcile(false);
    service->updateArtifacts();

    for (const auto& requirement : service->getGraph()->getModel().query<alm::Artifact>("vq_req")) {
        std::cout << name(requirement) << '\n';
        for (const auto& link : requirement.getIncomingRelationships()) {
            // Incoming relationships of other types are passed over.
            if (link.getType() == alm::RelationshipType::Traces)
                std::cout << "  <- " << name(link.getSourceItem().as<alm::Artifact>()) << '\n';
        }
    }
} catch (const std::exception& error) {
    std::cerr << error.what() << '\n';
    return 1;
}
