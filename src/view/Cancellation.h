#pragma once

#include "foundation/MainLoop.h"
#include "support/Messages.h"

namespace alm::artifactservice::view {

/// Throws "TreeCanceled" once the host asks to cancel what runs, as Ctrl-C does. A long tree checks
/// it as it goes; what it has built by then is its own, and goes with the exception.
inline void throwIfTreeCanceled() {
    if (utils::MainLoop::isInterrupted())
        throwMessage<artifact_service::TreeCanceled>();
}

} // namespace alm::artifactservice::view
