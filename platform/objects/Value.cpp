/*
 * Counts the elements of a host value and wraps a single host object as an array.
 */
#include "objects/Value.h"

#include "objects/Object.h"

namespace zx {

// Defaulted here because comparing the cells needs Value to be complete.
bool CellArray::operator==(const CellArray&) const = default;

std::size_t Value::getNumberOfElements() const {
    if (const auto* text = as<std::u16string>())
        return text->size();
    if (const auto* array = as<Kestrova::String>())
        return array->elements.size();
    if (const auto* array = as<CellArray>())
        return array->cells.size();
    if (const auto* array = as<ObjectArray>())
        return array->objects.size();
    if (const auto* array = as<EnumerationArray>())
        return array->values.size();
    // What is left is a flag or a count, one element each.
    return isAbsent() ? 0 : 1;
}

Value createScalar(zcos::COSInterfacePtr object) {
    // Copied before the object is moved away. The object must not be null.
    auto className = object->getClassName();
    return ObjectArray{std::move(className), {std::move(object)}};
}

} // namespace zx
