/*
 * Converts Python arguments to host values by declared type, and host values back to Python
 * objects. toValue lets toValueOfKind pick a converter for the type's kind; lists are first turned
 * into tuples and then converted item by item. A converter returns nullopt when the object does
 * not fit, which rejects the whole argument, while errors raised by Python code travel as
 * exceptions. In the other direction, toPython tests which type the value holds and recurses into
 * cells.
 */
#include "host/Values.h"

#include "foundation/Text.h"
#include "objects/Marshaler.h"
#include "objects/Object.h"

#include <cstring>

namespace alm::host {

namespace {

using Kind = zcos::Type::Kind;
using MaybeValue = std::optional<zx::Value>;

// toText copies encoded bytes straight into char16_t units and fromText hands the units back as
// bytes, so the machine's byte order has to be that of the codec.
static_assert(std::endian::native == std::endian::little, "texts cross as UTF-16-LE");

bool isSequence(py::handle object) {
    return py::isinstance<py::list>(object) || py::isinstance<py::tuple>(object);
}

/// A copy, because converting an item may run Python code that changes a list.
py::tuple itemsOf(py::handle sequence) {
    // Converting to py::tuple copies a list; a tuple is only referenced again, which is enough
    // because it cannot change.
    return py::reinterpret_borrow<py::object>(sequence);
}

// Takes over the new reference that a C API call returns. Null means that the call has set a
// Python error, which is thrown on as a C++ exception.
py::object checked(PyObject* result) {
    if (!result)
        throw py::error_already_set();
    return py::reinterpret_steal<py::object>(result);
}

std::optional<std::u16string> toText(py::handle object) {
    auto text = py::reinterpret_borrow<py::object>(object);
    // The lookup is on the type, as in os.fspath, so an instance attribute of that name does not
    // count. The result may be bytes, which the next check refuses.
    if (!py::isinstance<py::str>(text) && py::hasattr(py::type::of(text), "__fspath__"))
        text = checked(PyOS_FSPath(text.ptr()));
    if (!py::isinstance<py::str>(text))
        return std::nullopt;

    // surrogatepass keeps lone surrogates, which Python uses for undecodable bytes in file names.
    // The codec with an explicit byte order writes no byte order mark.
    const py::bytes encoded =
        checked(PyUnicode_AsEncodedString(text.ptr(), "utf-16-le", "surrogatepass"));
    const std::string_view bytes = encoded;
    // Two bytes make one unit: a character outside the basic plane gives 4 bytes and so 2 units.
    std::u16string units(bytes.size() / 2, u'\0');
    std::memcpy(units.data(), bytes.data(), bytes.size());
    return units;
}

py::object fromText(const std::u16string& text) {
    // With -1 the order is fixed. With 0 the decoder would take a leading U+FEFF for a byte order
    // mark and drop it.
    int littleEndian = -1;
    return checked(PyUnicode_DecodeUTF16(reinterpret_cast<const char*>(text.data()),
                                         static_cast<Py_ssize_t>(text.size() * 2), "surrogatepass",
                                         &littleEndian));
}

// Negative numbers and those above 64 bits fail to load and give nullopt, not an exception.
// Python's bool is a subclass of int, so True passes as 1.
MaybeValue toCount(py::handle object) {
    py::detail::make_caster<std::uint64_t> count;
    if (!py::isinstance<py::int_>(object) || !count.load(object, false))
        return std::nullopt;
    return static_cast<std::uint64_t>(count);
}

// The class name must match exactly. An item without a handle, None included, rejects the whole
// array; no items give an empty array that still carries the class name.
MaybeValue toObjects(const py::tuple& items, const std::string& className) {
    zx::ObjectArray array{className};
    for (const auto item : items) {
        const auto handle = py::getattr(item, "_handle", py::none());
        if (!py::isinstance<zcos::COSInterface>(handle))
            return std::nullopt;
        array.objects.push_back(handle.cast<zcos::COSInterfacePtr>());
        if (array.objects.back()->getClassName() != className)
            return std::nullopt;
    }
    return array;
}

MaybeValue toMembers(const py::tuple& items, const std::string& className) {
    zx::EnumerationArray array{className, {}};
    for (const auto item : items) {
        // A plain integer is refused, because its type has no such name.
        if (!py::getattr(py::type::of(item), "_class_name", py::none()).equal(py::str(className)))
            return std::nullopt;
        array.values.push_back(item.attr("value").cast<std::int32_t>());
    }
    return array;
}

// Stops at the first item that does not convert. An empty value is not a failure, so None can be a
// cell when the converter is toScalar.
MaybeValue toCells(const py::tuple& items, MaybeValue (*convert)(py::handle)) {
    zx::CellArray array;
    for (const auto item : items) {
        auto cell = convert(item);
        if (!cell)
            return std::nullopt;
        array.cells.push_back(std::move(*cell));
    }
    return array;
}

MaybeValue toTextValue(py::handle object) {
    return toText(object);
}

// None becomes an empty value inside the optional, which differs from nullopt. An integer that is
// out of range fails here and is not tried as a text.
MaybeValue toScalar(py::handle object) {
    if (object.is_none())
        return zx::Value();
    return py::isinstance<py::int_>(object) ? toCount(object) : toTextValue(object);
}

MaybeValue toScalarOrCells(py::handle object) {
    return isSequence(object) ? toCells(itemsOf(object), toScalar) : toScalar(object);
}

/// Rows that are texts, or equally long sequences of texts. None is a missing text.
MaybeValue toStringArray(const py::tuple& rows) {
    // The first row sets the width, and a lone text counts as one column. No rows at all give a 0
    // by 1 array.
    const std::size_t columns = !rows.empty() && isSequence(rows[0]) ? py::len(rows[0]) : 1;
    Kestrova::String array{{rows.size(), columns}, {}};
    array.elements.resize(rows.size() * columns);

    for (std::size_t row = 0; row < rows.size(); ++row) {
        const auto items = isSequence(rows[row]) ? itemsOf(rows[row]) : py::make_tuple(rows[row]);
        if (items.size() != columns)
            return std::nullopt;
        for (std::size_t column = 0; column < columns; ++column) {
            // Elements are stored column by column: the rows (a, b) and (c, d) become a, c, b, d,
            // with b at 1 * 2 + 0 = 2.
            auto& element = array.elements[column * rows.size() + row];
            element = toText(items[column]);
            // toText gives nullopt for None and for a wrong type alike, so only None may stay a
            // missing element.
            if (!element && !items[column].is_none())
                return std::nullopt;
        }
    }
    return array;
}

MaybeValue toAny(py::handle object) {
    if (!isSequence(object))
        return toScalar(object);

    // A flat tuple is one record. As a column, a lone (path, element) pair would name two files.
    const auto items = itemsOf(object);
    const bool isRecord =
        py::isinstance<py::tuple>(object) && !items.empty() && !isSequence(items[0]);
    // Rows that are no regular array of texts fall back to cells: ["a", None] gives a 2 by 1 text
    // array, but ["a", 1] two cells. Cells nest one level deep, since toScalarOrCells converts
    // inner items with toScalar.
    auto array = isRecord ? std::nullopt : toStringArray(items);
    return array ? array : toCells(items, toScalarOrCells);
}

/// A column gives a list of texts, and a wider array a list of tuples.
py::object fromStringArray(const Kestrova::String& array) {
    const auto rows = array.dimensions.at(0);
    py::list result;
    for (std::size_t row = 0; row < rows; ++row) {
        py::list items;
        // Steps through one row of the column-wise storage: with 2 rows, row 0 takes the elements
        // 0, 2, 4 and row 1 takes 1, 3, 5.
        for (auto index = row; index < array.elements.size(); index += rows)
            items.append(array.elements[index] ? fromText(*array.elements[index]) : py::none());
        result.append(items.size() == 1 ? py::object(items[0]) : py::tuple(items));
    }
    return result;
}

MaybeValue toValueOfKind(py::handle object, const zcos::Type& type) {
    // None is no sequence, so a list type refuses it even for objects.
    if (type.isList && !isSequence(object))
        return std::nullopt;
    // Wrapping a single object in a tuple lets enumerations and objects share one path with their
    // lists.
    const auto items = [&] { return type.isList ? itemsOf(object) : py::make_tuple(object); };

    switch (type.kind) {
    case Kind::Logical:
        // Only a real bool passes; 0 and 1 are refused.
        return py::isinstance<py::bool_>(object) ? MaybeValue(object.cast<bool>()) : std::nullopt;
    case Kind::Count:
        return toCount(object);
    case Kind::Text:
        return type.isList ? toCells(items(), toTextValue) : toTextValue(object);
    case Kind::Enumeration:
        return toMembers(items(), type.className);
    case Kind::Object:
        // For a single object, None means no object and becomes an empty array of the class.
        return toObjects(object.is_none() ? py::tuple() : items(), type.className);
    case Kind::Any:
        return toAny(object);
    case Kind::Void:
        break;
    }
    return std::nullopt;
}

} // namespace

std::optional<zx::Value> toValue(py::handle object, const zcos::Type& type) {
    auto value = toValueOfKind(object, type);
    // Runs only after a successful conversion, so an object of the wrong kind gives nullopt and
    // not the ValueError.
    if (value && type.isPath && zcos::factory::holdsPathWithNul(*value))
        raisePathWithNul();
    return value;
}

void raisePathWithNul() {
    // The error has to be set first, because error_already_set picks up the pending one.
    PyErr_SetString(PyExc_ValueError, "embedded null byte");
    throw py::error_already_set();
}

// A cell array gives a list whatever asList says, and objects inside a cell come out singly. A
// value that matches none of the types gives None, or an empty list if asList is set.
py::object toPython(const zx::Value& value, bool asList) {
    if (const auto* flag = value.as<bool>())
        return py::bool_(*flag);
    if (const auto* count = value.as<std::uint64_t>())
        return py::int_(*count);
    if (const auto* text = value.as<std::u16string>())
        return fromText(*text);
    if (const auto* array = value.as<Kestrova::String>())
        return fromStringArray(*array);

    py::list list;
    if (const auto* array = value.as<zx::CellArray>()) {
        for (const auto& cell : array->cells)
            list.append(toPython(cell));
        return list;
    }
    if (const auto* array = value.as<zx::ObjectArray>()) {
        for (const auto& object : array->objects)
            list.append(py::cast(object));
    }
    if (asList)
        return list;
    return list.empty() ? py::none() : py::object(list[0]);
}

py::object toPythonText(std::string_view utf8) {
    return fromText(fl::i18n::to_ustring(utf8));
}

} // namespace alm::host
