/*
 * Turns the JSON text of a document into a flat list of elements with their traces and references,
 * or throws MalformedDocument with the place of the first mistake. Document::parse has the text
 * parsed and gives the tree to a Reader, which walks down it once. Each step of the walk is a
 * Place that points to the one around it, so the path is put together only when something fails.
 * The parsed tree has to stay alive during the whole walk, as places and the set of ids refer into
 * it.
 */
#include "handlers/Document.h"

#include "foundation/Json.h"
#include "foundation/Messages.h"
#include "foundation/Text.h"

#include <nlohmann/json.hpp>

#include <unordered_set>

namespace alm::handlers {

namespace {

using nlohmann::json;

/// A value with the way that leads to it, which is spelled out only for an error.
struct Place {
    const json& value;
    // A plain pointer to a place held by a caller, so a Place must not outlive the one it was
    // reached from.
    const Place* outer = nullptr;
    /// Empty for an entry of a list.
    std::string_view key = {};
    std::size_t index = 0;

    // Gives nothing when the name is missing. A member that is present but null still counts as
    // found, and fails later when its type is checked.
    std::optional<Place> member(std::string_view name) const {
        const auto found = value.find(name);
        return found == value.end() ? std::nullopt : std::optional<Place>({*found, this, name});
    }

    // The id of the third top-level element gives "$.elements[2].id".
    std::string path() const {
        if (!outer)
            return "$";
        return outer->path() +
               (key.empty() ? '[' + std::to_string(index) + ']' : '.' + std::string(key));
    }
};

// Describes an element to be looked up by name, within files that have the extension of the given
// kind.
SlotTarget symbolTarget(const DocumentKind& kind, std::u16string symbol, std::u16string element) {
    return {ResolutionType::Symbol,
            std::move(symbol),
            std::move(element),
            {{std::u16string(kind.extension)}}};
}

// Reads one document and is then used up: read() can only be called on a temporary or moved
// Reader, because it moves the result out. The kind and the address are held by reference and have
// to outlive it.
class Reader {
public:
    Reader(const DocumentKind& kind, const std::u16string& address)
        : kind_(kind), address_(address) {}

    Document read(const Place& top) && {
        expect(top, top.value.is_object(), "an object");
        if (const auto label = top.member("label"))
            document_.label = readText(*label);
        document_.traces = readTraces(top);
        readElements(top, std::nullopt);
        return std::move(document_);
    }

private:
    // Puts an element into the list before the elements inside it, so a parent's index is lower
    // than its children's. If A contains B and C follows A, they get 0, 1 and 2, and B's parent is
    // 0. Indices stay right when the list grows and moves its entries, as pointers would not.
    void readElements(const Place& holder, std::optional<std::size_t> parent) {
        forEachEntry(holder, "elements", [&](const Place& entry) {
            document_.elements.push_back(readElement(entry, parent));
            readElements(entry, document_.elements.size() - 1);
        });
    }

    DocumentElement readElement(const Place& place, std::optional<std::size_t> parent) {
        expect(place, place.value.is_object(), "an object");
        DocumentElement element;
        // The kind's usual type, which a reference to a model or library, or a report, replaces
        // further down.
        element.type = kind_.elementType;
        element.id = readId(place);
        element.parent = parent;
        if (const auto label = place.member("label"))
            element.label = readText(*label);
        forEachEntry(place, "formerIds",
                     [&](const Place& entry) { element.formerIds.push_back(readName(entry)); });
        element.traces = readTraces(place);
        if (kind_.hasDiagram)
            readRequired(place, element);
        if (kind_.hasResults && isReport(place))
            element.type = type_names::testReportResult;
        return element;
    }

    // Ids are unique in the whole document, over all levels of nesting.
    std::u16string readId(const Place& element) {
        const auto place = require(element, "id");
        auto id = readName(place);
        // readName() has already made sure that this is a string, so get_ref cannot throw an error
        // of its own that lacks the path.
        const auto& text = place.value.get_ref<const std::string&>();
        // References to a model use this address for its diagram, so a block with the same id
        // would be confused with it.
        if (kind_.hasDiagram && id == diagramAddress)
            fail(place, "the id \"diagram\" is reserved for the diagram itself");
        // The set keeps views of the strings in the parsed tree instead of copies.
        if (!ids_.insert(text).second)
            fail(place, "the id \"" + text + "\" is already in use");
        return id;
    }

