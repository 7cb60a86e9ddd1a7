/*
 * Passes service calls on to an implementation hook and hands events to listeners through two
 * signals. Generic events are switched on by the first onAny, whereas listeners for created
 * operations are simply connected. The project service at the end identifies itself by its root
 * folder, and that text goes out with its generic events.
 */
#include "services/ServiceConnector.h"

#include <boost/signals2/signal.hpp>
#include <nlohmann/json.hpp>

#include <mutex>

namespace alm {

struct IServiceConnector::Events {
    boost::signals2::signal<void(const std::u16string&, const std::u16string&,
                                 const nlohmann::json&)>
        generic;
    boost::signals2::signal<void(const std::shared_ptr<OperationStatus>&)> operationCreated;

    std::mutex mutex;
    /// Set once the service raises its generic events, which it then does for the rest of its life.
    bool forwarding = false;
};

IServiceConnector::IServiceConnector() : events_(std::make_unique<Events>()) {}

// Defaulted here, where Events is a complete type, as the unique_ptr needs in order to delete it.
IServiceConnector::~IServiceConnector() = default;

nlohmann::json IServiceConnector::serviceCall(const std::string& name,
                                              const nlohmann::json& arguments,
                                              const std::shared_ptr<OperationStatus>& status) {
    return serviceCallImpl(name, arguments, status);
}

boost::signals2::connection IServiceConnector::onAny(GenericEventListener listener) {
    const std::lock_guard lock(events_->mutex);
    if (!events_->forwarding) {
        // Runs at most once with success: if it throws, the flag stays unset and the next onAny
        // tries again. The mutex is held, so an override must not call onAny itself.
        addGenericEventListenerImpl();
        events_->forwarding = true;
    }
    return events_->generic.connect(std::move(listener));
}

boost::signals2::connection IServiceConnector::onOperationCreated(
    std::function<void(const std::shared_ptr<OperationStatus>&)> listener) {
    return events_->operationCreated.connect(std::move(listener));
}

void IServiceConnector::emitOperationCreated(
    const std::shared_ptr<OperationStatus>& operation) const {
    events_->operationCreated(operation);
}

void IServiceConnector::emitGenericEvent(const std::u16string& name,
                                         const nlohmann::json& payload) const {
    events_->generic(getServiceConnectorID(), name, payload);
}

// By default there is nothing to forward. onAny discards the connections an override returns,
// which does not disconnect them.
std::vector<boost::signals2::connection> IServiceConnector::addGenericEventListenerImpl() {
    return {};
}

IProjectLifecycleService::IProjectLifecycleService(fl::filesystem::upath projectRoot)
    : projectRoot_(std::move(projectRoot)) {}

std::u16string IProjectLifecycleService::getServiceConnectorID() const {
    return fl::filesystem::to_text(projectRoot_);
}

void IProjectLifecycleService::initialize() {
    initializeImpl();
    // Reached only when initializeImpl returns, so an exception leaves the flag as it was.
    initialized_ = true;
}

} // namespace alm
