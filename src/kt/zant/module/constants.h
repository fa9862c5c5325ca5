// The constant table of _zant.
#pragma once

#include "kt/bind/bind.h"

namespace kt::zant::module {

// The 66 rows, ended by a row of kind zantBindConstantEnd.
const zantBindConstant* constantTable();

} // namespace kt::zant::module
