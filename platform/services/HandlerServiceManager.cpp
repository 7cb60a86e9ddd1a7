/*
 * Keeps the format services and the host's opener behind one reader-writer lock. Lookups share the
 * lock and give out shared pointers or copies, so a caller can go on using a result after the
 * service has been replaced or uninstalled. The order of the list decides which service wins a
 * type. getMetaData is called while the lock is held, so a service's implementation of it must not
 * call back into the manager.
 */
#include "services/HandlerServiceManager.h"

#include <algorithm>
#include <mutex>

namespace alm {

namespace {

using ServicePtr = HandlerServiceManager::ServicePtr;

bool contains(const std::vector<std::string>& texts, std::string_view text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The predicate keeps a view, so the text behind `id` must outlive the search.
auto hasId(std::string_view id) {
    return [id](const ServicePtr& service) { return service->getMetaData().getId() == id; };
}

bool namesExtension(const ServicePtr& service, std::string_view extension) {
    return contains(service->getMetaData().getExtensions(), extension);
}

bool takesAnyExtension(const ServicePtr& service) {
    return namesExtension(service, HandlerServiceMetaData::anyExtension);
}

} // namespace

HandlerServiceManager& HandlerServiceManager::get() {
    // Never destroyed: at exit, the code of a service or of the opener may be gone already.
    static auto& instance = *new HandlerServiceManager;
    return instance;
}

void HandlerServiceManager::install(ServicePtr service) {
    if (!service)
        throw std::invalid_argument("A handler service must not be null.");
    const std::lock_guard lock(mutex_);
    const auto found = std::ranges::find_if(services_, hasId(service->getMetaData().getId()));
    // A replacement takes over its predecessor's place in the order. The swap leaves the
    // predecessor in the parameter, which is destroyed after the unlock, so its destructor may use
    // the manager.
    if (found == services_.end())
        services_.push_back(std::move(service));
    else
        found->swap(service);
}

void HandlerServiceManager::uninstall(std::string_view id) {
    // Held until the lock is released: `id` may point into it, and its destructor may call back.
    const auto service = getService(id);
    const std::lock_guard lock(mutex_);
    // An unknown id gives null, which matches no entry because install refuses null. Comparing
    // pointers instead of ids spares a service that took over the same id between the two locks.
    std::erase(services_, service);
}

ServicePtr HandlerServiceManager::getService(std::string_view id) const {
    const std::shared_lock lock(mutex_);
    const auto found = std::ranges::find_if(services_, hasId(id));
    return found == services_.end() ? nullptr : *found;
}

ServicePtr HandlerServiceManager::getServiceByType(std::string_view type) const {
    const std::shared_lock lock(mutex_);
    for (const auto& service : services_) {
        const auto& metaData = service->getMetaData();
        if (contains(metaData.getFileTypes(), type) || contains(metaData.getElementTypes(), type))
            return service;
    }
    return nullptr;
}

bool HandlerServiceManager::isServiceByType(std::string_view type) const {
    return getServiceByType(type) != nullptr;
}

std::vector<ServicePtr>
HandlerServiceManager::getServicesByExtension(std::string_view extension) const {
    std::vector<ServicePtr> found;
    const std::shared_lock lock(mutex_);
    for (const auto& service : services_) {
        if (namesExtension(service, extension))
            found.push_back(service);
    }
    // Leaves out what the first pass found. With services A for "*", B for "cpp" and C for both,
    // "cpp" gives B, C, A.
    for (const auto& service : services_) {
        if (takesAnyExtension(service) && !namesExtension(service, extension))
            found.push_back(service);
    }
    return found;
}

bool HandlerServiceManager::isServiceByExtension(std::string_view extension) const {
    const std::shared_lock lock(mutex_);
    return std::ranges::any_of(services_, [&](const ServicePtr& service) {
        return namesExtension(service, extension) || takesAnyExtension(service);
    });
}

std::vector<HandlerServiceMetaData> HandlerServiceManager::getInstalledServicesMetaData() const {
    std::vector<HandlerServiceMetaData> all;
    const std::shared_lock lock(mutex_);
    for (const auto& service : services_)
        all.push_back(service->getMetaData());
    return all;
}

void HandlerServiceManager::setOpener(Opener opener) {
    const std::lock_guard lock(mutex_);
    // The old opener ends up in the parameter and is destroyed after the unlock, as in install.
    opener_.swap(opener);
}

HandlerServiceManager::Opener HandlerServiceManager::getOpener() const {
    const std::shared_lock lock(mutex_);
    return opener_;
}

} // namespace alm
