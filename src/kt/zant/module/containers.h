// The containers that the function wrappers exchange with scripts: timing,
// system mode and fan/temperature dictionaries keyed by field name, matrix
// lists (16 floats), position lists (6 unsigned 32-bit values) and mode lists
// (timing dictionaries).
#pragma once

#include "kt/bind/bind.h"
#include "kt/zant.h"

#include <cstdint>

namespace kt::zant::module {

PyObject* timingDict(const ZantVideoTiming& timing);
PyObject* systemModeDict(const ZantSystemVideoMode& mode);
PyObject* fanTempDict(const ZantFanTempValues& values);

// Lists of dictionaries, one per record up to the first whose hTotal (width)
// is 0; an empty list for a null array.
PyObject* timingList(const ZantVideoTiming* timings);
PyObject* systemModeList(const ZantSystemVideoMode* modes);

PyObject* floatList(const float* values, size_t count);
PyObject* unsignedList(const uint32_t* values, size_t count);

// Script lists to arrays. Each returns false with the error set:
// TypeError "not a list", "must be 16 value list", "must be a 6 integer list",
// "items in list must be integers", "list must contain dictionaries", or the
// interpreter's conversion error.
bool matrixFromList(PyObject* list, float (&matrix)[16]);
bool positionsFromList(PyObject* list, uint32_t (&positions)[6]);
// *timings receives a calloc'd array of n + 1 records, the last all zero;
// the caller frees it (also on failure, when it is not null).
bool timingsFromList(PyObject* list, ZantVideoTiming** timings);

} // namespace kt::zant::module
