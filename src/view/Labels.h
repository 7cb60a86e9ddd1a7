#pragma once

#include "foundation/MessageCatalog.h"
#include "support/Messages.h"

namespace alm::artifactservice::view {

/// The text of a bucket's label: `catalogLabel<artifact_service::Design>()`.
template <class Id>
std::u16string catalogLabel() {
    return fl::i18n::MessageCatalog::get_message(Id());
}

} // namespace alm::artifactservice::view
