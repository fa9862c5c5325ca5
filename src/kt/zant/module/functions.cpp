// The function wrappers of _zant, made from the rows of function_table.h.
#include "kt/zant/module/functions.h"

#include "kt/zant/module/wrap.h"

namespace kt::zant::module {
namespace {

using namespace wrap;

// Every row must fit its library function.
#define ROW(function, ...) static_assert(rowFits<&function __VA_OPT__(, ) __VA_ARGS__>());
#include "kt/zant/module/function_table.h"
#undef ROW

#define ROW(function, ...)                                                                         \
    Wrapper<&function, bind::Text{#function} __VA_OPT__(, ) __VA_ARGS__>::method(),

constexpr PyMethodDef kFunctionMethods[] = {
#include "kt/zant/module/function_table.h"
};

#undef ROW

} // namespace

std::span<const PyMethodDef> functionMethods() {
    return kFunctionMethods;
}

} // namespace kt::zant::module
