#pragma once

#include "graph/QueryResult.h"

/// What a baseline records and a staleness check compares with it. The empty text stands for a
/// state that nobody can vouch for, and matches nothing, not even itself.
namespace alm::artifactservice::staleness {

/// Empty for an artifact that is gone, and after a failed analysis, which leaves the old checksum.
inline std::string_view currentChecksum(const Artifact& file) {
    if (!file || file.getLastAnalysisStatus() != AnalysisStatusType::SUCCESS)
        return {};
    return file.getChecksum();
}

inline std::string currentChecksum(const gdb::QueryResult& result) {
    return result.hasError() ? std::string() : std::to_string(result.getChecksum());
}

inline bool stillMatches(std::string_view recorded, std::string_view current) {
    return !recorded.empty() && recorded == current;
}

} // namespace alm::artifactservice::staleness
