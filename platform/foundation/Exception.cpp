#include "foundation/Exception.h"

#include "foundation/MessageCatalog.h"
#include "foundation/Text.h"

namespace foundation::core::except {

std::u16string IUserException::ToUstring() const {
    return fl::i18n::to_ustring(text_);
}

IMsgIDException::IMsgIDException(resource_core::BaseMsgID id)
    : IUserException(fl::i18n::to_string(fl::i18n::MessageCatalog::get_message(id))),
      id_(std::move(id)),
      errorId_(get_error_id(id_)) {}

std::string IMsgIDException::get_error_id(const resource_core::BaseMsgID& id) {
    return id.component + ':' + id.key;
}

} // namespace foundation::core::except

namespace alm {

std::u16string currentExceptionText() {
    try {
        throw;
    } catch (const std::exception& exception) {
        return fl::i18n::to_ustring(exception.what());
    } catch (...) {
        return u"Unknown exception.";
    }
}

} // namespace alm
