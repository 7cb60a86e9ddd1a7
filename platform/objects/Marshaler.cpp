#include "objects/Marshaler.h"

#include "foundation/Messages.h"
#include "foundation/Text.h"

#include <algorithm>

namespace zcos::factory {

namespace {

[[noreturn]] void errorMustBe(const std::string& what) {
    throw std::invalid_argument("The value must be " + what + ".");
}

[[noreturn]] void errorMustBeString(std::size_t cell) {
    throw std::invalid_argument("Cell " + std::to_string(cell) + " must be a text.");
}

} // namespace

void errorInvalidObject(const HostType& type) {
    std::string text = "Invalid object: a live " + std::string(type.name) + " is needed here.";
    if (type.howToGet)
        text += std::string(" ") + type.howToGet;
    throw std::invalid_argument(text);
}

void errorUnchangingValue(const std::string& className) {
    throw std::invalid_argument("This " + className +
                                " cannot be changed: its owner keeps it as it was given. Change a "
                                "copy of it, and hand that over in its place.");
}

bool holdsPathWithNul(const zx::Value& value) {
    const auto hasNul = [](const std::u16string& text) { return text.find(u'\0') != text.npos; };
    if (const auto* text = value.as<std::u16string>())
        return hasNul(*text);
    if (const auto* cells = value.as<zx::CellArray>()) {
        return std::ranges::any_of(cells->cells, [&](const zx::Value& cell) {
            const auto* text = cell.as<std::u16string>();
            return text && hasNul(*text);
        });
    }
    // Column by column, so the first column comes first.
    const auto* array = value.as<Kestrova::String>();
    const auto rows = array && !array->dimensions.empty() ? array->dimensions[0] : 0;
    return array && std::any_of(array->elements.begin(),
                                array->elements.begin() + std::min(rows, array->elements.size()),
                                [&](const auto& text) { return text && hasNul(*text); });
}

void errorPathWithNul() {
    throw std::invalid_argument("A path has a NUL character in it, where the system would end it. "
                                "Give the path without it.");
}

COSInterface* firstObject(const zx::Value& value) {
    const auto* array = value.as<zx::ObjectArray>();
    return array && !array->objects.empty() ? array->objects.front().get() : nullptr;
}

Type listType(Type element, bool useClassName) {
    if (!useClassName)
        element.name += " vector";
    element.isList = true;
    return element;
}

bool Marshaler<bool>::FromZ(const zx::Value& value) {
    if (const auto* flag = value.as<bool>())
        return *flag;
    if (const auto* number = value.as<std::uint64_t>())
        return *number != 0;
    errorMustBe("true or false");
}

std::uint64_t Marshaler<std::uint64_t>::FromZ(const zx::Value& value) {
    if (const auto* number = value.as<std::uint64_t>())
        return *number;
    errorMustBe("a number");
}

std::u16string Marshaler<std::u16string>::FromZ(const zx::Value& value) {
    if (const auto* text = value.as<std::u16string>())
        return *text;
    if (const auto* array = value.as<Kestrova::String>(); array && array->elements.size() == 1)
        return extractFromStringVector(*array).front();
    errorMustBe("a text");
}

std::string Marshaler<std::string>::FromZ(const zx::Value& value) {
    return fl::i18n::to_string(Marshaler<std::u16string>::FromZ(value));
}

zx::Value Marshaler<std::string>::ToZ(const std::string& text) {
    return fl::i18n::to_ustring(text);
}

std::vector<std::u16string> extractFromStringVector(const Kestrova::String& array) {
    std::vector<std::u16string> texts;
    texts.reserve(array.elements.size());
    for (const auto& element : array.elements) {
        if (!element)
            alm::throwMessage<alm::host_string::MissingNotSupported>();
        texts.push_back(*element);
    }
    return texts;
}

std::vector<std::u16string> Marshaler<std::vector<std::u16string>>::FromZ(const zx::Value& value) {
    if (value.isAbsent())
        return {};
    if (const auto* array = value.as<Kestrova::String>())
        return extractFromStringVector(*array);
    const auto* array = value.as<zx::CellArray>();
    if (!array)
        errorMustBe("a cell array or a string array");

    std::vector<std::u16string> texts;
    for (const auto& cell : array->cells) {
        const auto* text = cell.as<std::u16string>();
        if (!text)
            errorMustBeString(texts.size());
        texts.push_back(*text);
    }
    return texts;
}

zx::Value Marshaler<std::vector<std::u16string>>::ToZ(const std::vector<std::u16string>& texts) {
    return zx::CellArray{{texts.begin(), texts.end()}};
}

std::vector<std::string> Marshaler<std::vector<std::string>>::FromZ(const zx::Value& value) {
    std::vector<std::string> texts;
    for (const auto& text : Marshaler<std::vector<std::u16string>>::FromZ(value))
        texts.push_back(fl::i18n::to_string(text));
    return texts;
}

} // namespace zcos::factory
