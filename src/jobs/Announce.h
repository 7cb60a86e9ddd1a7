#pragma once

#include "foundation/Features.h"
#include "services/UserMessage.h"

namespace alm::artifactservice {

/// Tells the user what starts now, through a job or an operation status. Listeners may call back
/// into the service, so no transaction should be open.
void announce(auto& reporter, resource_core::BaseMsgID step) {
    if (!features::ALMProgressCancel)
        reporter.notifyUser(UserMessage::status("alm::ArtifactService", step));
    reporter.updateMessage(std::move(step));
}

} // namespace alm::artifactservice
