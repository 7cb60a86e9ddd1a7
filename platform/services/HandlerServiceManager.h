#pragma once

#include "services/HandlerService.h"

#include <shared_mutex>

namespace alm {

/// The handler services of the process, in the order of their installation. Safe from any thread.
class HandlerServiceManager {
public:
    using ServicePtr = std::shared_ptr<IHandlerService>;
    /// Shows a file, and an element in it unless that address is empty, to the user.
    using Opener = std::function<void(const std::u16string& path, const std::u16string& element)>;

    static HandlerServiceManager& get();

    /// Replaces a service with the same id.
    void install(ServicePtr service);
    void uninstall(std::string_view id);

    /// Null when there is none.
    ServicePtr getService(std::string_view id) const;
    /// The first service that has this file or element type, or null.
    ServicePtr getServiceByType(std::string_view type) const;
    bool isServiceByType(std::string_view type) const;
    /// The services that name the extension, then those that take any.
    std::vector<ServicePtr> getServicesByExtension(std::string_view extension) const;
    bool isServiceByExtension(std::string_view extension) const;
    std::vector<HandlerServiceMetaData> getInstalledServicesMetaData() const;

    /// An empty opener removes the one that is set.
    void setOpener(Opener opener);
    Opener getOpener() const;

private:
    mutable std::shared_mutex mutex_;
    std::vector<ServicePtr> services_;
    Opener opener_;
};

} // namespace alm
