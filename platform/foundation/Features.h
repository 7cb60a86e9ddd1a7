#pragma once

#include <atomic>
#include <string_view>

/// Process-wide switches, read at each use.
namespace alm::features {

/// Components in the bucket tree and in the shared data. Starts on.
extern std::atomic<bool> ALMComponents;
/// Referenced models count towards a unit's design in the bucket tree. Starts on.
extern std::atomic<bool> ALMMultiModelUnit;
/// Jobs report their start as progress only, not as a status message too. Starts off.
extern std::atomic<bool> ALMProgressCancel;
/// File resolution follows changes of the search path. Starts on.
extern std::atomic<bool> ALMVqddSymbolResolution;
/// The tree-view model renders the architecture in place of the bucket tree. Starts on.
extern std::atomic<bool> ALMTransformToTree2;

/// The flag of that name, or null.
std::atomic<bool>* find(std::string_view name);

} // namespace alm::features
