// The binding runtime: pointer strings, the live table, the appender and the
// constant installer (see bind.h).
#include "kt/bind/bind.h"

#include <array>
#include <climits>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_map>

namespace {

constexpr char kDigits[] = "0123456789abcdef";
constexpr size_t kPointerDigits = 2 * sizeof(void*);
// "_", the digits and at least nothing after them.
constexpr size_t kPointerPrefix = 1 + kPointerDigits;

// Every pointer handed out and not yet released, with the type it was made as.
std::unordered_map<const void*, const zantBindType*>& liveTable() {
    static auto* table = new std::unordered_map<const void*, const zantBindType*>();
    return *table;
}

const zantBindType* liveTypeOf(const void* pointer) {
    const auto& table = liveTable();
    const auto found = table.find(pointer);
    return found == table.end() ? nullptr : found->second;
}

// The name of the attribute that a wrapper-class instance keeps its string in,
// made once and held for the life of the process.
PyObject* thisName() {
    static PyObject* name = PyUnicode_InternFromString("this");
    return name;
}

// The value of each hex digit character, or -1 for any other character
// (upper-case letters included).
constexpr auto kDigitValues = [] {
    std::array<signed char, 256> values{};
    values.fill(-1);
    for (int i = 0; i < 16; ++i)
        values[static_cast<unsigned char>(kDigits[i])] = static_cast<signed char>(i);
    return values;
}();

// Decodes the digits after the "_". Each byte is assembled in one accumulator
// that is never cleared between bytes: a high digit sets it to digit * 16, a
// low digit is ORed in, and any other character leaves it as it is.
void* decodeDigits(const char* digits) {
    unsigned char bytes[sizeof(void*)];
    unsigned accumulator = 0;
    for (size_t i = 0; i < sizeof bytes; ++i) {
        const int high = kDigitValues[static_cast<unsigned char>(digits[2 * i])];
        if (high >= 0)
            accumulator = static_cast<unsigned>(high) << 4;
        const int low = kDigitValues[static_cast<unsigned char>(digits[2 * i + 1])];
        if (low >= 0)
            accumulator |= static_cast<unsigned>(low);
        bytes[i] = static_cast<unsigned char>(accumulator);
    }
    void* pointer = nullptr;
    std::memcpy(&pointer, bytes, sizeof pointer);
    return pointer;
}

enum class Decoded { Pointer, Failed };

// The text of a pointer string, or of the "this" attribute of an object that
// stands for one. Empty data with ok false when the object has neither.
struct Text {
    bool ok = false;
    std::string_view text;
};

Text textOf(PyObject* string) {
    if (PyUnicode_IS_COMPACT_ASCII(string)) // every pointer string the module makes
        return {true,
                {static_cast<const char*>(PyUnicode_DATA(string)),
                 static_cast<size_t>(PyUnicode_GET_LENGTH(string))}};
    Py_ssize_t length = 0;
    const char* data = PyUnicode_AsUTF8AndSize(string, &length);
    if (data == nullptr) {
        PyErr_Clear(); // not encodable (lone surrogates): simply no pointer
        return {};
    }
    return {true, {data, static_cast<size_t>(length)}};
}

// Steps 3 to 5 of decoding: a pointer string to a pointer, with the type-name
// test when `typeName` is given.
Decoded decodeString(PyObject* string, const char* typeName, void** pointer) {
    *pointer = nullptr;
    const Text view = textOf(string);
    if (!view.ok)
        return Decoded::Failed;
    if (view.text.empty() || view.text[0] != '_')
        return view.text == "NULL" ? Decoded::Pointer : Decoded::Failed;
    if (view.text.size() < kPointerPrefix ||
        (typeName != nullptr && view.text.substr(kPointerPrefix) != typeName))
        return Decoded::Failed;
    *pointer = decodeDigits(view.text.data() + 1);
    return Decoded::Pointer;
}

// Changes with every change of the live table.
uint64_t liveGeneration = 1;

// The last pointer string that named a live object, with what it named. A
// script passes the same context string call after call; this answers those
// calls without decoding. The string is held, so that its address cannot come
// back as another string; any change of the live table makes the entry stale.
struct LastDecoded {
    PyObject* string = nullptr;
    const char* typeName = nullptr;
    void* pointer = nullptr;
    const zantBindType* live = nullptr;
    uint64_t generation = 0;
} lastDecoded;

void remember(PyObject* string, const char* typeName, void* pointer, const zantBindType* live) {
    PyObject* previous = lastDecoded.string;
    lastDecoded = {Py_NewRef(string), typeName, pointer, live, liveGeneration};
    Py_XDECREF(previous); // an exact str: releasing it runs no script code
}

// Steps 1 to 5: `object` to a pointer and the type it lives as (null when it
// is not live). Failed when `object` names no pointer of the type name.
Decoded resolve(PyObject* object, const char* typeName, void** pointer, const zantBindType** live) {
    *pointer = nullptr;
    *live = nullptr;
    if (object == Py_None)
        return Decoded::Pointer;
    if (object == lastDecoded.string && typeName == lastDecoded.typeName &&
        lastDecoded.generation == liveGeneration) {
        *pointer = lastDecoded.pointer;
        *live = lastDecoded.live;
        return Decoded::Pointer;
    }
    PyObject* string = object;
    PyObject* held = nullptr;
    if (!PyUnicode_Check(object)) {
        held = PyObject_GetAttr(object, thisName());
        if (held == nullptr)
            PyErr_Clear();
        if (held == nullptr || !PyUnicode_Check(held)) {
            Py_XDECREF(held);
            return Decoded::Failed;
        }
        string = held;
    }
    Decoded result = decodeString(string, typeName, pointer);
    if (result == Decoded::Pointer && *pointer != nullptr) {
        *live = liveTypeOf(*pointer);
        if (*live != nullptr && PyUnicode_CheckExact(string))
            remember(string, typeName, *pointer, *live);
    }
    Py_XDECREF(held);
    return result;
}

int typeError(const zantBindType* type) {
    if (type == nullptr)
        PyErr_SetString(PyExc_TypeError, "Expected a pointer");
    else
        PyErr_Format(PyExc_TypeError, "Type error. Expected %s", type->name);
    return -1;
}

PyObject* newPointerString(void* pointer, const zantBindType* type) {
    const size_t nameLength = std::strlen(type->name);
    char stackText[kPointerPrefix + 64];
    char* text = stackText;
    if (kPointerPrefix + nameLength > sizeof stackText) {
        text = static_cast<char*>(PyMem_Malloc(kPointerPrefix + nameLength));
        if (text == nullptr)
            return PyErr_NoMemory();
    }
    unsigned char bytes[sizeof(void*)];
    std::memcpy(bytes, &pointer, sizeof bytes);
    text[0] = '_';
    for (size_t i = 0; i < sizeof bytes; ++i) {
        text[1 + 2 * i] = kDigits[bytes[i] >> 4];
        text[2 + 2 * i] = kDigits[bytes[i] & 0xF];
    }
    std::memcpy(text + kPointerPrefix, type->name, nameLength);
    PyObject* string =
        PyUnicode_FromStringAndSize(text, static_cast<Py_ssize_t>(kPointerPrefix + nameLength));
    if (text != stackText)
        PyMem_Free(text);
    return string;
}

// The interpreter's own error for an object without an integer conversion.
int notAnInteger(PyObject* object) {
    PyLong_AsLong(object);
    if (!PyErr_Occurred())
        PyErr_Format(PyExc_TypeError, "an integer is required (got type %.200s)",
                     Py_TYPE(object)->tp_name);
    return -1;
}

} // namespace

