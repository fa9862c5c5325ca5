// _zant's pointer strings and argument conversions, in an embedded
// interpreter: the input, as text, goes through the pointer decoder (typed,
// untyped and as an object's "this"), and as an integer and a float through
// the 32-bit conversion the wrappers use. A decoded pointer must be one the
// runtime handed out, as the type it was handed out as.
#include "kt/bind/bind.h"

#include <cstdint>
#include <cstdlib>
#include <string>

// The interpreter keeps its own objects to the end of the process.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

namespace {

zantBindType contextType = {"_p_ZantContext", nullptr};
zantBindType timingType = {"_p_ZantVideoTiming", nullptr};
// Pointers the runtime counts as live; never dereferenced by the decoder.
void* const kContext = reinterpret_cast<void*>(uintptr_t(0x1000));
void* const kTiming = reinterpret_cast<void*>(uintptr_t(0x2000));

void startInterpreter() {
    Py_InitializeEx(0);
    if (zantBindTrack(kContext, &contextType) != 0 || zantBindTrack(kTiming, &timingType) != 0)
        std::abort();
}

// Whether `pointer` is live as `type`, or as any type when `type` is null.
bool live(void* pointer, const zantBindType* type) {
    if (type == nullptr)
        return zantBindIsLive(pointer, &contextType) || zantBindIsLive(pointer, &timingType);
    return zantBindIsLive(pointer, type);
}

void check(int result, void* pointer, const zantBindType* liveAs) {
    if (result == 0 && pointer != nullptr && !live(pointer, liveAs))
        std::abort(); // a pointer the runtime never handed out got through
    if (result != 0)
        PyErr_Clear();
}

void decode(PyObject* object) {
    void* pointer = nullptr;
    check(zantBindGetPointer(object, &contextType, &pointer), pointer, &contextType);
    pointer = nullptr;
    check(zantBindGetPointer(object, nullptr, &pointer), pointer, nullptr);
    pointer = nullptr;
    check(zantBindGetObject(object, &timingType, &pointer), pointer, &timingType);
}

void convert(PyObject* object) {
    int32_t value = 0;
    if (zantBindAsInt32(object, &value) != 0)
        PyErr_Clear();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = (startInterpreter(), true);
    (void)started;
    // Every byte sequence is a string: Latin-1 maps each byte to one character.
    PyObject* text =
        PyUnicode_DecodeLatin1(reinterpret_cast<const char*>(data), Py_ssize_t(size), nullptr);
    if (text == nullptr) {
        PyErr_Clear();
        return 0;
    }
    decode(text);
    convert(text);
    // The same text as the "this" of an object.
    PyObject* holder = PyModule_New("holder");
    if (holder != nullptr && PyObject_SetAttrString(holder, "this", text) == 0)
        decode(holder);
    Py_XDECREF(holder);
    // The text as a number, where it reads as one: an integer of any size, a float.
    const std::string chars(reinterpret_cast<const char*>(data), size);
    if (PyObject* integer = PyLong_FromUnicodeObject(text, 0)) {
        convert(integer);
        Py_DECREF(integer);
    } else {
        PyErr_Clear();
    }
    if (PyObject* real = PyFloat_FromString(text)) {
        convert(real);
        Py_DECREF(real);
    } else {
        PyErr_Clear();
    }
    // The raw bytes as an integer of their length, both signs.
    for (int isSigned : {0, 1})
        if (PyObject* integer = _PyLong_FromByteArray(data, size, 1, isSigned)) {
            convert(integer);
            Py_DECREF(integer);
        } else {
            PyErr_Clear();
        }
    Py_DECREF(text);
    return 0;
}
