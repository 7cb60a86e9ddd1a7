#pragma once

#include <functional>

namespace alm::host {

/// Runs native code without the GIL. The caller has the GIL and the package's call lock.
///
/// On the main thread Ctrl-C cancels the running operation, and the call then raises
/// KeyboardInterrupt whatever its outcome, so that nobody takes half an update for a whole one. A
/// second Ctrl-C goes to the interpreter at once, for a listener that does not return.
void runNative(const std::function<void()>& work);

} // namespace alm::host