    void readRequired(const Place& place, DocumentElement& element) const {
        // Either member alone marks a library reference, so that a block with just one of them is
        // told which other is missing.
        const bool usesLibrary = place.member("library") || place.member("block");
        if (const auto model = place.member("model")) {
            if (usesLibrary)
                fail(place, "a block refers to a model or to a library, not to both");
            element.type = type_names::modelReference;
            // The reference leads to the diagram of the named model, not to one of its blocks.
            element.required =
                symbolTarget(modelDocument, readName(*model), std::u16string(diagramAddress));
        } else if (usesLibrary) {
            auto library = readName(require(place, "library"));
            element.type = type_names::libraryReference;
            element.required = symbolTarget(libraryDocument, std::move(library),
                                            readName(require(place, "block")));
        }
    }

    // A missing "report" means the same as false, but a value of another type is an error.
    bool isReport(const Place& element) const {
        const auto report = element.member("report");
        if (!report)
            return false;
        expect(*report, report->value.is_boolean(), "true or false");
        return report->value.get<bool>();
    }

    std::vector<Trace> readTraces(const Place& holder) const {
        std::vector<Trace> traces;
        forEachEntry(holder, "traces", [&](const Place& entry) {
            expect(entry, entry.value.is_object(), "an object");
            const auto element = entry.member("element");
            traces.push_back(
                {readName(require(entry, "file")), element ? readText(*element) : u""});
        });
        return traces;
    }

    /// A list that is left out counts as empty.
    void forEachEntry(const Place& holder, std::string_view key, auto&& visit) const {
        const auto list = holder.member(key);
        if (!list)
            return;
        expect(*list, list->value.is_array(), "a list");
        std::size_t index = 0;
        // The entry's place points to the local `list`, so a visitor may use it during the call
        // but must not keep it.
        for (const auto& entry : list->value)
            visit(Place{entry, &*list, {}, index++});
    }

    std::u16string readText(const Place& place) const {
        expect(place, place.value.is_string(), "a text");
        return fl::i18n::to_ustring(place.value.get_ref<const std::string&>());
    }

    std::u16string readName(const Place& place) const {
        auto name = readText(place);
        if (name.empty())
            fail(place, "the text must not be empty");
        return name;
    }

    // A missing member has no place of its own, so the error names the object that lacks it.
    Place require(const Place& holder, std::string_view key) const {
        const auto member = holder.member(key);
        if (!member)
            fail(holder, '"' + std::string(key) + "\" is missing");
        return *member;
    }

    void expect(const Place& place, bool satisfied, const char* what) const {
        if (!satisfied)
            fail(place, std::string("expected ") + what);
    }

    // The one way out for errors in the structure, and the point where the path is spelled out.
    [[noreturn]] void fail(const Place& place, std::string reason) const {
        throwMessage<handler_services::MalformedDocument>(address_, place.path(),
                                                          std::move(reason));
    }

    const DocumentKind& kind_;
    const std::u16string& address_;
    std::unordered_set<std::string_view> ids_;
    Document document_;
};

} // namespace

Document Document::parse(std::string_view text, const DocumentKind& kind,
                         const std::u16string& address) {
    try {
        // The limit on nesting also bounds the recursion of readElements(), so a deeply nested
        // text cannot exhaust the stack.
        const auto top = utils::parseJson(text, maxNesting);
        return Reader(kind, address).read({top});
    } catch (const utils::JsonSyntaxError& error) {
        // Syntax errors leave as the same exception as errors in the structure, with the parser's
        // place instead of a path, so callers have one type to handle.
        throwMessage<handler_services::MalformedDocument>(address, error.place, error.what());
    }
}

} // namespace alm::handlers
