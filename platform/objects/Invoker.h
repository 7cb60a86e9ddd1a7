#pragma once

#include "objects/Marshaler.h"

#include <stdexcept>
#include <tuple>

namespace zcos::factory::impl {

template <class T>
using MarshalerOf = Marshaler<std::remove_cvref_t<T>>;

/// Any target as a function; that of a member takes the object first.
template <class Target>
auto toFunction(Target target) {
    return std::function(std::move(target));
}
template <class Result, class Class, class... Parameters>
auto toFunction(Result (Class::*target)(Parameters...)) {
    return std::function<Result(Class&, Parameters...)>(target);
}
template <class Result, class Class, class... Parameters>
auto toFunction(Result (Class::*target)(Parameters...) const) {
    return std::function<Result(const Class&, Parameters...)>(target);
}
template <class Field, class Class>
auto toFunction(Field Class::*target) requires std::is_object_v<Field> {
    return std::function<Field(const Class&)>(target);
}

/// Carries a host call to a native target. `Self` is void when the call has no object, and const
/// when the target only reads it.
template <class Self, class Result, class... Parameters>
struct Invoker {
    static constexpr std::size_t selfCount = std::is_void_v<Self> ? 0 : 1;

    static Method createMethod(std::string name, std::uint32_t attributes, std::string description,
                               auto target) {
        std::vector<Type> arguments{MarshalerOf<Parameters>::type()...};
        if constexpr (selfCount != 0)
            arguments.insert(arguments.begin(), classType<std::remove_const_t<Self>>());
        return {std::move(name),
                attributes,
                std::move(description),
                MarshalerOf<Result>::type(),
                std::move(arguments),
                [target = std::move(target)](Call& call) {
                    invoke(target, call, std::index_sequence_for<Parameters...>());
                }};
    }

    template <std::size_t... Index>
    static void invoke(const auto& target, Call& call, std::index_sequence<Index...>) {
        if (call.arguments.size() != selfCount + sizeof...(Parameters))
            throw std::invalid_argument("The call has the wrong number of arguments.");

        // The braces make the conversions run in order. All come before the check of the object.
        [[maybe_unused]] std::tuple<std::remove_cvref_t<Parameters>...> converted{
            MarshalerOf<Parameters>::FromZ(call.arguments[selfCount + Index])...};
        const auto run = [&]() -> Result {
            if constexpr (selfCount == 0) {
                return target(std::move(std::get<Index>(converted))...);
            } else {
                return target(validateSelfPointer(findNative<Self>(firstObject(call.arguments[0]))),
                              std::move(std::get<Index>(converted))...);
            }
        };

        if constexpr (std::is_void_v<Result>) {
            run();
        } else {
            call.result = MarshalerOf<Result>::ToZ(run());
            call.resultCount = std::max(call.resultCount, 1U);
        }
    }
};

template <class Result, class... Parameters>
Method createStaticMethod(std::string name, std::uint32_t attributes, std::string description,
                          std::function<Result(Parameters...)> target) {
    return Invoker<void, Result, Parameters...>::createMethod(
        std::move(name), attributes, std::move(description), std::move(target));
}

/// The target's first parameter receives the `Self`, and may be a base of it.
template <class Self, class Result, class First, class... Parameters>
Method createInstanceMethod(std::string name, std::uint32_t attributes, std::string description,
                            std::function<Result(First, Parameters...)> target) {
    using Access =
        std::conditional_t<std::is_const_v<std::remove_reference_t<First>>, const Self, Self>;
    return Invoker<Access, Result, Parameters...>::createMethod(
        std::move(name), attributes, std::move(description), std::move(target));
}

} // namespace zcos::factory::impl
