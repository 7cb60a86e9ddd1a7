#pragma once

#include "objects/Class.h"

namespace alm {
class ArtifactService;
}

namespace alm::zi {

/// An event of alm.ArtifactService.
///
/// Listeners always run on the main thread: at once when the service emits there, otherwise at the
/// main loop's next turn, for which the emitter does not wait. A subscription never keeps the
/// service alive. An event is dropped when there is no main loop to post it to, or when by its
/// turn the service or its host object is gone.
class ServiceEventInfoBase : public zcos::COSEventInfo {
public:
    using COSEventInfo::COSEventInfo;

    /// Throws when the host object carries no service.
    boost::signals2::connection subscribe(zcos::COSInterface& object) const final;

protected:
    virtual boost::signals2::connection
    subscribeServiceEvent(const std::shared_ptr<ArtifactService>& service) const = 0;
};

/// Its data are "Source", "ConnectorID", "Name" and "Payload", which is JSON text.
class GenericServiceEventInfo : public ServiceEventInfoBase {
public:
    using ServiceEventInfoBase::ServiceEventInfoBase;

protected:
    boost::signals2::connection
    subscribeServiceEvent(const std::shared_ptr<ArtifactService>& service) const override;
};

/// Its data are "Source", "Type", "Identifier" and "Text".
class NotifyUserEventInfo : public ServiceEventInfoBase {
public:
    using ServiceEventInfoBase::ServiceEventInfoBase;

protected:
    boost::signals2::connection
    subscribeServiceEvent(const std::shared_ptr<ArtifactService>& service) const override;
};

} // namespace alm::zi
