/*
 * Draws a place and a kind of damage from the seeded generator and applies it to bytes or to
 * parsed JSON. mutateJsonText() sends three texts in four through mutateValues() and the fourth
 * through mutateBytes(). All draws share one generator, so a result depends on every draw before
 * it.
 */
#include "Mutator.h"

#include <nlohmann/json.hpp>

namespace alm::test {

namespace {

using nlohmann::json;

const json& awkwardValues() {
    static const json values = [] {
        json list = json::parse(R"([
            null, true, 0, -1, 1e308, 18446744073709551615, [], {}, [[]], [null], [""], {"id": 1},
            "", " ", ".", "..", "/", "//", "*", "::", "../outside", "/etc/passwd", ".alm", "a/./b/",
            "a\u0000b", "\ud83d\ude97", "{0}", "%s%n", "diagram", "alm-project.json",
            "00000000-0000-0000-0000-000000000000"])");
        list.push_back(std::string(5000, 'x'));
        // Nested 300 deep, which is beyond the 256 levels that documents may have.
        list.push_back(json::parse(std::string(300, '[') + std::string(300, ']')));
        return list;
    }();
    return values;
}

// The value itself comes first, so the whole document can be drawn too. The pointers hold only
// until the document changes.
void listValues(json& value, std::vector<json*>& values) {
    values.push_back(&value);
    if (value.is_structured()) {
        for (json& child : value)
            listValues(child, values);
    }
}

} // namespace

std::string Mutator::mutateBytes(std::string bytes) {
    // The bytes must not be empty, as below() divides by their number.
    const std::size_t start = below(bytes.size());
    // From 1 to 4096 bytes, but not past the end: at 90 of 100 bytes, a drawn 16 becomes 10.
    const std::size_t length = std::min(std::size_t(1) << below(13), bytes.size() - start);
    switch (below(6)) {
    case 0:
        return bytes.erase(start);
    case 1:
        return bytes.erase(start, length);
    case 2:
        return bytes.insert(start, bytes.substr(start, length));
    case 3:
        return bytes.replace(start, length, length, static_cast<char>(below(2) ? 0 : random_()));
    default:
        bytes[start] = static_cast<char>(bytes[start] ^ (1 << below(8)));
        return bytes;
    }
}

json Mutator::mutateValues(json document) {
    std::vector<json*> values;
    listValues(document, values);
    json& target = *values[below(values.size())];
    // A filled list or object loses a child in half of the cases, becomes awkward in a third and a
    // copy in a sixth.
    if (target.is_structured() && !target.empty() && below(2))
        target.erase(std::next(target.begin(), static_cast<long>(below(target.size()))));
    else if (below(3))
        target = awkwardValues()[below(awkwardValues().size())];
    else
        target = *values[below(values.size())];
    return document;
}

std::string Mutator::mutateJsonText(const std::string& text) {
    return below(4) ? mutateValues(json::parse(text)).dump() : mutateBytes(text);
}

} // namespace alm::test
