// The function wrappers of _zant: one per exported library function.
#pragma once

#include "kt/bind/bind.h"

#include <span>

namespace kt::zant::module {

// The wrappers in method-table order.
std::span<const PyMethodDef> functionMethods();

} // namespace kt::zant::module
