// The function wrappers of _zant, generated from one table row per library
// function: the row names the function and lists one argument kind per
// library parameter. The kinds give the argument codes (the format, for
// example "OOfff:zantSetGammaValues", is made from them), convert the script's
// arguments, hand the library its arguments and out-parameters, and append
// the outputs to the result.
//
// A call: the positional arguments are parsed with the format ("i", "f" and
// "s" are converted there), then every other argument is converted left to
// right (the context first, containers and answer places last), then every
// decoded pointer is checked to be live still, then the library is called
// and the result built: the code, then each output in parameter order; a
// failed call's outputs read 0 (empty for mode lists).
#pragma once

#include "kt/bind/bind.h"
#include "kt/bind/text.h"
#include "kt/zant.h"
#include "kt/zant/module/containers.h"
#include "kt/zant/module/types.h"

#include <cstdlib>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

namespace kt::zant::module::wrap {

// ---------------------------------------------------------------------------
// Argument kinds. Each has:
//   code     its argument code, or 0 for an out-parameter (no script argument)
//   slots()  the places the argument parser fills (a tuple, empty for none)
//   convert  the conversion after parsing; false with the error set
//   stillLive after every conversion: whether a decoded pointer still names a
//            live object (false with the error set)
//   arg()    what the library receives
//   finish   after the call: appends an output to `result` (consuming it on
//            failure) or does the kind's own clean-up; false on failure
// ---------------------------------------------------------------------------

struct NoOutput {
    std::tuple<> slots() { return {}; }
    bool convert() { return true; }
    bool stillLive() const { return true; }
    bool finish(PyObject*&, bool) { return true; }
};

// The context: an untyped pointer that must name a live context; null is
// refused, the library would read through it.
struct Context : NoOutput {
    static constexpr char code = 'O';
    PyObject* object = nullptr;
    void* pointer = nullptr;
    std::tuple<PyObject**> slots() { return {&object}; }
    bool convert() {
        if (zantBindGetObject(object, &contextType, &pointer) < 0)
            return false;
        if (pointer != nullptr)
            return true;
        PyErr_SetString(PyExc_TypeError, "Expected a pointer");
        return false;
    }
    // Asked again after every argument is converted: script code run by a
    // later conversion may have taken the context down.
    bool stillLive() const { return zantBindRequireLive(pointer, &contextType, 0) == 0; }
    ZantContext arg() const { return static_cast<ZantContext>(pointer); }
};

// zantTakedown's context: null is let through (the library does nothing with
// it); after the call its pointer strings name nothing.
struct ReleasedContext : Context {
    bool convert() { return zantBindGetObject(object, &contextType, &pointer) == 0; }
    bool finish(PyObject*&, bool) {
        if (pointer != nullptr)
            zantBindForget(pointer);
        return true;
    }
};

// An integer argument ("O"): the interpreter's integer conversion to 32 bits.
struct Int : NoOutput {
    static constexpr char code = 'O';
    PyObject* object = nullptr;
    int32_t value = 0;
    std::tuple<PyObject**> slots() { return {&object}; }
    bool convert() { return zantBindAsInt32(object, &value) == 0; }
    int32_t arg() const { return value; }
};

// Arguments that the parser converts itself: "i", "f", "s".
template <char Code, class Value> struct Parsed : NoOutput {
    static constexpr char code = Code;
    Value value{};
    std::tuple<Value*> slots() { return {&value}; }
    Value arg() const { return value; }
};
using ParsedInt = Parsed<'i', int>;
using ParsedFloat = Parsed<'f', float>;
using ParsedString = Parsed<'s', const char*>;

// Appends `value` (a new reference, or null after a failure) to `result`.
inline bool append(PyObject*& result, PyObject* value) {
    result = zantBindAppendOutput(result, value);
    return result != nullptr;
}

// An out-parameter: a local of the library's type, zero until the library
// writes it, and zero again when the call failed.
template <class Local, PyObject* (*Output)(const Local&)> struct Out {
    static constexpr char code = 0;
    Local local{};
    std::tuple<> slots() { return {}; }
    bool convert() { return true; }
    bool stillLive() const { return true; }
    Local* arg() { return &local; }
    bool finish(PyObject*& result, bool succeeded) {
        if (!succeeded)
            local = Local{};
        return append(result, Output(local));
    }
};

inline PyObject* intOutput(const uint32_t& value) {
    return PyLong_FromLong(static_cast<int32_t>(value));
}
inline PyObject* floatOutput(const float& value) {
    return PyFloat_FromDouble(value);
}
inline PyObject* timingOutput(const ZantVideoTiming& timing) {
    return timingDict(timing);
}
inline PyObject* fanTempOutput(const ZantFanTempValues& values) {
    return fanTempDict(values);
}

using OutInt = Out<uint32_t, intOutput>;
using OutFloat = Out<float, floatOutput>;
using OutTiming = Out<ZantVideoTiming, timingOutput>;
using OutFanTemp = Out<ZantFanTempValues, fanTempOutput>;

// Fixed-size arrays that the library fills.
struct OutMatrix : NoOutput {
    static constexpr char code = 0;
    float local[16] = {};
    float* arg() { return local; }
    bool finish(PyObject*& result, bool succeeded) {
        if (!succeeded)
            std::memset(local, 0, sizeof local);
        return append(result, floatList(local, 16));
    }
};

struct OutPositions : NoOutput {
    static constexpr char code = 0;
    uint32_t local[6] = {};
    uint32_t* arg() { return local; }
    bool finish(PyObject*& result, bool succeeded) {
        if (!succeeded)
            std::memset(local, 0, sizeof local);
        return append(result, unsignedList(local, 6));
    }
};

// The custom mode list belongs to the context; it is read only when the
// library succeeded, since only then has it set the out-parameter.
struct OutModes : NoOutput {
    static constexpr char code = 0;
    ZantVideoTiming* list = nullptr;
    ZantVideoTiming** arg() { return &list; }
    bool finish(PyObject*& result, bool succeeded) {
        return append(result, timingList(succeeded ? list : nullptr));
    }
};

// The system mode list is the caller's: released once converted.
struct OutSystemModes : NoOutput {
    static constexpr char code = 0;
    ZantSystemVideoMode* list = nullptr;
    OutSystemModes() = default;
    OutSystemModes(const OutSystemModes&) = delete;
    OutSystemModes& operator=(const OutSystemModes&) = delete;
    ~OutSystemModes() { std::free(list); }
    ZantSystemVideoMode** arg() { return &list; }
    bool finish(PyObject*& result, bool succeeded) {
        return append(result, systemModeList(succeeded ? list : nullptr));
    }
};

// Container arguments ("O", always the last argument).
struct Matrix : NoOutput {
    static constexpr char code = 'O';
    PyObject* object = nullptr;
    float matrix[16] = {};
    std::tuple<PyObject**> slots() { return {&object}; }
    bool convert() { return matrixFromList(object, matrix); }
    const float* arg() const { return matrix; }
};

struct Positions : NoOutput {
    static constexpr char code = 'O';
    PyObject* object = nullptr;
    uint32_t positions[6] = {};
    std::tuple<PyObject**> slots() { return {&object}; }
    bool convert() { return positionsFromList(object, positions); }
    const uint32_t* arg() const { return positions; }
};

struct Modes : NoOutput {
    static constexpr char code = 'O';
    PyObject* object = nullptr;
    ZantVideoTiming* timings = nullptr;
    Modes() = default;
    Modes(const Modes&) = delete;
    Modes& operator=(const Modes&) = delete;
    ~Modes() { std::free(timings); }
    std::tuple<PyObject**> slots() { return {&object}; }
    bool convert() { return timingsFromList(object, &timings); }
    const ZantVideoTiming* arg() const { return timings; }
};

// The place for an answer, as a typed pointer ("O"). The module makes no
// pointer of these types, so only null passes: the wrapper then gives the
// library a place of its own, zeroed, and appends what the library left
// there. That is the answer also where the code is not 0: the alignment
// status word comes with result 4.
template <class Value, zantBindType* Type> struct AnswerPlace : NoOutput {
    static constexpr char code = 'O';
    PyObject* object = nullptr;
    void* pointer = nullptr;
    Value own = 0;
    std::tuple<PyObject**> slots() { return {&object}; }
    bool convert() { return zantBindGetPointer(object, Type, &pointer) == 0; }
    bool stillLive() const { return zantBindRequireLive(pointer, Type, 1) == 0; }
    Value* arg() { return pointer != nullptr ? static_cast<Value*>(pointer) : &own; }
    bool finish(PyObject*& result, bool /*succeeded*/) {
        if (pointer != nullptr)
            return true;
        return append(result, PyLong_FromLong(static_cast<int32_t>(own)));
    }
};
using LongPlace = AnswerPlace<int32_t, &longType>;
using UnsignedLongPlace = AnswerPlace<uint32_t, &unsignedLongType>;

// ---------------------------------------------------------------------------
// The wrapper
// ---------------------------------------------------------------------------

template <class... Kinds> constexpr auto codesOf() {
    bind::Text<sizeof...(Kinds) + 1> codes;
    size_t next = 0;
    ((Kinds::code != 0 ? void(codes.chars[next++] = Kinds::code) : void()), ...);
    return codes;
}

// The format text: the codes, ":" and the name (the codes may end early, the
// rest of their buffer being NUL, so they are copied up to the first NUL).
template <bind::Text Name, class... Kinds> constexpr auto formatOf() {
    constexpr auto codes = codesOf<Kinds...>();
    bind::Text<sizeof...(Kinds) + 1 + Name.size() + 1> format;
    size_t next = 0;
    for (size_t i = 0; codes.chars[i] != 0; ++i)
        format.chars[next++] = codes.chars[i];
    format.chars[next++] = ':';
    for (size_t i = 0; i < Name.size(); ++i)
        format.chars[next++] = Name.chars[i];
    return format;
}

template <class F> struct Signature;
template <class R, class... P> struct Signature<R(ZANT_CALL*)(P...)> {
    using Result = R;
    using Params = std::tuple<P...>;
};

template <class Param, class Kind>
concept FitsParameter = requires(Kind& kind) {
    static_cast<Param>(kind.arg());
};

// Whether a row's kinds fit the library function: one kind per parameter,
// each kind's argument convertible to its parameter. Checked without calling
// the function, so also for rows the build leaves out.
template <auto Fn, class... Kinds> constexpr bool rowFits() {
    using Params = typename Signature<decltype(Fn)>::Params;
    if constexpr (std::tuple_size_v<Params> != sizeof...(Kinds))
        return false;
    else
        return []<size_t... I>(std::index_sequence<I...>) {
            return (FitsParameter<std::tuple_element_t<I, Params>, Kinds> && ...);
        }
    (std::index_sequence_for<Kinds...>{});
}

// Each kind's argument given to the library as its declared parameter type;
// a kind whose argument does not fit its parameter does not compile.
template <auto Fn, class... Kinds, size_t... I>
auto invoke(std::index_sequence<I...>, Kinds&... kinds) {
    using Params = typename Signature<decltype(Fn)>::Params;
    static_assert(std::tuple_size_v<Params> == sizeof...(Kinds), "one kind per library parameter");
    return Fn(static_cast<std::tuple_element_t<I, Params>>(kinds.arg())...);
}

template <auto Fn, class... Kinds> PyObject* callLibrary(Kinds&... kinds) {
    using Result = typename Signature<decltype(Fn)>::Result;
    const auto indices = std::index_sequence_for<Kinds...>{};
    if constexpr (std::is_same_v<Result, void>) {
        // zantTakedown
        Fn(static_cast<ZantContext>(kinds.arg())...);
        PyObject* result = Py_None;
        (kinds.finish(result, true), ...);
        Py_RETURN_NONE;
    } else if constexpr (std::is_same_v<Result, ZantContext>) {
        // zantInit, zantInitDisplay: the new context, live from now on.
        ZantContext context = invoke<Fn>(indices, kinds...);
        if (context == nullptr)
            Py_RETURN_NONE;
        PyObject* result = zantBindTrack(context, &contextType) < 0
                               ? nullptr
                               : zantBindNewPointer(context, &contextType, 0);
        if (result == nullptr) {
            zantBindForget(context);
            zantTakedown(context);
        }
        return result;
    } else {
        const int32_t code = invoke<Fn>(indices, kinds...);
        PyObject* result = PyLong_FromLong(code);
        if (result == nullptr)
            return nullptr;
        const bool succeeded = code == ZANT_NO_ERROR;
        if (!(kinds.finish(result, succeeded) && ...))
            return nullptr;
        return result;
    }
}

template <auto Fn, bind::Text Name, class... Kinds> struct Wrapper {
    static constexpr auto format = formatOf<Name, Kinds...>();

    static PyObject* call(PyObject*, PyObject* args) {
        std::tuple<Kinds...> kinds;
        const bool parsed = std::apply(
            [args](auto*... slot) { return PyArg_ParseTuple(args, format.c_str(), slot...) != 0; },
            std::apply([](Kinds&... k) { return std::tuple_cat(k.slots()...); }, kinds));
        if (!parsed)
            return nullptr;
        return std::apply(
            [](Kinds&... k) -> PyObject* {
                if (!(k.convert() && ...) || !(k.stillLive() && ...))
                    return nullptr;
                return callLibrary<Fn>(k...);
            },
            kinds);
    }

    static constexpr PyMethodDef method() { return {Name.c_str(), call, METH_VARARGS, nullptr}; }
};

} // namespace kt::zant::module::wrap
