#pragma once

#include "objects/Invoker.h"

namespace zcos::factory {

/// Marks a member whose first text after its object, or first value of any kind, names a file or a
/// folder, as in `method("remove", &Cache::remove, "Removes the file at path.", takesPath)`. The
/// host refuses such a path with a NUL in it, and so does the member, before it converts anything.
inline constexpr struct TakesPath {
} takesPath;

/// The host class of the native class `T`. Its initializeClass lists the members, one line each:
///
///     constructor(&Cache::get, "The one cache of the process.", Hidden);
///     method("size", &Cache::size, "The number of entries.");
///     property("Name", &Cache::getName, &Cache::setName, "The name, which may be empty.");
///
/// A target is a member of `T` or an adapter: a function or lambda that takes the object first.
/// Signature and conversions follow from the target's type, through Marshaler. The description is
/// the member's help: one line on what it does and what it takes.
template <HostClass T>
class ClassInfo : public COSClass {
protected:
    /// A factory that returns null makes a host object that is bound to nothing. One that returns
    /// an object that the host holds already gives that object's host object.
    void constructor(auto factory, const char* description, std::uint32_t attributes = 0) {
        auto record =
            impl::createStaticMethod(name, attributes, description, impl::toFunction(factory));
        record.invoke = [invoke = std::move(record.invoke)](Call& call) {
            invoke(call);
            if (!firstObject(call.result))
                call.result = zx::createScalar(std::make_shared<COSInterface>(hostType<T>.name));
        };
        methods.push_back(std::move(record));
    }

    void constructor(auto factory, const char* description, TakesPath) {
        constructor(factory, description);
        markPath(methods.back());
    }

    void staticMethod(const char* member, auto target, const char* description) {
        methods.push_back(
            impl::createStaticMethod(member, Static, description, impl::toFunction(target)));
    }

    void staticMethod(const char* member, auto target, const char* description, TakesPath) {
        staticMethod(member, target, description);
        markPath(methods.back());
    }

    void method(const char* member, auto target, const char* description,
                std::uint32_t attributes = 0) {
        if (!std::is_member_pointer_v<decltype(target)>)
            attributes |= ExplicitSelf;
        methods.push_back(instanceMethod(member, attributes, description, target));
    }

    void method(const char* member, auto target, const char* description, TakesPath) {
        method(member, target, description);
        markPath(methods.back());
    }

    void property(const char* member, auto getter, const char* description) {
        properties.push_back({member, ReadOnly, description,
                              instanceMethod(member, 0, description, getter), std::nullopt});
    }

    /// Unlike a method, a setter checks its object before it converts the value.
    void property(const char* member, auto getter, auto setter, const char* description,
                  std::uint32_t attributes = 0) {
        auto record = instanceMethod(member, 0, description, setter);
        record.invoke = [invoke = std::move(record.invoke)](Call& call) {
            if (!call.arguments.empty())
                validateSelfPointer(findNative<T>(firstObject(call.arguments[0])));
            invoke(call);
        };
        properties.push_back({member, attributes, description,
                              instanceMethod(member, 0, description, getter), std::move(record)});
    }

    void property(const char* member, auto getter, auto setter, const char* description,
                  TakesPath) {
        property(member, getter, setter, description);
        markPath(*properties.back().setter);
    }

    /// A setter that, like a method, converts the value before it checks its object.
    void propertyConvertingFirst(const char* member, auto getter, auto setter,
                                 const char* description) {
        properties.push_back({member, 0, description,
                              instanceMethod(member, 0, description, getter),
                              instanceMethod(member, 0, description, setter)});
    }

    template <std::derived_from<COSEventInfo> Info>
    void event(const char* member, const char* text) {
        events.push_back(std::make_unique<Info>(member, text));
    }

private:
    static void markPath(Method& record) {
        const auto path = std::ranges::find_if(record.arguments, [](const Type& type) {
            return type.kind == Type::Kind::Text || type.kind == Type::Kind::Any;
        });
        if (path == record.arguments.end())
            throw std::logic_error(record.name + " takes no path.");
        path->isPath = true;
        const auto position = static_cast<std::size_t>(path - record.arguments.begin());
        record.invoke = [invoke = std::move(record.invoke), position](Call& call) {
            if (position < call.arguments.size() && holdsPathWithNul(call.arguments[position]))
                errorPathWithNul();
            invoke(call);
        };
    }

    static Method instanceMethod(const char* member, std::uint32_t attributes,
                                 const char* description, auto target) {
        return impl::createInstanceMethod<T>(member, attributes, description,
                                             impl::toFunction(target));
    }
};

/// A value class that the host can compare and copy. A subclass calls this initializeClass first.
template <HostClass T>
class CopyableDataTypeClassInfo : public ClassInfo<T> {
protected:
    void initializeClass() override {
        for (const char* member : {"eq", "isequal", "isequaln"})
            this->method(member, &adaptedEquals, "Whether the other holds the same values.");
        this->property("selfCopyingProperty", &getSelfProperty, &setSelfProperty,
                       "Through it the host copies a value: set it to that of another.", Copying);
    }

private:
    static bool adaptedEquals(const T& self, const T* other) { return other && self == *other; }

    static std::uint64_t getSelfProperty(const T& self) {
        return reinterpret_cast<std::uintptr_t>(&self);
    }
    /// The number comes from the host, so it is only ever looked up, never followed.
    static void setSelfProperty(T& self, std::uint64_t source) {
        const auto object = basic::BindingRegistry::find(reinterpret_cast<const void*>(source));
        self = validateSelfPointer(findNative<const T>(object.get()));
    }
};

} // namespace zcos::factory
