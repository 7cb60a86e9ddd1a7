/*
 * Builds typed user messages and hands them to listeners through a signal made on demand. A
 * message holds either an id, whose text is looked up in the catalog at each request, or a fixed
 * text without an id. The provider starts with no signal; the first subscription installs one,
 * which then stays until the destructor.
 */
#include "services/UserMessage.h"

#include "foundation/MessageCatalog.h"

#include <boost/signals2/signal.hpp>

namespace alm {

namespace {

using foundation::core::except::IMsgIDException;

// Searched by name in `fromStringType` and by type in `getTypeName`, which dereferences the result
// unchecked, so each enumerator needs a row.
constexpr std::pair<UserMessage::Type, const char*> typeNames[] = {
    {UserMessage::Type::Status, "status"},
    {UserMessage::Type::Warning, "warning"},
    {UserMessage::Type::Error, "error"},
};

} // namespace

UserMessage::UserMessage(Type type, std::optional<resource_core::BaseMsgID> id)
    : type_(type), id_(std::move(id)) {}

UserMessage UserMessage::error(resource_core::BaseMsgID id) {
    return {Type::Error, std::move(id)};
}

UserMessage UserMessage::error(const IUserException& exception) {
    // Without this interface only the text survives, and `getIdentifier` returns an empty string.
    if (const auto* withId = dynamic_cast<const IMsgIDException*>(&exception))
        return error(withId->GetBaseMsgIDObj());
    return error(exception.ToUstring());
}

UserMessage UserMessage::error(std::u16string text) {
    UserMessage message(Type::Error, std::nullopt);
    message.text_ = std::move(text);
    return message;
}

UserMessage UserMessage::warn(resource_core::BaseMsgID id) {
    return {Type::Warning, std::move(id)};
}

UserMessage UserMessage::status(std::string source, resource_core::BaseMsgID id) {
    UserMessage message(Type::Status, std::move(id));
    message.source_ = std::move(source);
    return message;
}

UserMessage UserMessage::fromStringType(std::string_view type, resource_core::BaseMsgID id) {
    for (const auto& [value, name] : typeNames) {
        if (type == name)
            return {value, std::move(id)};
    }
    throw InvalidArgument("'" + std::string(type) +
                          "' is no message type. Use 'error', 'warning' or 'status'.");
}

const char* UserMessage::getTypeName() const {
    return std::ranges::find(typeNames, type_, &std::pair<Type, const char*>::first)->second;
}

std::string UserMessage::getIdentifier() const {
    return id_ ? IMsgIDException::get_error_id(*id_) : std::string();
}

std::u16string UserMessage::getText() const {
    return id_ ? fl::i18n::MessageCatalog::get_message(*id_) : text_;
}

struct UserMessageProvider::Listeners : boost::signals2::signal<void(const UserMessage&)> {};

UserMessageProvider::UserMessageProvider() = default;

UserMessageProvider::~UserMessageProvider() {
    delete listeners_.load();
}

void UserMessageProvider::notifyUser(const UserMessage& message) const {
    // The pointer is never replaced once set, so one load serves the whole call. A message sent
    // before the first subscription is dropped, not kept for later listeners.
    if (const auto* listeners = listeners_.load())
        (*listeners)(message);
}

boost::signals2::connection
UserMessageProvider::onAnyUserNotification(std::function<void(const UserMessage&)> listener) {
    // Two threads may both find null and allocate. The exchange lets one install its signal; the
    // other deletes its own and connects to the installed one.
    if (Listeners* none = nullptr; !listeners_) {
        auto* const made = new Listeners;
        if (!listeners_.compare_exchange_strong(none, made))
            delete made;
    }
    return listeners_.load()->connect(std::move(listener));
}

} // namespace alm
