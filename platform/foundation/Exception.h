#pragma once

#include "foundation/MessageId.h"

#include <exception>
#include <stdexcept>
#include <string_view>

namespace foundation::core::except {

/// A failure whose text is written for the user. `what()` is the same text in UTF-8.
class IUserException : public std::exception {
public:
    const char* what() const noexcept override { return text_.c_str(); }
    /// The whole text, also past a NUL byte that it may quote, where what() would stop.
    const std::string& text() const noexcept { return text_; }
    std::u16string ToUstring() const;

protected:
    explicit IUserException(std::string text) : text_(std::move(text)) {}

private:
    std::string text_;
};

/// A user failure that is named by a message id; its text comes from the catalogue.
class IMsgIDException : public IUserException {
public:
    /// "component:key", such as "alm:artifact_service:InputBaselined".
    const std::string& GetID() const { return errorId_; }
    const resource_core::BaseMsgID& GetBaseMsgIDObj() const { return id_; }
    std::u16string GetUnicodeMessageTxt() const { return ToUstring(); }

    static std::string get_error_id(const resource_core::BaseMsgID& id);

protected:
    explicit IMsgIDException(resource_core::BaseMsgID id);

private:
    resource_core::BaseMsgID id_;
    std::string errorId_;
};

/// The exception type of one message id, so that callers catch an id by type.
template <std::derived_from<resource_core::BaseMsgID> Id>
class Exception : public IMsgIDException {
public:
    explicit Exception(Id id) : IMsgIDException(std::move(id)) {}
};

/// A broken expectation inside the system. No user is meant to read it, so it has no message id.
class InternalException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// An argument that a member cannot use: a mistake of the calling program, so it has no message
/// id. Its text may quote the argument, NUL bytes included.
class InvalidArgument : public std::invalid_argument {
public:
    explicit InvalidArgument(const std::string& message)
        : std::invalid_argument(message), whole_(message) {}

    /// The whole text, also past a NUL byte, where what() would stop.
    const std::string& text() const noexcept { return whole_; }

private:
    std::string whole_;
};

/// The whole text of an exception: that of text() where it has one, and otherwise what().
std::string_view wholeText(const std::exception& exception);

} // namespace foundation::core::except

namespace alm {

using foundation::core::except::Exception;
using foundation::core::except::InternalException;
using foundation::core::except::InvalidArgument;
using foundation::core::except::IUserException;

/// Throws the exception of a message id: `throwMessage<artifact_service::InputBaselined>()`.
template <class Id, class... Arguments>
[[noreturn]] void throwMessage(Arguments&&... arguments) {
    throw Exception<Id>(Id(std::forward<Arguments>(arguments)...));
}

/// The whole text of the exception being handled; "Unknown exception." when it is no
/// std::exception.
std::u16string currentExceptionText();

} // namespace alm
