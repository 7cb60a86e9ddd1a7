#pragma once

#include "foundation/MessageId.h"

namespace fl::i18n {

class MessageCatalog {
public:
    /// The English text of an id with "{0}", "{1}", ... replaced by its arguments. An id that the
    /// catalogue does not know reads as "component:key" followed by its arguments.
    static std::u16string get_message(const resource_core::BaseMsgID& id);
};

} // namespace fl::i18n
