// The process-wide flags that decide how a service starts.

#include "main/ArtifactService.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/lexical_cast.hpp>

namespace alm {

namespace {

// Names here must be in lower case, since findFlag lowers the key before it compares; a capital
// letter would make an entry unreachable.
constexpr std::pair<std::string_view, std::atomic<bool>*> flags[] = {
    {"reconcileoninit", &ArtifactService::GblStartupCfg_ReconcileOnInit},
    {"trackfiles", &ArtifactService::GblStartupCfg_TrackFiles},
    {"memorygraphonly", &ArtifactService::GblStartupCfg_MemoryGraphOnly},
};

std::atomic<bool>* findFlag(const std::string& key) {
    // Lookup ignores case: "TrackFiles" becomes "trackfiles" and finds the second entry.
    const auto lowerCaseKey = boost::algorithm::to_lower_copy(key);
    for (const auto& [name, flag] : flags) {
        if (name == lowerCaseKey)
            return flag;
    }
    return nullptr;
}

} // namespace

std::atomic<bool> ArtifactService::GblStartupCfg_ReconcileOnInit = true;
std::atomic<bool> ArtifactService::GblStartupCfg_TrackFiles = true;
std::atomic<bool> ArtifactService::GblStartupCfg_MemoryGraphOnly = false;

void ArtifactService::setStartupConfig(const std::string& key, const std::string& value) {
    // An unknown key is ignored and its value never parsed. For a known key the cast accepts "1"
    // or "0" but throws bad_lexical_cast on "true", which leaves the flag as it was.
    if (auto* flag = findFlag(key))
        *flag = boost::lexical_cast<bool>(value);
}

std::string ArtifactService::getStartupConfig(const std::string& key) {
    const auto* flag = findFlag(key);
    // An unknown key gives an empty string, which differs from the "0" of a flag that is off.
    if (!flag)
        return {};
    return *flag ? "1" : "0";
}

void ArtifactService::setDefaultStartupConfig() {
    GblStartupCfg_ReconcileOnInit = true;
    GblStartupCfg_TrackFiles = true;
}

} // namespace alm
