// The type table of _zant.
#include "kt/zant/module/types.h"

namespace kt::zant::module {

zantBindType videoTimingType{"_p_ZantVideoTiming", nullptr};
zantBindType systemVideoModeType{"_p_ZantSystemVideoMode", nullptr};
zantBindType fanTempValuesType{"_p_ZantFanTempValues", nullptr};
zantBindType contextType{"_ZantContext", nullptr};
zantBindType longType{"_p_long", nullptr};
zantBindType unsignedLongType{"_p_unsigned_long", nullptr};

namespace {

// Holds pointers, so that registration resets the very objects that RecordInfo and the argument
// kinds refer to; copies would leave those untouched.
zantBindType* const zantBindTypeTable[] = {
    &videoTimingType, &systemVideoModeType, &fanTempValuesType, &contextType,
    &longType,        &unsignedLongType,
};

bool typeTableRegistered = false;

} // namespace

void registerTypeTable() {
    // Initialising the module again must not clear the wrapper classes that scripts have
    // registered since the first time.
    if (typeTableRegistered)
        return;
    for (zantBindType* type : zantBindTypeTable)
        type->wrapperClass = nullptr;
    typeTableRegistered = true;
}

} // namespace kt::zant::module
