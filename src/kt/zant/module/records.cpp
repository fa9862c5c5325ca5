// Records in native memory for scripts. A record travels as a pointer string
// of its type (or a wrapper-class instance holding one) and is accepted only
// while it lives: from its new_ function to its delete_ function.
#include "kt/zant/module/records.h"

#include "kt/zant/module/fields.h"
#include "kt/zant/module/types.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <type_traits>
#include <utility>

namespace kt::zant::module {
namespace {

using bind::Text;

// How a field of each C type is set: its argument codes, and the value that the
// argument parser fills in (integer fields of the 32-bit unsigned kind are
// converted after the record, the others by the parser before it).
template <class T> struct FieldKind;

template <> struct FieldKind<uint32_t> { static constexpr Text codes{"OO"}; };

template <> struct FieldKind<int32_t> { static constexpr Text codes{"Oi"}; };

template <> struct FieldKind<double> { static constexpr Text codes{"Od"}; };

// The record that `object` names, or null for None / "NULL"; false with the
// TypeError of the record's type when it names none of this type.
template <class Record> bool recordOf(PyObject* object, Record** record) {
    void* pointer = nullptr;
    if (zantBindGetPointer(object, RecordInfo<Record>::type, &pointer) < 0)
        return false;
    *record = static_cast<Record*>(pointer);
    return true;
}

template <class Record, auto Member, Text FieldName> struct Field {
    using Value = std::remove_reference_t<decltype(std::declval<Record&>().*Member)>;
    static constexpr auto prefix = RecordInfo<Record>::name + "_" + FieldName;
    static constexpr auto setName = prefix + "_set";
    static constexpr auto getName = prefix + "_get";
    static constexpr auto setFormat = FieldKind<Value>::codes + ":" + setName;
    static constexpr auto getFormat = "O:" + getName;

    // What the argument parser gives: the object itself for "O" (converted
    // after the record), an int for "i", a double for "d".
    using ParsedValue =
        std::conditional_t<std::is_same_v<Value, uint32_t>, PyObject*,
                           std::conditional_t<std::is_same_v<Value, int32_t>, int, double>>;

    static PyObject* set(PyObject*, PyObject* args) {
        PyObject* object = nullptr;
        ParsedValue parsed{};
        Record* record = nullptr;
        int32_t converted = 0;
        if (!PyArg_ParseTuple(args, setFormat.c_str(), &object, &parsed) ||
            !recordOf(object, &record))
            return nullptr;
        if constexpr (std::is_same_v<Value, uint32_t>) {
            // The conversion can run script code that deletes the record.
            if (zantBindAsInt32(parsed, &converted) < 0 ||
                zantBindRequireLive(record, RecordInfo<Record>::type, 1) < 0)
                return nullptr;
        }
        if (record == nullptr)
            Py_RETURN_NONE; // a null record stores nothing
        if constexpr (std::is_same_v<Value, uint32_t>)
            record->*Member = static_cast<uint32_t>(converted);
        else
            record->*Member = parsed;
        Py_RETURN_NONE;
    }

    static PyObject* get(PyObject*, PyObject* args) {
        PyObject* object = nullptr;
        Record* record = nullptr;
        if (!PyArg_ParseTuple(args, getFormat.c_str(), &object) || !recordOf(object, &record))
            return nullptr;
        if (record == nullptr)
            Py_RETURN_NONE; // nothing to read through a null record
        if constexpr (std::is_same_v<Value, double>)
            return PyFloat_FromDouble(record->*Member);
        else
            return PyLong_FromLong(static_cast<int32_t>(record->*Member));
    }
};

template <class Record> struct Lifetime {
    static constexpr auto newName = "new_" + RecordInfo<Record>::name;
    static constexpr auto deleteName = "delete_" + RecordInfo<Record>::name;
    static constexpr auto registerName = RecordInfo<Record>::name + "_vornregister";
    static constexpr auto newFormat = ":" + newName;
    static constexpr auto deleteFormat = "O:" + deleteName;

    static PyObject* make(PyObject*, PyObject* args) {
        if (!PyArg_ParseTuple(args, newFormat.c_str()))
            return nullptr;
        auto* record = static_cast<Record*>(std::calloc(1, sizeof(Record)));
        if (record == nullptr)
            Py_RETURN_NONE;
        zantBindType* type = RecordInfo<Record>::type;
        PyObject* result =
            zantBindTrack(record, type) < 0 ? nullptr : zantBindNewPointer(record, type, 1);
        // Nobody holds the record: it goes with the failure (the wrapper
        // class's own error is passed on), unless the class already deleted
        // it through delete_ before it failed.
        if (result == nullptr && zantBindIsLive(record, type)) {
            zantBindForget(record);
            std::free(record);
        }
        return result;
    }

    static PyObject* destroy(PyObject*, PyObject* args) {
        PyObject* object = nullptr;
        Record* record = nullptr;
        if (!PyArg_ParseTuple(args, deleteFormat.c_str(), &object) || !recordOf(object, &record))
            return nullptr;
        if (record != nullptr) {
            zantBindForget(record);
            std::free(record);
        }
        Py_RETURN_NONE;
    }

    static PyObject* registerClass(PyObject*, PyObject* args) {
        PyObject* wrapperClass = nullptr;
        if (!PyArg_ParseTuple(args, "O", &wrapperClass))
            return nullptr;
        zantBindRegisterClass(RecordInfo<Record>::type, wrapperClass);
        Py_RETURN_NONE;
    }
};

constexpr PyMethodDef method(const char* name, PyCFunction function) {
    return {name, function, METH_VARARGS, nullptr};
}

// Each field's setter and getter, then the constructor, the destructor and
// the class registration.
template <class Record, class... Fields> constexpr auto recordTable() {
    using L = Lifetime<Record>;
    std::array<PyMethodDef, 2 * sizeof...(Fields) + 3> table{};
    const PyMethodDef setters[] = {method(Fields::setName.c_str(), Fields::set)...};
    const PyMethodDef getters[] = {method(Fields::getName.c_str(), Fields::get)...};
    for (size_t i = 0; i < sizeof...(Fields); ++i) {
        table[2 * i] = setters[i];
        table[2 * i + 1] = getters[i];
    }
    table[2 * sizeof...(Fields)] = method(L::newName.c_str(), L::make);
    table[2 * sizeof...(Fields) + 1] = method(L::deleteName.c_str(), L::destroy);
    table[2 * sizeof...(Fields) + 2] = method(L::registerName.c_str(), L::registerClass);
    return table;
}

#define KT_FIELD(Record, field) , Field<Record, &Record::field, Text{#field}>

constexpr auto kVideoTimingMethods =
    recordTable<ZantVideoTiming KT_ZANT_VIDEO_TIMING_FIELDS(KT_FIELD)>();
constexpr auto kSystemVideoModeMethods =
    recordTable<ZantSystemVideoMode KT_ZANT_SYSTEM_VIDEO_MODE_FIELDS(KT_FIELD)>();
constexpr auto kFanTempValuesMethods =
    recordTable<ZantFanTempValues KT_ZANT_FAN_TEMP_VALUES_FIELDS(KT_FIELD)>();

#undef KT_FIELD

template <size_t... N> constexpr auto join(const std::array<PyMethodDef, N>&... tables) {
    std::array<PyMethodDef, (N + ...)> joined{};
    size_t next = 0;
    ((std::copy(tables.begin(), tables.end(), joined.begin() + static_cast<ptrdiff_t>(next)),
      next += N),
     ...);
    return joined;
}

constexpr auto kRecordMethods =
    join(kVideoTimingMethods, kSystemVideoModeMethods, kFanTempValuesMethods);
static_assert(kRecordMethods.size() == 59);

} // namespace

std::span<const PyMethodDef> recordMethods() {
    return kRecordMethods;
}

} // namespace kt::zant::module
