#pragma once

#include "objects/Class.h"

#include <pybind11/pybind11.h>

/// Converts between Python objects and host values. All of it needs the GIL.
///
/// An instance of a host class carries its host object as `_handle`, and the class of an
/// enumeration its name as `_class_name`. Results carry bare handles, for the package to wrap.
namespace alm::host {

namespace py = pybind11;

/// Nothing when the object is not of the kind that the type asks for. A path with a NUL in it
/// raises ValueError, as Python's own functions do.
std::optional<zx::Value> toValue(py::handle object, const zcos::Type& type);
[[noreturn]] void raisePathWithNul();

/// An array of objects gives a list if `asList` is set; otherwise its object, or None.
py::object toPython(const zx::Value& value, bool asList = false);

/// Takes any bytes, unlike the interpreter's own decoder.
py::object toPythonText(std::string_view utf8);

} // namespace alm::host
