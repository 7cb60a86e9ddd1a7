/*
 * Gives analysis statuses their printable names.
 */
#include "artifacts/Types.h"

namespace alm {

const char* toString(AnalysisStatusType status) {
    // Indexed by enumerator value, so the order must match AnalysisStatusType: 2 gives ERROR.
    static constexpr std::array names{"SUCCESS", "NONE", "ERROR", "UNSUPPORTED", "UNSAVED"};
    const auto index = static_cast<std::size_t>(status);
    return index < names.size() ? names[index] : "?";
}

} // namespace alm
