/*
 * Holds the parts of a request that do not depend on the resource's class: error state, checks and
 * callbacks.
 */
#include "jobs/ResourceRequest.h"

#include "foundation/Exception.h"
#include "foundation/Text.h"

namespace alm::resource2 {

using fl::i18n::to_string;

// The error is stored before the callback runs, because the manager's handler reads it back
// through getError.
void IResourceRequest::setError(std::u16string text) {
    error_ = std::move(text);
    notifyError();
}

// Runs before the resource is moved, so after a mismatch the source still has it.
void IResourceRequest::requireOwnID(const IResource& resource) const {
    if (resource.getID() != id_) {
        throw InternalException("Cannot set resource with incorrect ID " +
                                to_string(resource.getID()) + " to request with id " +
                                to_string(id_));
    }
}

void IResourceRequest::requireAvailable(const char* text) const {
    if (!available())
        throw InternalException(text + to_string(id_));
}

void IResourceRequest::call(const Callback& callback) noexcept {
    try {
        if (callback)
            callback(*this);
    } catch (...) {
        // The callers are a destructor and the report of another failure.
    }
}

} // namespace alm::resource2
