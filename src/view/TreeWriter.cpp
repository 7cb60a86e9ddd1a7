/*
 * Appends one JSON object per node to a single string. The keys are written in byte order, in
 * which the underscore of "_Id" follows the capital letters, so nothing has to be sorted. Plain
 * text is copied between quotes, and only the rest goes through nlohmann-json.
 */
#include "view/TreeWriter.h"

#include <nlohmann/json.hpp>

namespace alm::artifactservice::view {

namespace {

/// Whether the text stands in JSON as it is. No early exit, so that the loop can be vectorised.
bool isPlain(std::string_view text) {
    unsigned char special = 0;
    for (const unsigned char c : text)
        special |= (c < 0x20) | (c >= 0x80) | (c == '"') | (c == '\\');
    return !special;
}

} // namespace

template <class Link>
void TreeWriter::appendObject(const NodeFields& node, const Link& id, const Link& parent) {
    text_ += ",{";
    if (node.analysisStatus)
        appendMember(R"("AnalysisStatus":)", *node.analysisStatus);
    if (node.errorInfo)
        appendMember(R"("ErrorInfo":)", *node.errorInfo);
    if (node.rendered)
        appendMember(R"("Id":)", node.id);
    if (node.isFile)
        text_ += *node.isFile ? R"("IsFile":true,)" : R"("IsFile":false,)";
    if (node.rendered)
        appendMember(R"("Label":)", node.label);
    // A default link stands for no parent, so a numbered node that has children needs an id other
    // than 0.
    if (parent == Link{})
        text_ += R"("Parent":null,)";
    else
        appendMember(R"("Parent":)", parent);
    if (node.rendered)
        appendMember(R"("Type":)", node.type);
    appendMember(R"("_Id":)", id);
    // "_Id" is written for every node and leaves a comma at the end, which the brace replaces.
    text_.back() = '}';
}

void TreeWriter::appendMember(std::string_view key, const auto& value) {
    text_ += key;
    appendValue(value);
    text_ += ',';
}

void TreeWriter::appendValue(std::string_view text) {
    if (isPlain(text)) {
        text_ += '"';
        text_ += text;
        text_ += '"';
    } else {
        // Malformed bytes become U+FFFD; the default error handler would throw.
        text_ +=
            nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
}

void TreeWriter::appendValue(const Uuid& uuid) {
    appendValue(uuidToString(uuid));
}

void TreeWriter::appendValue(std::size_t number) {
    text_ += std::to_string(number);
}

void TreeWriter::append(const NodeFields& node, const Uuid& id, const Uuid& parent) {
    appendObject(node, id, parent);
}

void TreeWriter::append(const NodeFields& node, std::size_t id, std::size_t parent) {
    appendObject(node, id, parent);
}

void TreeWriter::append(const TreeWriter& other) {
    // The other text brings its own leading comma, so either writer may be empty.
    text_ += other.text_;
}

std::string TreeWriter::finish() && {
    // The first comma becomes the bracket: ",{A},{B}" ends as "[{A},{B}]". Without a node, at()
    // throws std::out_of_range.
    text_.at(0) = '[';
    text_ += ']';
    return std::move(text_);
}

} // namespace alm::artifactservice::view
