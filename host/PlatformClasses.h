#pragma once

namespace alm::host {

/// Registers the host classes of the types that the service's members take and give, but that its
/// library does not define.
void registerPlatformClasses();

} // namespace alm::host
