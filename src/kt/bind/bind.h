// The binding runtime that every scripting module of the system carries: how a
// native pointer travels through scripts as a pointer string, the pointer types
// a module knows and the wrapper classes scripts register for them, the result
// appender, the constant installer and the integer conversion the wrappers share.
//
// Pointer string: "_", then the sizeof(void*) bytes of the pointer in memory
// order, each as two lower-case hex digits (high nibble first), then the type
// name. A null pointer is None.
//
// Every pointer a module hands out is recorded as live with its type until the
// module releases it (zantBindTrack / zantBindForget), and a pointer is only
// accepted back while it is live: a stale or forged pointer string fails with
// the same TypeError as a string of the wrong type instead of reaching memory.
//
// The runtime keeps process-wide state (the live table, the registered classes,
// the name "this") and relies on the interpreter's global lock. No C++
// exception leaves any of these functions.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>

// A pointer type: its name and the wrapper class a script registered for it.
struct zantBindType {
    const char* name;
    PyObject* wrapperClass; // borrowed from the registration, held for the process
};

enum : int32_t {
    zantBindConstantEnd = 0,
    zantBindConstantInteger = 1,
    zantBindConstantFloat = 2,
};

// One module constant; a table ends with a row of kind zantBindConstantEnd.
struct zantBindConstant {
    int32_t kind;
    const char* name;
    int32_t integerValue;
    double floatValue;
};

// The script object for `pointer`: None for null, else its pointer string, or
// the instance the type's wrapper class makes from that string. With `owner`
// 1 the instance's "thisown" is set to 1. Null with an error set on failure.
PyObject* zantBindNewPointer(void* pointer, const zantBindType* type, int owner);

// Decodes `object` (None, "NULL", a pointer string, or an object whose "this"
// holds one) into `*pointer`. With a type, the string's type name must be
// exactly that type's name and the pointer live as that type; without one
// (nullptr), any live pointer passes whatever its type name. Returns 0, or -1
// with TypeError "Type error. Expected <name>" / "Expected a pointer".
int zantBindGetPointer(PyObject* object, const zantBindType* type, void** pointer);

// An untyped parameter that must name a live object of `liveAs`: the type
// name in the string is not compared, but the pointer must have been tracked
// as `liveAs`. Null (None, "NULL") passes as null. Returns 0, or -1 with
// TypeError "Expected a pointer".
int zantBindGetObject(PyObject* object, const zantBindType* liveAs, void** pointer);

// Records `pointer` as live with `type`. Returns 0, or -1 with MemoryError.
int zantBindTrack(void* pointer, const zantBindType* type);
// Ends the life of `pointer`; its pointer strings are refused from now on.
void zantBindForget(void* pointer);
// Whether `pointer` is still live as `type`. Script code that runs while a
// call converts its arguments (an __index__, a __float__) can end the life of
// an object decoded earlier in the same call, so a call asks again before it
// uses the pointer.
int zantBindIsLive(const void* pointer, const zantBindType* type);
// 0 when `pointer` is null or still live as `type`; otherwise -1 with the
// TypeError that a stale pointer string gets from the decoder it came
// through: "Type error. Expected <name>" from zantBindGetPointer (`typed` 1),
// "Expected a pointer" from zantBindGetObject (`typed` 0).
int zantBindRequireLive(const void* pointer, const zantBindType* type, int typed);

// Appends one output to a wrapper's result; takes over both references.
// Null or None so far: the value becomes the result. Otherwise the result
// becomes a tuple with the value added at its end. Null on failure.
PyObject* zantBindAppendOutput(PyObject* result, PyObject* value);

// Stores every constant of `table` in `dictionary` under its name.
void zantBindInstallConstants(PyObject* dictionary, const zantBindConstant* table);

// Binds `wrapperClass` to `type`; the type holds a reference to it from now on.
void zantBindRegisterClass(zantBindType* type, PyObject* wrapperClass);

// The interpreter's integer conversion to a signed 32-bit value: integers,
// objects with an integer conversion, and floats cut toward zero; strings and
// other objects fail with the interpreter's TypeError, values outside
// -2^31..2^31-1 with OverflowError. Returns 0, or -1 with the error set.
int zantBindAsInt32(PyObject* object, int32_t* value);
