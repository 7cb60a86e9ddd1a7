/*
 * Finds registered host classes, methods and properties by name and runs their records, so that a
 * test enters the native code where the host does. An unknown method or property throws
 * std::logic_error, and every call ends in invoke, which lets exceptions of the native code
 * through to the test.
 */
#pragma once

#include "objects/Class.h"
#include "objects/Object.h"
#include "zi/Module.h"

#include <gmock/gmock.h>

/// Calls host classes as a host does, but without checking the arguments against a signature.
namespace alm::test {

using Values = std::vector<zx::Value>;

inline const zcos::COSClass& hostClass(const std::string& name) {
    // The static runs the registration once, at the first lookup, so that no class is searched for
    // before it exists.
    [[maybe_unused]] static const bool loaded = (ZBInitialize_alm_artifact_service(), true);
    return zcos::COSClass::getClass(name);
}

inline const zcos::COSClass& classOf(const zx::Value& object) {
    return hostClass(std::get<zx::ObjectArray>(object).className);
}

/// The first overload with that many arguments.
inline const zcos::Method& findMethod(const zcos::COSClass& owner, const std::string& name,
                                      std::size_t argumentCount) {
    for (const auto& method : owner.methods) {
        if (method.name == name && method.arguments.size() == argumentCount)
            return method;
    }
    throw std::logic_error("No such method: " + name);
}

inline const zcos::Property& findProperty(const zx::Value& object, const std::string& name) {
    for (const auto& property : classOf(object).properties) {
        if (property.name == name)
            return property;
    }
    throw std::logic_error("No such property: " + name);
}

inline zx::Value invoke(const zcos::Method& method, const Values& arguments) {
    zcos::Call call{arguments};
    method.invoke(call);
    return call.result;
}

inline zx::Value construct(const std::string& className, const Values& arguments = {}) {
    const auto& owner = hostClass(className);
    // A constructor is registered under the class's name without its package, so
    // alm.ArtifactService has the method ArtifactService.
    return test::invoke(findMethod(owner, owner.name, arguments.size()), arguments);
}

inline zx::Value call(const zx::Value& self, const std::string& name, Values arguments = {}) {
    // The object is argument 0 and counts in the overload search: two arguments here look for a
    // record of three.
    arguments.insert(arguments.begin(), self);
    return test::invoke(findMethod(classOf(self), name, arguments.size()), arguments);
}

inline zx::Value read(const zx::Value& self, const std::string& name) {
    return test::invoke(findProperty(self, name).getter, {self});
}

inline void write(const zx::Value& self, const std::string& name, const zx::Value& value) {
    // A property without a setter makes value() throw, so writing a read-only one cannot pass
    // unnoticed.
    test::invoke(findProperty(self, name).setter.value(), {self, value});
}

/// Matches a function that throws, with this in the exception's text.
inline auto failsWith(const std::string& text) {
    return testing::ThrowsMessage<std::exception>(testing::HasSubstr(text));
}

} // namespace alm::test
