#pragma once

#include "artifacts/TypeNames.h"

namespace alm::type_names {

/// The artifact type of an embedded artifact.
inline constexpr std::string_view atomicFile = "atomic_file";
/// Both the type and the custom id of the embedded storage.
inline constexpr std::string_view embeddedStorage = "artifact_service_embedded";

/// The custom data entries in which a "unit" and a "component" property hold their model's label.
inline constexpr const char16_t* unitNameKey = u"UnitName";
inline constexpr const char16_t* componentNameKey = u"ComponentName";

} // namespace alm::type_names
