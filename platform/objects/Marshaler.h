#pragma once

#include "objects/Class.h"
#include "objects/Object.h"

#include <concepts>

namespace zcos::factory {

/// How the host knows a native class or enumeration. Specialise `hostType` for each.
struct HostType {
    const char* name = nullptr;
    /// Signatures name a list by the class alone, without " vector".
    bool listsUseClassName = false;
    bool listsAreColumns = false;
    /// How a caller comes by a live object, for the error that one bound to nothing gives.
    const char* howToGet = nullptr;
};

template <class T>
inline constexpr HostType hostType{};

template <class T>
concept HostClass = (hostType<T>.name != nullptr) && std::is_class_v<T>;
template <class T>
concept HostEnumeration = (hostType<T>.name != nullptr) && std::is_enum_v<T>;

/// Throws std::invalid_argument: what should be an object of that class is none.
[[noreturn]] void errorInvalidObject(const HostType& type);
/// Throws std::invalid_argument: the object carries a value that may only be read.
[[noreturn]] void errorUnchangingValue(const std::string& className);

/// Whether a value of a Type::isPath has a NUL in a path.
bool holdsPathWithNul(const zx::Value& value);
/// Throws std::invalid_argument: a path has a NUL in it.
[[noreturn]] void errorPathWithNul();

/// The first host object of a value; null when it has none.
COSInterface* firstObject(const zx::Value& value);

/// The native `T` behind a host object, or null. It lives as long as the host object holds it. A
/// `T` that is not const is asked for a change, which a value that may only be read refuses.
template <class T>
requires HostClass<std::remove_const_t<T>> T* findNative(COSInterface* object) {
    using Class = std::remove_const_t<T>;
    if (!object)
        return nullptr;
    if constexpr (std::derived_from<Class, full::StdShareable>) {
        return dynamic_cast<Class*>(object->getShared().get());
    } else if constexpr (std::is_const_v<T>) {
        return object->readValue<Class>();
    } else {
        auto* value = object->getValue<Class>();
        if (!value && object->readValue<Class>())
            errorUnchangingValue(hostType<Class>.name);
        return value;
    }
}

template <class T>
requires HostClass<std::remove_const_t<T>> T& validateSelfPointer(T* native) {
    if (!native)
        errorInvalidObject(hostType<std::remove_const_t<T>>);
    return *native;
}

/// Converts one native type: `type()` for signatures, `FromZ` for arguments, `ToZ` for results.
/// A value that cannot be converted throws std::invalid_argument.
template <class T>
struct Marshaler;

template <>
struct Marshaler<void> {
    static Type type() { return {Type::Kind::Void, "void"}; }
};

template <>
struct Marshaler<zx::Value> {
    static Type type() { return {Type::Kind::Any, "any"}; }
    static zx::Value FromZ(const zx::Value& value) { return value; }
    static zx::Value ToZ(zx::Value value) { return value; }
};

template <>
struct Marshaler<bool> {
    static Type type() { return {Type::Kind::Logical, "logical scalar"}; }
    /// Any number but 0 is true.
    static bool FromZ(const zx::Value& value);
    static zx::Value ToZ(bool flag) { return flag; }
};

template <>
struct Marshaler<std::uint64_t> {
    static Type type() { return {Type::Kind::Count, "uint64 scalar"}; }
    static std::uint64_t FromZ(const zx::Value& value);
    static zx::Value ToZ(std::uint64_t count) { return count; }
};

template <>
struct Marshaler<std::u16string> {
    static Type type() { return {Type::Kind::Text, "ZcosFactoryString scalar"}; }
    /// Takes a character array, or a string array of one text.
    static std::u16string FromZ(const zx::Value& value);
    static zx::Value ToZ(std::u16string text) { return text; }
};

template <>
struct Marshaler<std::string> {
    static Type type() { return {Type::Kind::Text, "char"}; }
    static std::string FromZ(const zx::Value& value);
    static zx::Value ToZ(const std::string& text);
};

template <>
struct Marshaler<std::vector<std::u16string>> {
    static Type type() { return {Type::Kind::Text, "ZcosFactoryString vector", {}, true}; }
    /// Takes a string array, a cell array of character arrays, or the absent value.
    static std::vector<std::u16string> FromZ(const zx::Value& value);
    /// Gives a cell array.
    static zx::Value ToZ(const std::vector<std::u16string>& texts);
};

template <>
struct Marshaler<std::vector<std::string>> {
    static Type type() { return Marshaler<std::vector<std::u16string>>::type(); }
    static std::vector<std::string> FromZ(const zx::Value& value);
};

/// The texts of a string array in element order. Throws "MissingNotSupported" for a missing one.
std::vector<std::u16string> extractFromStringVector(const Kestrova::String& array);

template <class T>
Type classType() {
    return {std::is_enum_v<T> ? Type::Kind::Enumeration : Type::Kind::Object, hostType<T>.name,
            hostType<T>.name};
}

/// A list of what `element` describes.
Type listType(Type element, bool useClassName);

/// Whatever is no member of the enumeration counts as 0.
template <HostEnumeration T>
struct Marshaler<T> {
    static Type type() { return classType<T>(); }
    static T FromZ(const zx::Value& value, std::size_t index = 0) {
        const auto* array = value.as<zx::EnumerationArray>();
        const bool isMember =
            array && array->className == hostType<T>.name && index < array->values.size();
        return static_cast<T>(isMember ? array->values[index] : 0);
    }
};

template <HostEnumeration T>
struct Marshaler<std::vector<T>> {
    static Type type() { return listType(classType<T>(), false); }
    static std::vector<T> FromZ(const zx::Value& value) {
        std::vector<T> members;
        for (std::size_t i = 0; i < value.getNumberOfElements(); ++i)
            members.push_back(Marshaler<T>::FromZ(value, i));
        return members;
    }
};

/// A value class: every host object has a copy of its own.
template <HostClass T>
struct Marshaler<T> {
    static Type type() { return classType<T>(); }
    static T FromZ(const zx::Value& value) {
        return validateSelfPointer(findNative<const T>(firstObject(value)));
    }
    static zx::Value ToZ(T native) {
        return zx::createScalar(
            basic::BindingRegistry::announceValue(hostType<T>.name, std::move(native)));
    }
};

/// A value that its owner keeps as it is. It has one host object, which reads and copies it but
/// cannot change it, and which keeps it alive.
template <HostClass T>
requires(!std::derived_from<T, full::StdShareable>) struct Marshaler<std::shared_ptr<const T>> {
    static Type type() { return classType<T>(); }
    static zx::Value ToZ(const std::shared_ptr<const T>& native) {
        return zx::createScalar(
            basic::BindingRegistry::announce(native.get(), hostType<T>.name, native, nullptr));
    }
};

/// An argument that may be the empty handle, borrowed for the call.
template <HostClass T>
struct Marshaler<const T*> {
    static Type type() { return classType<T>(); }
    static const T* FromZ(const zx::Value& value) {
        return findNative<const T>(firstObject(value));
    }
};

/// A handle class. The empty handle and the null pointer stand for each other.
template <HostClass T>
struct Marshaler<std::shared_ptr<T>> {
    static Type type() { return classType<T>(); }
    static std::shared_ptr<T> FromZ(const zx::Value& value) {
        if (value.getNumberOfElements() == 0)
            return nullptr;
        auto& native = validateSelfPointer(findNative<T>(firstObject(value)));
        return {native.shared_from_this(), &native};
    }
    static zx::Value ToZ(const std::shared_ptr<T>& native) {
        if (!native)
            return zx::ObjectArray{hostType<T>.name};
        return zx::createScalar(basic::BindingRegistry::announce(native));
    }
};

/// A list of `Element`, which is the class `T` itself or a shared pointer to it.
template <class Element, HostClass T>
struct ObjectListMarshaler {
    static Type type() { return listType(classType<T>(), hostType<T>.listsUseClassName); }

