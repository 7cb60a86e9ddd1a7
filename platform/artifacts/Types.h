#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace alm {

/// A kind of pending work.
enum class TransactionType : std::int32_t {
    FileChange = 1,
    Analysis,
    FileResolution,
    ElementResolution,
    SharedDataUpdate,
    SearchPathUpdate,
};

/// How the last analysis of a file ended; NONE before the first.
enum class AnalysisStatusType : std::uint32_t { SUCCESS, NONE, ERROR, UNSUPPORTED, UNSAVED };

/// The enumerator's name; "?" for a value that has none.
const char* toString(AnalysisStatusType status);

/// A check of a staleness update.
enum class StalenessType : std::int32_t { All, Direct, Transitive, Query };

enum class RelationshipType : std::int32_t {
    Requires = 1,
    Contains,
    /// From an input to its task, and from a task to its output.
    Derives,
    Traces,
};

/// How a slot names the file of its target.
enum class ResolutionType : std::int32_t { Address, Symbol };

/// The names under which clients and the host know the transaction types, sorted.
inline constexpr std::array<std::pair<std::string_view, TransactionType>, 6>
    transactionTypeLiterals{{
        {"ANALYSIS", TransactionType::Analysis},
        {"ELEMENT_RESOLUTION", TransactionType::ElementResolution},
        {"FILE_CHANGE", TransactionType::FileChange},
        {"FILE_RESOLUTION", TransactionType::FileResolution},
        {"SEARCH_PATH_UPDATE", TransactionType::SearchPathUpdate},
        {"SHARED_DATA_UPDATE", TransactionType::SharedDataUpdate},
    }};

using CustomData = std::map<std::u16string, std::u16string>;
using Parameters = std::unordered_map<std::u16string, std::u16string>;

/// The classes of element. The values are stored in the database file.
enum ElementClass : std::uint8_t {
    StorageClass = 1,
    ArtifactClass,
    RelationshipClass,
    SharedPropertyClass,
    AssociationClass,
    TaskEvidenceClass,
    ArtifactBaselineEntryClass,
    TaskBaselineEntryClass,
    QueryBaselineEntryClass,
};

class Artifact;
class ArtifactStorage;
class Item;
class Relationship;
class SharedProperty;
class Slot;
class TaskEvidence;

} // namespace alm
