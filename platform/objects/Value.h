#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zcos {
class COSInterface;
using COSInterfacePtr = std::shared_ptr<COSInterface>;
} // namespace zcos

namespace Kestrova {

/// An array of texts, stored column by column. An element may be missing.
struct String {
    std::vector<std::size_t> dimensions;
    std::vector<std::optional<std::u16string>> elements;

    bool operator==(const String&) const = default;
};

} // namespace Kestrova

/// The values that cross between the host and native code.
namespace zx {

struct Value;

/// A column of values of any kind.
struct CellArray {
    std::vector<Value> cells;

    bool operator==(const CellArray&) const;
};

/// Host objects of one class, as a row or as a column. Without objects it is the empty handle.
struct ObjectArray {
    std::string className;
    std::vector<zcos::COSInterfacePtr> objects = {};
    bool isColumn = false;

    bool operator==(const ObjectArray&) const = default;
};

/// Members of one enumeration, by their underlying numbers.
struct EnumerationArray {
    std::string className;
    std::vector<std::int32_t> values;

    bool operator==(const EnumerationArray&) const = default;
};

/// A default value is absent. A text stands for a character array.
struct Value : std::variant<std::monostate, bool, std::uint64_t, std::u16string, Kestrova::String,
                            CellArray, ObjectArray, EnumerationArray> {
    using variant::variant;

    /// Null when the value is of another kind.
    template <class Kind>
    const Kind* as() const {
        return std::get_if<Kind>(this);
    }
    bool isAbsent() const { return as<std::monostate>() != nullptr; }
    std::size_t getNumberOfElements() const;
};

/// An array of that one object.
Value createScalar(zcos::COSInterfacePtr object);

} // namespace zx