    static std::vector<Element> FromZ(const zx::Value& value) {
        std::vector<Element> natives;
        if (const auto* array = value.as<zx::ObjectArray>()) {
            for (const auto& object : array->objects)
                natives.push_back(Marshaler<Element>::FromZ(zx::createScalar(object)));
        } else if (value.getNumberOfElements() != 0) {
            errorInvalidObject(hostType<T>);
        }
        return natives;
    }

    static zx::Value ToZ(const std::vector<Element>& natives) {
        zx::ObjectArray array{hostType<T>.name, {}, hostType<T>.listsAreColumns};
        array.objects.reserve(natives.size());
        for (const auto& native : natives) {
            array.objects.push_back(
                std::get<zx::ObjectArray>(Marshaler<Element>::ToZ(native)).objects.at(0));
        }
        return array;
    }
};

template <HostClass T>
struct Marshaler<std::vector<T>> : ObjectListMarshaler<T, T> {};
template <HostClass T>
struct Marshaler<std::vector<std::shared_ptr<T>>> : ObjectListMarshaler<std::shared_ptr<T>, T> {};
template <HostClass T>
requires(!std::derived_from<T, full::StdShareable>) struct Marshaler<
    std::vector<std::shared_ptr<const T>>> : ObjectListMarshaler<std::shared_ptr<const T>, T> {
};

} // namespace zcos::factory
