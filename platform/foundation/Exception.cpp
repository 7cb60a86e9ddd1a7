/*
 * Builds the texts of the program's exceptions and reads the text back from whatever was caught,
 * preferring a class's own text() to what().
 */
#include "foundation/Exception.h"

#include "foundation/MessageCatalog.h"
#include "foundation/Text.h"

namespace foundation::core::except {

std::u16string IUserException::ToUstring() const {
    return fl::i18n::to_ustring(text_);
}

// The base reads id before it is moved into id_, and errorId_ reads id_, so id_ has to be
// initialised ahead of errorId_.
IMsgIDException::IMsgIDException(resource_core::BaseMsgID id)
    : IUserException(fl::i18n::to_string(fl::i18n::MessageCatalog::get_message(id))),
      id_(std::move(id)),
      errorId_(get_error_id(id_)) {}

std::string IMsgIDException::get_error_id(const resource_core::BaseMsgID& id) {
    return id.component + ':' + id.key;
}

std::string_view wholeText(const std::exception& exception) {
    if (const auto* user = dynamic_cast<const IUserException*>(&exception))
        return user->text();
    if (const auto* argument = dynamic_cast<const InvalidArgument*>(&exception))
        return argument->text();
    return exception.what();
}

} // namespace foundation::core::except

namespace alm {

std::u16string currentExceptionText() {
    try {
        // Rethrows the exception being handled to learn its type, so this may only be called while
        // one is being handled; otherwise the program terminates.
        throw;
    } catch (const std::exception& exception) {
        return fl::i18n::to_ustring(foundation::core::except::wholeText(exception));
    } catch (...) {
        return u"Unknown exception.";
    }
}

} // namespace alm