PyObject* zantBindNewPointer(void* pointer, const zantBindType* type, int owner) {
    if (pointer == nullptr)
        Py_RETURN_NONE;
    PyObject* string = newPointerString(pointer, type);
    if (string == nullptr || type->wrapperClass == nullptr)
        return string;
    // The class's own error is passed on: the caller then still owns what the
    // pointer points to and releases it.
    PyObject* instance = PyObject_CallOneArg(type->wrapperClass, string);
    Py_DECREF(string);
    if (instance != nullptr && owner == 1) {
        PyObject* one = PyLong_FromLong(1);
        if (one == nullptr || PyObject_SetAttrString(instance, "thisown", one) < 0)
            Py_CLEAR(instance);
        Py_XDECREF(one);
    }
    return instance;
}

int zantBindGetPointer(PyObject* object, const zantBindType* type, void** pointer) {
    const zantBindType* live = nullptr;
    if (resolve(object, type == nullptr ? nullptr : type->name, pointer, &live) ==
            Decoded::Failed ||
        (*pointer != nullptr && (live == nullptr || (type != nullptr && live != type)))) {
        *pointer = nullptr;
        return typeError(type);
    }
    return 0;
}

int zantBindGetObject(PyObject* object, const zantBindType* liveAs, void** pointer) {
    const zantBindType* live = nullptr;
    if (resolve(object, nullptr, pointer, &live) == Decoded::Failed ||
        (*pointer != nullptr && live != liveAs)) {
        *pointer = nullptr;
        return typeError(nullptr);
    }
    return 0;
}

