// The record functions of _zant: for each public record a setter and a getter
// per field, a constructor, a destructor and the wrapper-class registration.
#pragma once

#include "kt/bind/bind.h"

#include <span>

namespace kt::zant::module {

// The 59 record functions in method-table order: ZantVideoTiming (27),
// ZantSystemVideoMode (9), ZantFanTempValues (23).
std::span<const PyMethodDef> recordMethods();

} // namespace kt::zant::module
