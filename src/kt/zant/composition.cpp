// Multi-chip composition: how the chips share the work and the picture.
// Spatial and intra spatial tiling, supertiling, multi-chip antialiasing,
// ext TI and video overlap are kept by the driver, one board escape pair
// each (a table of descriptors below); the supertile state of each chip
// lives in that chip's registry key, where the driver reads it.
#include "kt/zant/context.h"
#include "kt/zant/options.h"
#include "kt/zant/settings_store.h"

using namespace kt::zant;
using escape::BoardSubfunction;

namespace {

// Each id is an index into kCompositionOptions, so both lists must keep the same order:
// kSupertilingMode is 4 and picks the fifth row. The compile-time check below sees a row but not
// its id, so swapping two rows without their ids would still build and would send the wrong
// subfunction.
enum CompositionOptionId {
    kSpatialTilingMode,
    kSpatialTile,
    kIntraSpatialTileMode,
    kIntraSpatialTile,
    // The driver's mode, not the per-chip state that zantSetSupertileState writes to the registry.
    // Its row is the only one here with a gate.
    kSupertilingMode,
    kMultiMSAAMode,
    kExtTIEnable,
    kExtTIAttributes,
    kVideoOverlapEnable,
    kVideoOverlapPixels,
};

// clang-format off
constexpr EscapeOption kCompositionOptions[] = {
    {BoardSubfunction::SetSpatialTilingMode, BoardSubfunction::GetSpatialTilingMode,
     1, Accepted::upTo(ZANT_SPATIAL_TILING_ENABLE_SCISSOR), Gate::None},
    {BoardSubfunction::SetSpatialTile, BoardSubfunction::GetSpatialTile,
     4, Accepted::any(), Gate::None},
    {BoardSubfunction::SetIntraSpatialTileMode, BoardSubfunction::GetIntraSpatialTileMode,
     1, Accepted::any(), Gate::None},
    {BoardSubfunction::SetIntraSpatialTile, BoardSubfunction::GetIntraSpatialTile,
     5, Accepted::any(), Gate::None},
    {BoardSubfunction::SetSupertilingMode, BoardSubfunction::GetSupertilingMode,
     1, Accepted::oneOf(ZANT_SUPERTILING_DISABLE, ZANT_SUPERTILING_2X, ZANT_SUPERTILING_4X),
     Gate::Not710Series},
    {BoardSubfunction::SetMultiChipAntialiasingMode, BoardSubfunction::GetMultiChipAntialiasingMode,
     1, Accepted::upTo(ZANT_MULTI_MSAA_DISABLE), Gate::None},
    {BoardSubfunction::SetExtTIEnable, BoardSubfunction::GetExtTIEnable,
     1, Accepted::any(), Gate::None},
    {BoardSubfunction::SetExtTIAttributes, BoardSubfunction::GetExtTIAttributes,
     2, Accepted::any(), Gate::None},
    {BoardSubfunction::SetVideoOverlapEnable, BoardSubfunction::GetVideoOverlapEnable,
     1, Accepted::any(), Gate::None},
    {BoardSubfunction::SetVideoOverlapPixels, BoardSubfunction::GetVideoOverlapPixels,
     1, Accepted::any(), Gate::None},
};
// clang-format on

consteval bool compositionOptionsMatchTheDriver() {
    // Holds each descriptor against the board escape table and gives up at the first mismatch. The
    // failed assertion therefore does not tell which row is wrong.
    for (const EscapeOption& option : kCompositionOptions)
        if (!matchesEscapeTable(option))
            return false;
    return true;
}
static_assert(compositionOptionsMatchTheDriver());

// Packs the words into an array whose length is the number of arguments, so each wrapper must pass
// as many as its row declares, such as 4 for kSpatialTile. Nothing is checked here: the context
// goes on unread to setEscapeOption, together with the row that holds the accepted values and the
// gate.
template <typename... Words>
int32_t set(ZantContext context, CompositionOptionId id, Words... words) {
    // The braces reject a signed or wider variable at compile time, so no word is silently
    // converted on its way to the driver.
    const uint32_t values[] = {words...};
    return setEscapeOption(context, kCompositionOptions[id], values);
}

// The reading twin of set, using the same row. The pointers are gathered in argument order and not
// looked at, so a null one reaches getEscapeOption as it is.
template <typename... Outs>
int32_t get(ZantContext context, CompositionOptionId id, Outs*... outs) {
    uint32_t* const targets[] = {outs...};
    return getEscapeOption(context, kCompositionOptions[id], targets);
}

// The supertile state: rows 25 to 30 of one chip's key, in argument order.
constexpr uint32_t kSupertileRows = 6;

// Sends no escape: the six values go straight into the chip's registry key. A null context gives
// ZANT_INVALID_PARAMETER and a stock adapter ZANT_FUNCTION_NOT_SUPPORTED, both before anything is
// written.
int32_t setSupertileState(ZantContext context, uint32_t chip,
                          const uint32_t (&values)[kSupertileRows]) {
    // Must come first, since it also turns away a null context and the lines below dereference it
    // for driverKeyPath.
    if (Refusal refused = refuseStockAdapter(context))
        return *refused;
    // The first write decides the result; the others are not examined, as the
    // driver reads each value on its own.
    if (!zantWriteChipSetting(context->driverKeyPath, chip, row::kSuperTileEnable, values[0]))
        return ZANT_INVALID_PARAMETER;
    // Relies on the six rows being consecutive: values[1], the size, goes to row 26 and values[5],
    // the group, to row 30. If the enable write failed, this loop is not reached.
    for (uint32_t i = 1; i < kSupertileRows; ++i)
        zantWriteChipSetting(context->driverKeyPath, chip, row::kSuperTileEnable + i, values[i]);
    return ZANT_NO_ERROR;
}

// Reads back what setSupertileState stores, with the same refusals in the same order.
int32_t getSupertileState(ZantContext context, uint32_t chip,
                          uint32_t* const (&outs)[kSupertileRows]) {
    if (Refusal refused = refuseStockAdapter(context))
        return *refused;
    // All six pointers are tested before the first read, so a null in the last place leaves the
    // caller's other five variables untouched.
    for (uint32_t* out : outs)
        if (out == nullptr)
            return ZANT_INVALID_PARAMETER;
    // A read fails only when the chip key can be neither opened nor created;
    // a missing value gives the row's default.
    if (!zantReadChipSetting(context->driverKeyPath, chip, row::kSuperTileEnable, outs[0]))
        return ZANT_INVALID_PARAMETER;
    // Like the later writes in setSupertileState, these reads do not affect the result; the enable
    // row, read above, has already decided it.
    for (uint32_t i = 1; i < kSupertileRows; ++i)
        zantReadChipSetting(context->driverKeyPath, chip, row::kSuperTileEnable + i, outs[i]);
    return ZANT_NO_ERROR;
}

} // namespace

