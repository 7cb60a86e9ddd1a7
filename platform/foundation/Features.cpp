/*
 * Defines the process-wide switches with their start values and finds one by name, handing out the
 * atomic itself so that a caller can set it as well as read it.
 */
#include "foundation/Features.h"

#include <utility>

namespace alm::features {

std::atomic<bool> ALMComponents = true;
std::atomic<bool> ALMMultiModelUnit = true;
std::atomic<bool> ALMProgressCancel = false;
std::atomic<bool> ALMVqddSymbolResolution = true;
std::atomic<bool> ALMTransformToTree2 = true;

std::atomic<bool>* find(std::string_view name) {
    static constexpr std::pair<std::string_view, std::atomic<bool>*> flags[] = {
        {"ALMComponents", &ALMComponents},
        {"ALMMultiModelUnit", &ALMMultiModelUnit},
        {"ALMProgressCancel", &ALMProgressCancel},
        {"ALMVqddSymbolResolution", &ALMVqddSymbolResolution},
        {"ALMTransformToTree2", &ALMTransformToTree2},
    };
    // The match is exact and case-sensitive: "almcomponents" finds nothing.
    for (const auto& [flagName, flag] : flags) {
        if (flagName == name)
            return flag;
    }
    return nullptr;
}

} // namespace alm::features
