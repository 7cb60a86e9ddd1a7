#pragma once

#include "services/HandlerService.h"

/// Which handler service takes a file or an artifact.
namespace alm {

/// Without the dot, as handler services name it.
std::string extensionOf(std::u16string_view address);

/// A handler service's answer that it takes a file. Tests false when no service does.
struct FileClaim {
    explicit operator bool() const { return factory != nullptr; }

    /// Outlives its factory, even if it is uninstalled meanwhile.
    std::shared_ptr<IHandlerService> service;
    std::unique_ptr<ArtifactFactory> factory;
    std::string type;
};

/// Asks the services for the file's extension in turn, until one gives the file a type.
///
/// The factory creates in `graph`. Without one, each factory gets a scratch graph of its own, so
/// that the caller can take over the finished artifact and nothing else.
FileClaim claimFile(const ArtifactStorage& storage, const std::u16string& address,
                    const gdb::Graph::SharedPtr& graph = nullptr);

/// The service for the artifact's type. Throws "NoServiceForArtifact" when there is none.
std::shared_ptr<IHandlerService> requireHandlerService(const Artifact& artifact);

} // namespace alm
