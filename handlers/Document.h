#pragma once

#include "artifacts/Relationship.h"
#include "handlers/DocumentKind.h"

#include <optional>

namespace alm::handlers {

struct Trace {
    /// As the document spells it.
    std::u16string file;
    /// Empty for the file itself.
    std::u16string element;
};

struct DocumentElement {
    std::string_view type;
    std::u16string id;
    std::u16string label;
    /// The position of the enclosing element, which is always an earlier one; none at the top.
    std::optional<std::size_t> parent;
    std::vector<std::u16string> formerIds;
    std::vector<Trace> traces;
    /// The diagram or the library block that a block refers to.
    std::optional<SlotTarget> required;
};

/// What a document says, checked and with its elements in one list.
struct Document {
    /// Deep enough for elements within elements at more than a hundred levels.
    static constexpr std::size_t maxNesting = 256;
    static constexpr std::size_t maxSize = 32 << 20;

    /// Throws handler_services::MalformedDocument, which names the file by `address`.
    static Document parse(std::string_view text, const DocumentKind& kind,
                          const std::u16string& address);

    std::optional<std::u16string> label;
    std::vector<Trace> traces;
    std::vector<DocumentElement> elements;
};

} // namespace alm::handlers
