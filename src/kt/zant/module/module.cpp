// Initialisation of the scripting module _zant: the method table (the record
// functions, then the function wrappers), the type table and the constants.
#include "kt/zant/module/constants.h"
#include "kt/zant/module/functions.h"
#include "kt/zant/module/records.h"
#include "kt/zant/module/text_signatures.h"
#include "kt/zant/module/types.h"

#include <algorithm>
#include <vector>

namespace kt::zant::module {
namespace {

// The method table with its closing sentinel, made once for the process;
// each function's docstring is its text signature.
PyMethodDef* methodTable() {
    static PyMethodDef* table = [] {
        const auto records = recordMethods();
        const auto functions = functionMethods();
        static std::vector<PyMethodDef> joined;
        joined.reserve(records.size() + functions.size() + 1);
        joined.insert(joined.end(), records.begin(), records.end());
        joined.insert(joined.end(), functions.begin(), functions.end());
        for (PyMethodDef& method : joined)
            method.ml_doc = textSignature(method.ml_name);
        joined.push_back({nullptr, nullptr, 0, nullptr});
        return joined.data();
    }();
    return table;
}

PyModuleDef moduleDefinition = {
    PyModuleDef_HEAD_INIT,
    "_zant",
    nullptr, // no documentation
    -1,      // state lives in the process, see bind.h
    nullptr, // methods, set at the first initialisation
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

PyObject* initialise() {
    moduleDefinition.m_methods = methodTable();
    PyObject* module = PyModule_Create(&moduleDefinition);
    if (module == nullptr)
        return nullptr;
    PyObject* dictionary = PyModule_GetDict(module); // borrowed
    registerTypeTable();
    zantBindInstallConstants(dictionary, constantTable());
    return module;
}

} // namespace
} // namespace kt::zant::module

PyMODINIT_FUNC PyInit__zant() {
    try {
        return kt::zant::module::initialise();
    } catch (...) {
        // Only the method table's first allocation can throw.
        return PyErr_NoMemory();
    }
}
