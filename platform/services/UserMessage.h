#pragma once

#include "foundation/Exception.h"

#include <boost/signals2/connection.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace alm {

/// An error, a warning or a status notice for the user.
class UserMessage {
public:
    enum class Type { Status, Warning, Error };

    static UserMessage error(resource_core::BaseMsgID id);
    /// Keeps the exception's message id when it has one.
    static UserMessage error(const IUserException& exception);
    /// For a failure that has no message id.
    static UserMessage error(std::u16string text);
    static UserMessage warn(resource_core::BaseMsgID id);
    static UserMessage status(std::string source, resource_core::BaseMsgID id);
    /// `type` is "error", "warning" or "status"; any other text throws.
    static UserMessage fromStringType(std::string_view type, resource_core::BaseMsgID id);

    Type getType() const { return type_; }
    /// "error", "warning" or "status".
    const char* getTypeName() const;
    /// Who sent a status notice; empty for other messages.
    const std::string& getSource() const { return source_; }
    const std::optional<resource_core::BaseMsgID>& getId() const { return id_; }
    /// "component:key"; empty when the message has no id.
    std::string getIdentifier() const;
    /// Rendered on request, so a message that nobody reads costs little.
    std::u16string getText() const;

private:
    UserMessage(Type type, std::optional<resource_core::BaseMsgID> id);

    Type type_;
    std::optional<resource_core::BaseMsgID> id_;
    std::string source_;
    std::u16string text_;
};

/// A channel through which user messages reach listeners, at once and on the sender's thread.
///
/// Safe from any thread. Without listeners it costs no allocation: every job has two.
class UserMessageProvider {
public:
    UserMessageProvider();
    virtual ~UserMessageProvider();

    void notifyUser(const UserMessage& message) const;
    boost::signals2::connection
    onAnyUserNotification(std::function<void(const UserMessage&)> listener);

private:
    struct Listeners;
    /// Owned; made for the first listener.
    std::atomic<Listeners*> listeners_ = nullptr;
};

} // namespace alm
