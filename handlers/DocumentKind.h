#pragma once

#include "artifacts/TypeNames.h"

#include <array>

namespace alm::handlers {

/// One of the kinds of JSON document that the bundled service reads.
struct DocumentKind {
    std::u16string_view extension;
    std::string_view fileType;
    /// The type of an element that says nothing else about itself.
    std::string_view elementType;
    /// Whether its elements are blocks, which lie below a diagram and may refer to other designs.
    bool hasDiagram = false;
    /// Whether its elements are results, which a task wrote.
    bool hasResults = false;
};

inline constexpr std::string_view blockType = "vq_block";
inline constexpr std::u16string_view diagramAddress = u"diagram";

inline constexpr DocumentKind modelDocument{u"model", type_names::modelFile, blockType, true};
inline constexpr DocumentKind libraryDocument{u"library", "vq_library_file", blockType, true};

inline constexpr std::array documentKinds{
    modelDocument,
    libraryDocument,
    DocumentKind{u"reqs", "vq_req_file", type_names::requirement},
    DocumentKind{u"tests", "vq_test_file", type_names::testCase},
    DocumentKind{u"results", "vq_result_file", type_names::testCaseResult, false, true},
};

} // namespace alm::handlers
