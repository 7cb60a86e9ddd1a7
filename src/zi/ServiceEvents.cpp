/*
 * Carries the signals of the artifact service to the listeners of host events. subscribe takes the
 * service out of the host object and passes it to the subclass, which connects a Dispatcher to the
 * matching signal. On each signal the Dispatcher gets itself onto the main thread, looks up the
 * service's host object and notifies it with data built from the signal's arguments.
 */
#include "zi/ServiceEvents.h"

#include "foundation/MainLoop.h"
#include "foundation/Text.h"
#include "zi/Conversions.h"
#include "zi/HostClasses.h"

#include <nlohmann/json.hpp>

namespace alm::zi {

namespace {

struct GenericServiceEventData : zcos::EventData {
    GenericServiceEventData(zcos::COSInterfacePtr source, const std::u16string& connectorId,
                            const std::u16string& name, const nlohmann::json& payload)
        : EventData(std::move(source)) {
        fields.emplace_back("ConnectorID", connectorId);
        fields.emplace_back("Name", name);
        fields.emplace_back("Payload", formatJson(payload));
    }
};

struct NotifyUserEventData : zcos::EventData {
    NotifyUserEventData(zcos::COSInterfacePtr source, const UserMessage& message)
        : EventData(std::move(source)) {
        fields.emplace_back("Type", fl::i18n::to_ustring(message.getTypeName()));
        fields.emplace_back("Identifier", fl::i18n::to_ustring(message.getIdentifier()));
        fields.emplace_back("Text", message.getText());
    }
};

/// The callback that carries one of a service's signals to the listeners of a host event.
template <class Data>
struct Dispatcher {
    void operator()(const auto&... arguments) const {
        if (utils::isMainThread()) {
            fire(arguments...);
        } else {
            // The arguments are captured by copy, because the references given by the emitter may
            // be dead when the main loop runs this.
            cmddistributor::CmdDistributor::enqueueWithFuture(
                [*this, arguments...] { fire(arguments...); });
        }
    }

    void fire(const auto&... arguments) const {
        // The lock keeps the service alive until notify returns. The event data are built only
        // after it, so their conversions to text run on the main thread too.
        const auto source = service.lock();
        if (!source)
            return;
        if (const auto object = zcos::factory::basic::BindingRegistry::find(*source))
            object->notify(event, Data(object, arguments...));
    }

    // Weak, because the service's own signal holds this callback: a shared pointer would make the
    // service keep itself alive.
    std::weak_ptr<ArtifactService> service;
    std::string event;
};

} // namespace

boost::signals2::connection ServiceEventInfoBase::subscribe(zcos::COSInterface& object) const {
    const auto service = std::dynamic_pointer_cast<ArtifactService>(object.getShared());
    // An object of another kind makes the cast null, which is refused here before anything is
    // connected.
    zcos::factory::validateSelfPointer(service.get());
    return subscribeServiceEvent(service);
}

boost::signals2::connection GenericServiceEventInfo::subscribeServiceEvent(
    const std::shared_ptr<ArtifactService>& service) const {
    return service->onAny(Dispatcher<GenericServiceEventData>{service, getName()});
}

boost::signals2::connection
NotifyUserEventInfo::subscribeServiceEvent(const std::shared_ptr<ArtifactService>& service) const {
    return service->onAnyUserNotification(Dispatcher<NotifyUserEventData>{service, getName()});
}

} // namespace alm::zi
