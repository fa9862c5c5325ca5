/* _kt_floor: the peer of a _zant getter, written apart from it, calling the
 * shipped libzant.so (_zant carries a copy of its own, whose contexts the
 * shared library does not know). init() opens a context and hands it out as
 * _zant does, a pointer string: "_", the pointer's bytes in memory order as
 * hex, the type name. get(ctx) parses one such argument, calls
 * zantGetSwapInterval on it and answers (result, value), as the _zant wrapper
 * does. The module benchmark measures _zant against it. */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "kt/zant.h"

#include <string.h>

static int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

/* The pointer a pointer string carries; 0 with TypeError set when it is none. */
static int decodePointer(PyObject* object, void** pointer) {
    Py_ssize_t length = 0;
    const char* text = PyUnicode_Check(object) ? PyUnicode_AsUTF8AndSize(object, &length) : NULL;
    unsigned char bytes[sizeof(void*)];
    if (text == NULL || length < (Py_ssize_t)(1 + 2 * sizeof bytes) || text[0] != '_')
        goto refused;
    for (size_t i = 0; i < sizeof bytes; ++i) {
        const int high = hexDigit(text[1 + 2 * i]), low = hexDigit(text[2 + 2 * i]);
        if (high < 0 || low < 0)
            goto refused;
        bytes[i] = (unsigned char)(high << 4 | low);
    }
    memcpy(pointer, bytes, sizeof bytes);
    return 1;
refused:
    PyErr_SetString(PyExc_TypeError, "Expected a pointer");
    return 0;
}

static PyObject* get(PyObject* module, PyObject* args) {
    PyObject* argument = NULL;
    void* context = NULL;
    uint32_t value = 0;
    (void)module;
    if (!PyArg_ParseTuple(args, "O:get", &argument) || !decodePointer(argument, &context))
        return NULL;
    const int32_t result = zantGetSwapInterval((ZantContext)context, &value);
    return Py_BuildValue("(iI)", result, result == ZANT_NO_ERROR ? value : 0u);
}

static PyObject* init(PyObject* module, PyObject* args) {
    (void)module;
    (void)args;
    ZantContext context = zantInit();
    if (context == NULL)
        Py_RETURN_NONE;
    unsigned char bytes[sizeof context];
    memcpy(bytes, &context, sizeof bytes);
    char text[2 + 2 * sizeof bytes + sizeof "_ZantContext"];
    static const char digits[] = "0123456789abcdef";
    text[0] = '_';
    for (size_t i = 0; i < sizeof bytes; ++i) {
        text[1 + 2 * i] = digits[bytes[i] >> 4];
        text[2 + 2 * i] = digits[bytes[i] & 15];
    }
    memcpy(text + 1 + 2 * sizeof bytes, "_ZantContext", sizeof "_ZantContext");
    return PyUnicode_FromString(text);
}

static PyMethodDef methods[] = {
    {"init", init, METH_NOARGS, NULL},
    {"get", get, METH_VARARGS, NULL},
    {NULL, NULL, 0, NULL},
};

static struct PyModuleDef definition = {
    PyModuleDef_HEAD_INIT, "_kt_floor", NULL, -1, methods, NULL, NULL, NULL, NULL,
};

PyMODINIT_FUNC PyInit__kt_floor(void) {
    return PyModule_Create(&definition);
}