extern "C" {

// clang-format off
ZANT_API int32_t ZANT_CALL zantSetSpatialTilingMode(ZantContext c, uint32_t mode) { return set(c, kSpatialTilingMode, mode); }
// A setter and its getter name the same id, here and in the pairs below, so one table row
// describes both directions.
ZANT_API int32_t ZANT_CALL zantGetSpatialTilingMode(ZantContext c, uint32_t* mode) { return get(c, kSpatialTilingMode, mode); }
ZANT_API int32_t ZANT_CALL zantSetSpatialTile(ZantContext c, uint32_t t0, uint32_t t1, uint32_t t2, uint32_t t3) { return set(c, kSpatialTile, t0, t1, t2, t3); }
ZANT_API int32_t ZANT_CALL zantGetSpatialTile(ZantContext c, uint32_t* t0, uint32_t* t1, uint32_t* t2, uint32_t* t3) { return get(c, kSpatialTile, t0, t1, t2, t3); }
ZANT_API int32_t ZANT_CALL zantSetIntraSpatialTileMode(ZantContext c, uint32_t mode) { return set(c, kIntraSpatialTileMode, mode); }
ZANT_API int32_t ZANT_CALL zantGetIntraSpatialTileMode(ZantContext c, uint32_t* mode) { return get(c, kIntraSpatialTileMode, mode); }
// The widest option: five words make an input of 8 + 5 * 4 = 28 bytes, and the getter's answer is
// 20 bytes.
ZANT_API int32_t ZANT_CALL zantSetIntraSpatialTile(ZantContext c, uint32_t t0, uint32_t t1, uint32_t t2, uint32_t t3, uint32_t t4) { return set(c, kIntraSpatialTile, t0, t1, t2, t3, t4); }
ZANT_API int32_t ZANT_CALL zantGetIntraSpatialTile(ZantContext c, uint32_t* t0, uint32_t* t1, uint32_t* t2, uint32_t* t3, uint32_t* t4) { return get(c, kIntraSpatialTile, t0, t1, t2, t3, t4); }
// The row accepts just the three listed supertiling constants and carries Gate::Not710Series; both
// travel with the row to setEscapeOption.
ZANT_API int32_t ZANT_CALL zantSetSupertilingMode(ZantContext c, uint32_t mode) { return set(c, kSupertilingMode, mode); }
ZANT_API int32_t ZANT_CALL zantGetSupertilingMode(ZantContext c, uint32_t* mode) { return get(c, kSupertilingMode, mode); }
ZANT_API int32_t ZANT_CALL zantSetMultiMSAAMode(ZantContext c, uint32_t mode) { return set(c, kMultiMSAAMode, mode); }
ZANT_API int32_t ZANT_CALL zantGetMultiMSAAMode(ZantContext c, uint32_t* mode) { return get(c, kMultiMSAAMode, mode); }
ZANT_API int32_t ZANT_CALL zantSetExtTIEnable(ZantContext c, uint32_t enable) { return set(c, kExtTIEnable, enable); }
ZANT_API int32_t ZANT_CALL zantGetExtTIEnable(ZantContext c, uint32_t* enable) { return get(c, kExtTIEnable, enable); }
ZANT_API int32_t ZANT_CALL zantSetExtTIAttributes(ZantContext c, uint32_t a0, uint32_t a1) { return set(c, kExtTIAttributes, a0, a1); }
ZANT_API int32_t ZANT_CALL zantGetExtTIAttributes(ZantContext c, uint32_t* a0, uint32_t* a1) { return get(c, kExtTIAttributes, a0, a1); }
ZANT_API int32_t ZANT_CALL zantSetVideoOverlapEnable(ZantContext c, uint32_t enable) { return set(c, kVideoOverlapEnable, enable); }
ZANT_API int32_t ZANT_CALL zantGetVideoOverlapEnable(ZantContext c, uint32_t* enable) { return get(c, kVideoOverlapEnable, enable); }
ZANT_API int32_t ZANT_CALL zantSetVideoOverlapPixels(ZantContext c, uint32_t pixels) { return set(c, kVideoOverlapPixels, pixels); }
ZANT_API int32_t ZANT_CALL zantGetVideoOverlapPixels(ZantContext c, uint32_t* pixels) { return get(c, kVideoOverlapPixels, pixels); }
// clang-format on

ZANT_API int32_t ZANT_CALL zantSetSupertileState(ZantContext c, uint32_t chip, uint32_t enable,
                                                 uint32_t size, uint32_t topology, uint32_t x,
                                                 uint32_t y, uint32_t group) {
    // The list order is the row order, enable at row 25 through group at row 30. Swapping x and y
    // here would store each under the other's row. The temporary array lives until the call
    // returns.
    return setSupertileState(c, chip, {enable, size, topology, x, y, group});
}

ZANT_API int32_t ZANT_CALL zantGetSupertileState(ZantContext c, uint32_t chip, uint32_t* enable,
                                                 uint32_t* size, uint32_t* topology, uint32_t* x,
                                                 uint32_t* y, uint32_t* group) {
    // Must list the pointers in the same order as the setter lists its values, or a state would
    // not read back as it was written.
    return getSupertileState(c, chip, {enable, size, topology, x, y, group});
}

} // extern "C"
