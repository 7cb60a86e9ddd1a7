/*
 * Defines the base's virtual destructor out of line, with default behaviour.
 */
#include "objects/StdShareable.h"

namespace zcos::factory::full {

StdShareable::~StdShareable() = default;

} // namespace zcos::factory::full
