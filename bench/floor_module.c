/* _kt_floor: the cheapest call an extension function can offer, one "O"
 * argument parsed and None returned. The module benchmark measures it as the
 * floor under any wrapper of _zant. */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

static PyObject* noop(PyObject* module, PyObject* args) {
    PyObject* argument = NULL;
    (void)module;
    if (!PyArg_ParseTuple(args, "O:noop", &argument))
        return NULL;
    Py_RETURN_NONE;
}

static PyMethodDef methods[] = {
    {"noop", noop, METH_VARARGS, NULL},
    {NULL, NULL, 0, NULL},
};

static struct PyModuleDef definition = {
    PyModuleDef_HEAD_INIT, "_kt_floor", NULL, -1, methods, NULL, NULL, NULL, NULL,
};

PyMODINIT_FUNC PyInit__kt_floor(void) {
    return PyModule_Create(&definition);
}
