#pragma once

#include <string_view>

/// The artifact types and shared-property names that the system itself interprets. The named
/// queries, the bundled handlers and the service all read them from here.
namespace alm::type_names {

inline constexpr std::string_view modelFile = "vq_model_file";
inline constexpr std::string_view blockDiagram = "vq_block_diagram";
inline constexpr std::string_view modelReference = "vq_model_reference";
inline constexpr std::string_view libraryReference = "vq_ref";
inline constexpr std::string_view requirement = "vq_req";
inline constexpr std::string_view testCase = "vq_test_case";
inline constexpr std::string_view testCaseResult = "vq_test_case_result";
inline constexpr std::string_view testReportResult = "vq_test_report_result";

inline constexpr std::string_view unit = "unit";
inline constexpr std::string_view component = "component";

} // namespace alm::type_names
