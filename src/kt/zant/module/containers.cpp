// Dictionaries and lists for the function wrappers (see containers.h).
#include "kt/zant/module/containers.h"

#include "kt/zant/module/fields.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace kt::zant::module {
namespace {

// A field's value as the script sees it: 32-bit words as signed integers,
// doubles as floats.
PyObject* scriptValue(uint32_t value) {
    // The cast makes 4294967295 appear as -1. fieldFromDict reverses it, so a timing read from the
    // library can be handed back unchanged.
    return PyLong_FromLong(static_cast<int32_t>(value));
}
PyObject* scriptValue(int32_t value) {
    return PyLong_FromLong(value);
}
PyObject* scriptValue(double value) {
    return PyFloat_FromDouble(value);
}

// Takes over the caller's reference to value. PyDict_SetItemString adds its own, so ours is
// dropped whether or not the store worked. A null value, from a failed conversion, counts as
// failure and leaves that conversion's exception set.
bool put(PyObject* dict, const char* key, PyObject* value) {
    const bool stored = value != nullptr && PyDict_SetItemString(dict, key, value) == 0;
    Py_XDECREF(value);
    return stored;
}

// Begins with && so that the field list expands to a chain behind `true`: true && put(...) &&
// put(...). The chain stops at the first failure. The field's name becomes the dictionary key, so
// renaming a field changes what scripts see.
#define KT_PUT_FIELD(Record, field) &&put(dict, #field, scriptValue(record.field))

template <class Record> PyObject* recordDict(const Record& record);

template <> PyObject* recordDict(const ZantVideoTiming& record) {
    PyObject* dict = PyDict_New();
    // A dictionary that could not be filled completely is dropped, so the caller gets all the
    // fields or null with the exception set.
    if (dict != nullptr && !(true KT_ZANT_VIDEO_TIMING_FIELDS(KT_PUT_FIELD)))
        Py_CLEAR(dict);
    return dict;
}

template <> PyObject* recordDict(const ZantSystemVideoMode& record) {
    PyObject* dict = PyDict_New();
    if (dict != nullptr && !(true KT_ZANT_SYSTEM_VIDEO_MODE_FIELDS(KT_PUT_FIELD)))
        Py_CLEAR(dict);
    return dict;
}

template <> PyObject* recordDict(const ZantFanTempValues& record) {
    PyObject* dict = PyDict_New();
    if (dict != nullptr && !(true KT_ZANT_FAN_TEMP_VALUES_FIELDS(KT_PUT_FIELD)))
        Py_CLEAR(dict);
    return dict;
}

#undef KT_PUT_FIELD

// One list entry per record before the first whose `end` field is 0.
template <class Record, auto EndField> PyObject* recordList(const Record* records) {
    PyObject* list = PyList_New(0);
    // A null array gives an empty list. Clearing the list on failure also ends the loop, because
    // the list is tested before the next record is read.
    for (const Record* record = records;
         list != nullptr && record != nullptr && record->*EndField != 0; ++record) {
        PyObject* dict = recordDict(*record);
        if (dict == nullptr || PyList_Append(list, dict) < 0)
            Py_CLEAR(list);
        // PyList_Append takes its own reference, so this one is released on success and failure
        // alike.
        Py_XDECREF(dict);
    }
    return list;
}

// A copy of the list's items, so that conversions which run script code
// (__float__, __int__, a dictionary subclass's __getitem__) cannot change the
// list under the loop. Null with TypeError "not a list" for any other object.
PyObject* snapshot(PyObject* list) {
    if (!PyList_Check(list)) {
        PyErr_SetString(PyExc_TypeError, "not a list");
        return nullptr;
    }
    // The slice end is clipped to the list's length, so this copies everything. The result is a
    // new reference that the caller must release, and it keeps the items alive while they are
    // converted.
    return PyList_GetSlice(list, 0, PY_SSIZE_T_MAX);
}

// Single precision of a double; values beyond its range become infinities
// (a plain conversion of those would be undefined).
float narrow(double value) {
    // 1e39 becomes infinity here. NaN fails both comparisons and passes through the cast as NaN.
    if (value > FLT_MAX)
        return HUGE_VALF;
    if (value < -FLT_MAX)
        return -HUGE_VALF;
    return static_cast<float>(value);
}

// Returns false so that a check can set the exception and fail in one expression, as in `size ==
// 16 || typeError(...)`.
bool typeError(const char* text) {
    PyErr_SetString(PyExc_TypeError, text);
    return false;
}

// A position: an integer that fits 32 signed bits is taken modulo 2^32
// (-1 is 4294967295); any other must lie in 0..4294967295.
bool positionOf(PyObject* item, uint32_t* position) {
    if (!PyLong_Check(item))
        return typeError("items in list must be integers");
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(item, &overflow);
    // -1 is both a valid value and the error mark, so the exception state decides which it is.
    if (value == -1 && PyErr_Occurred())
        return false;
    if (overflow == 0 && value >= INT32_MIN && value <= INT32_MAX) {
        *position = static_cast<uint32_t>(value);
        return true;
    }
    // Reached by values outside the signed 32-bit range: -3000000000 is refused here, while
    // 3000000000 passes both checks and is stored as it is. On overflow value is -1 whatever the
    // sign, but an overflow above was not yet told apart from a negative number.
    if (overflow < 0 || value < 0) {
        PyErr_SetString(PyExc_OverflowError, "can't convert negative int to unsigned");
        return false;
    }
    if (overflow > 0 || value > UINT32_MAX) {
        PyErr_SetString(PyExc_OverflowError, "int too large to convert to a 32-bit unsigned value");
        return false;
    }
    *position = static_cast<uint32_t>(value);
    return true;
}

bool fieldFromDict(PyObject* dict, const char* key, uint32_t* field) {
    PyObject* value = PyMapping_GetItemString(dict, key); // KeyError when missing
    if (value == nullptr)
        return false;
    // The field is written after a successful conversion, so a failed one leaves it as it was.
    int32_t converted = 0;
    const bool ok = zantBindAsInt32(value, &converted) == 0;
    Py_DECREF(value);
    if (ok)
        *field = static_cast<uint32_t>(converted);
    return ok;
}

// Same chaining as KT_PUT_FIELD, in the other direction: the first missing or unconvertible key
// ends the chain with its exception set.
#define KT_TAKE_FIELD(Record, field) &&fieldFromDict(dict, #field, &timing.field)

bool timingFromDict(PyObject* dict, ZantVideoTiming& timing) {
    // Accepts dictionary subclasses, whose own __getitem__ then supplies the values.
    if (!PyDict_Check(dict))
        return typeError("list must contain dictionaries");
    return true KT_ZANT_VIDEO_TIMING_FIELDS(KT_TAKE_FIELD);
}

#undef KT_TAKE_FIELD

} // namespace

