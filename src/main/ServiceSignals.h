#pragma once

#include "main/ArtifactService.h"

#include <boost/signals2/signal.hpp>

namespace alm {

/// Apart from the service's header, since the signal template is slow to compile.
struct ArtifactService::Signals {
    using Signal = boost::signals2::signal<void(SharedPtr)>;

    Signal dirtyStatusChanged;
    Signal artifactUpdateStarted;
    Signal artifactUpdateEnded;
};

} // namespace alm
