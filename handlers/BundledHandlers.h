#pragma once

namespace alm::handlers {

/// Installs the two bundled handler services: one for the five kinds of JSON document, and one that
/// takes every other file as a plain "file". Calling it again does no harm.
void installBundledHandlers();

} // namespace alm::handlers
