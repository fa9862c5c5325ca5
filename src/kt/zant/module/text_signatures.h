// The text signatures of _zant's functions ("name($module, a, /)\n--\n\n", the
// form from which Python reads __text_signature__), made from the module's
// type stubs when it builds.
#pragma once

#include <string_view>

namespace kt::zant::module {

// The docstring carrying the function's signature, or nullptr when the stubs
// have no such function.
const char* textSignature(std::string_view name);

} // namespace kt::zant::module