PyObject* timingDict(const ZantVideoTiming& timing) {
    return recordDict(timing);
}

PyObject* systemModeDict(const ZantSystemVideoMode& mode) {
    return recordDict(mode);
}

PyObject* fanTempDict(const ZantFanTempValues& values) {
    return recordDict(values);
}

// A timing whose hTotal is 0 ends the array and is not part of the list.
PyObject* timingList(const ZantVideoTiming* timings) {
    return recordList<ZantVideoTiming, &ZantVideoTiming::hTotal>(timings);
}

PyObject* systemModeList(const ZantSystemVideoMode* modes) {
    return recordList<ZantSystemVideoMode, &ZantSystemVideoMode::width>(modes);
}

PyObject* floatList(const float* values, size_t count) {
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(count));
    for (size_t i = 0; list != nullptr && i < count; ++i) {
        // PyList_SET_ITEM takes over the item's reference, so there is nothing to release here.
        // Clearing a partly filled list is allowed, since its unfilled slots are null.
        PyObject* item = PyFloat_FromDouble(values[i]);
        if (item == nullptr)
            Py_CLEAR(list);
        else
            PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
    }
    return list;
}

PyObject* unsignedList(const uint32_t* values, size_t count) {
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(count));
    for (size_t i = 0; list != nullptr && i < count; ++i) {
        // Unlike the record fields, these words stay unsigned: 4294967295 is not shown as -1.
        PyObject* item = PyLong_FromUnsignedLong(values[i]);
        if (item == nullptr)
            Py_CLEAR(list);
        else
            PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
    }
    return list;
}

bool matrixFromList(PyObject* list, float (&matrix)[16]) {
    PyObject* items = snapshot(list);
    if (items == nullptr)
        return false;
    // The length is taken from the snapshot, so it still holds after an item's __float__ has
    // changed the caller's list.
    bool ok = PyList_GET_SIZE(items) == 16 || typeError("must be 16 value list");
    for (Py_ssize_t i = 0; ok && i < 16; ++i) {
        const double value = PyFloat_AsDouble(PyList_GET_ITEM(items, i));
        // PyFloat_AsDouble returns -1.0 on failure, so a genuine -1.0 is told apart by the absence
        // of an exception. After a failure the matrix is partly written and must not be used.
        ok = !(value == -1.0 && PyErr_Occurred());
        matrix[i] = narrow(value);
    }
    Py_DECREF(items);
    return ok;
}

bool positionsFromList(PyObject* list, uint32_t (&positions)[6]) {
    PyObject* items = snapshot(list);
    if (items == nullptr)
        return false;
    bool ok = PyList_GET_SIZE(items) == 6 || typeError("must be a 6 integer list");
    // Stops at the first bad item, leaving the later positions unwritten.
    for (Py_ssize_t i = 0; ok && i < 6; ++i)
        ok = positionOf(PyList_GET_ITEM(items, i), &positions[i]);
    Py_DECREF(items);
    return ok;
}

bool timingsFromList(PyObject* list, ZantVideoTiming** timings) {
    *timings = nullptr;
    PyObject* items = snapshot(list);
    if (items == nullptr)
        return false;
    const Py_ssize_t count = PyList_GET_SIZE(items);
    *timings = static_cast<ZantVideoTiming*>(
        std::calloc(static_cast<size_t>(count) + 1, sizeof(ZantVideoTiming)));
    // calloc's one extra, zeroed record ends the array, as its hTotal is 0; an empty list gives
    // just that record. The array is not freed here when an item fails, so *timings may be
    // non-null with a false result and the caller has to free it in both cases.
    bool ok = *timings != nullptr || (PyErr_NoMemory(), false);
    for (Py_ssize_t i = 0; ok && i < count; ++i)
        ok = timingFromDict(PyList_GET_ITEM(items, i), (*timings)[i]);
    Py_DECREF(items);
    return ok;
}

} // namespace kt::zant::module
