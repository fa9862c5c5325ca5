// The pointer types of _zant: the three records, the context and the two
// answer places that zantVerticalSyncAlign and zantGetMatricesSameAsChip take.
#pragma once

#include "kt/bind/bind.h"
#include "kt/bind/text.h"
#include "kt/zant.h"

namespace kt::zant::module {

extern zantBindType videoTimingType;     // _p_ZantVideoTiming
extern zantBindType systemVideoModeType; // _p_ZantSystemVideoMode
extern zantBindType fanTempValuesType;   // _p_ZantFanTempValues
extern zantBindType contextType;         // _ZantContext
extern zantBindType longType;            // _p_long
extern zantBindType unsignedLongType;    // _p_unsigned_long

// Registers the type table, every type without a class, on the first call in
// the process; later calls leave the table and its classes as they are.
void registerTypeTable();

// The record behind each record type.
template <class Record> struct RecordInfo;

template <> struct RecordInfo<ZantVideoTiming> {
    static constexpr bind::Text name{"ZantVideoTiming"};
    static constexpr zantBindType* type = &videoTimingType;
};

template <> struct RecordInfo<ZantSystemVideoMode> {
    static constexpr bind::Text name{"ZantSystemVideoMode"};
    static constexpr zantBindType* type = &systemVideoModeType;
};

template <> struct RecordInfo<ZantFanTempValues> {
    static constexpr bind::Text name{"ZantFanTempValues"};
    static constexpr zantBindType* type = &fanTempValuesType;
};

} // namespace kt::zant::module