int zantBindTrack(void* pointer, const zantBindType* type) {
    try {
        liveTable()[pointer] = type;
        ++liveGeneration;
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
        return -1;
    }
    return 0;
}

void zantBindForget(void* pointer) {
    liveTable().erase(pointer);
    ++liveGeneration;
}

int zantBindIsLive(const void* pointer, const zantBindType* type) {
    return pointer != nullptr && liveTypeOf(pointer) == type ? 1 : 0;
}

int zantBindRequireLive(const void* pointer, const zantBindType* type, int typed) {
    if (pointer == nullptr || zantBindIsLive(pointer, type))
        return 0;
    return typeError(typed ? type : nullptr);
}

PyObject* zantBindAppendOutput(PyObject* result, PyObject* value) {
    if (value == nullptr) {
        Py_XDECREF(result);
        return nullptr;
    }
    if (result == nullptr)
        return value;
    if (result == Py_None) {
        Py_DECREF(result);
        return value;
    }
    PyObject* appended = nullptr;
    if (PyTuple_CheckExact(result)) {
        // (code, outputs so far): one new tuple, no temporaries.
        const Py_ssize_t size = PyTuple_GET_SIZE(result);
        appended = PyTuple_New(size + 1);
        if (appended != nullptr) {
            for (Py_ssize_t i = 0; i < size; ++i)
                PyTuple_SET_ITEM(appended, i, Py_NewRef(PyTuple_GET_ITEM(result, i)));
            PyTuple_SET_ITEM(appended, size, Py_NewRef(value));
        }
    } else if (!PyTuple_Check(result)) {
        // The code alone so far: (code, value).
        appended = PyTuple_New(2);
        if (appended != nullptr) {
            PyTuple_SET_ITEM(appended, 0, Py_NewRef(result));
            PyTuple_SET_ITEM(appended, 1, Py_NewRef(value));
        }
    } else {
        // A tuple subtype: its own concatenation decides the result.
        PyObject* tail = PyTuple_Pack(1, value);
        if (tail != nullptr)
            appended = PySequence_Concat(result, tail);
        Py_XDECREF(tail);
    }
    Py_DECREF(result);
    Py_DECREF(value);
    return appended;
}

void zantBindInstallConstants(PyObject* dictionary, const zantBindConstant* table) {
    for (const zantBindConstant* row = table; row->kind != zantBindConstantEnd; ++row) {
        PyObject* value = nullptr;
        if (row->kind == zantBindConstantInteger)
            value = PyLong_FromLong(row->integerValue);
        else if (row->kind == zantBindConstantFloat)
            value = PyFloat_FromDouble(row->floatValue);
        else
            continue;
        // A constant that cannot be made or stored is left out; the rest go in.
        if (value == nullptr || PyDict_SetItemString(dictionary, row->name, value) < 0)
            PyErr_Clear();
        Py_XDECREF(value);
    }
}

void zantBindRegisterClass(zantBindType* type, PyObject* wrapperClass) {
    Py_INCREF(wrapperClass);
    // The earlier class stays alive through its own instances; the type's
    // reference to it is given back.
    Py_XSETREF(type->wrapperClass, wrapperClass);
}

int zantBindAsInt32(PyObject* object, int32_t* value) {
    PyObject* number = nullptr;
    if (PyLong_Check(object)) {
        Py_INCREF(object);
        number = object;
    } else {
        const PyNumberMethods* methods = Py_TYPE(object)->tp_as_number;
        if (PyFloat_Check(object) ||
            (methods != nullptr && (methods->nb_int != nullptr || methods->nb_index != nullptr)))
            number = PyNumber_Long(object); // floats are cut toward zero
        else
            return notAnInteger(object);
        if (number == nullptr)
            return -1;
    }
    const long wide = PyLong_AsLong(number);
    Py_DECREF(number);
    if (wide == -1 && PyErr_Occurred())
        return -1;
    if (wide > INT32_MAX) {
        PyErr_SetString(PyExc_OverflowError, "signed integer is greater than maximum");
        return -1;
    }
    if (wide < INT32_MIN) {
        PyErr_SetString(PyExc_OverflowError, "signed integer is less than minimum");
        return -1;
    }
    *value = static_cast<int32_t>(wide);
    return 0;
}
