#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace resource_core {

/// Names a text of the message catalogue and holds the values of its numbered arguments.
struct BaseMsgID {
    using Argument = std::variant<std::int64_t, std::string, std::u16string>;

    /// Every argument starts as the integer 0.
    BaseMsgID(std::string_view componentName, std::string_view keyName,
              std::size_t argumentCount = 0)
        : arguments(argumentCount), component(componentName), key(keyName) {}

    bool operator==(const BaseMsgID&) const = default;

    std::vector<Argument> arguments;
    std::string component;
    std::string key;
};

/// A string literal as a template argument.
template <std::size_t Size>
struct Name {
    constexpr Name(const char (&literal)[Size]) { std::copy_n(literal, Size, text); }
    char text[Size];
};

/// The class of one message id. Its constructor takes exactly the message's arguments.
template <Name Component, Name Key, std::size_t ArgumentCount = 0>
struct MsgID : BaseMsgID {
    template <std::convertible_to<Argument>... Values>
    explicit MsgID(Values&&... values) requires(sizeof...(Values) == ArgumentCount)
        : BaseMsgID(Component.text, Key.text, ArgumentCount) {
        [[maybe_unused]] auto next = arguments.begin();
        ((*next++ = std::forward<Values>(values)), ...);
    }
};

} // namespace resource_core
