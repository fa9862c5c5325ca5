// The scripting module _obx: the four device functions and the seven device
// constants, on the shared binding runtime. No function takes or returns a
// pointer, so the module has no type table.
#include "kt/bind/bind.h"
#include "kt/obx.h"

namespace {

// A code alone: an integer object holding the library's result.
PyObject* codeResult(int code) {
    return PyLong_FromLong(code);
}

// (code, output): the output is the library's 32-bit out-parameter.
PyObject* codeAndOutput(int code, int output) {
    PyObject* result = PyLong_FromLong(code);
    if (result == nullptr)
        return nullptr;
    PyObject* value = PyLong_FromLong(output);
    if (value == nullptr) {
        Py_DECREF(result);
        return nullptr;
    }
    return zantBindAppendOutput(result, value);
}

// One integer argument converted as the runtime converts every "O" integer;
// false with the interpreter's error set when the call must fail.
bool integerArgument(PyObject* args, const char* format, int32_t& value) {
    PyObject* object = nullptr;
    return PyArg_ParseTuple(args, format, &object) && zantBindAsInt32(object, &value) == 0;
}

PyObject* wrapObxIsObxPresent(PyObject*, PyObject* args) {
    if (!PyArg_ParseTuple(args, ":obxIsObxPresent"))
        return nullptr;
    int present = 0;
    const int code = obxIsObxPresent(&present);
    return codeAndOutput(code, present);
}

PyObject* wrapObxSetShutterPhase(PyObject*, PyObject* args) {
    int32_t phase = 0;
    if (!integerArgument(args, "O:obxSetShutterPhase", phase))
        return nullptr;
    return codeResult(obxSetShutterPhase(phase));
}

PyObject* wrapObxGetShutterPhase(PyObject*, PyObject* args) {
    if (!PyArg_ParseTuple(args, ":obxGetShutterPhase"))
        return nullptr;
    int phase = 0; // stays 0 when the device cannot be reached
    const int code = obxGetShutterPhase(&phase);
    return codeAndOutput(code, phase);
}

PyObject* wrapObxSetMode(PyObject*, PyObject* args) {
    int32_t mode = 0;
    if (!integerArgument(args, "O:obxSetMode", mode))
        return nullptr;
    return codeResult(obxSetMode(mode));
}

PyMethodDef kMethods[] = {
    {"obxIsObxPresent", wrapObxIsObxPresent, METH_VARARGS, nullptr},
    {"obxSetShutterPhase", wrapObxSetShutterPhase, METH_VARARGS, nullptr},
    {"obxGetShutterPhase", wrapObxGetShutterPhase, METH_VARARGS, nullptr},
    {"obxSetMode", wrapObxSetMode, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

const zantBindConstant kConstants[] = {
    {zantBindConstantInteger, "OBX_MODE_DISABLE", OBX_MODE_DISABLE, 0.0},
    {zantBindConstantInteger, "OBX_MODE_GIGAPIXEL", OBX_MODE_GIGAPIXEL, 0.0},
    {zantBindConstantInteger, "OBX_MODE_STEREO", OBX_MODE_STEREO, 0.0},
    {zantBindConstantInteger, "OBX_ERROR_NO_ERROR", OBX_ERROR_NO_ERROR, 0.0},
    {zantBindConstantInteger, "OBX_ERROR_INVALID_PARAMETER", OBX_ERROR_INVALID_PARAMETER, 0.0},
    {zantBindConstantInteger, "OBX_ERROR_PROGRAMMING_DEVICE", OBX_ERROR_PROGRAMMING_DEVICE, 0.0},
    {zantBindConstantInteger, "OBX_ERROR_DEVICE_NOT_PRESENT", OBX_ERROR_DEVICE_NOT_PRESENT, 0.0},
    {zantBindConstantEnd, nullptr, 0, 0.0},
};

PyModuleDef moduleDefinition = {
    PyModuleDef_HEAD_INIT,
    "_obx",
    nullptr, // no documentation
    -1,      // no per-module state
    kMethods,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

} // namespace

PyMODINIT_FUNC PyInit__obx() {
    PyObject* module = PyModule_Create(&moduleDefinition);
    if (module == nullptr)
        return nullptr;
    zantBindInstallConstants(PyModule_GetDict(module), kConstants);
    return module;
}
