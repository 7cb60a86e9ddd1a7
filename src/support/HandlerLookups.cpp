/*
 * Matches files and artifacts to handler services through HandlerServiceManager, by extension for
 * an address and by type for an artifact.
 */
#include "support/HandlerLookups.h"

#include "foundation/Path.h"
#include "foundation/Text.h"
#include "services/HandlerServiceManager.h"
#include "support/Messages.h"

namespace alm {

std::string extensionOf(std::u16string_view address) {
    return fl::i18n::to_string(fl::filesystem::extract_extension(address));
}

FileClaim claimFile(const ArtifactStorage& storage, const std::u16string& address,
                    const gdb::Graph::SharedPtr& graph) {
    const auto services = HandlerServiceManager::get().getServicesByExtension(extensionOf(address));
    for (const auto& service : services) {
        // Without a given graph a new one is made on each pass, so whatever a declining factory
        // left behind is dropped with it.
        const auto target = graph ? graph : std::make_shared<gdb::Graph>();
        auto factory = service->createArtifactFactory(storage, target);
        // An empty type is a refusal. The first service to name a type wins, so the manager's
        // order decides when several share an extension.
        if (auto type = factory->getFileType(address); !type.empty())
            return {service, std::move(factory), std::move(type)};
    }
    return {};
}

std::shared_ptr<IHandlerService> requireHandlerService(const Artifact& artifact) {
    auto service = HandlerServiceManager::get().getServiceByType(artifact.getType());
    // Callers get a service or an exception, so they need no null check.
    if (!service)
        throwMessage<artifact_service::NoServiceForArtifact>(artifact.getAddress());
    return service;
}

} // namespace alm
