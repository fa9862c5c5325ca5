/*
 * Lets callers reach parts of a DeviceState by text name, as runs of 32-bit words. A constant
 * table maps each name to an offset and a word count; findStateField looks up the entry, and
 * readField or writeField copies words at that offset. No lock is taken here, so access to a
 * shared state has to be guarded by the caller.
 */
#include "platform/sim/admin/state_fields.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace kt::sim {
namespace {

// The word count follows from the member's size: a uint32_t gives 1, an array of 8 of them gives
// 8. Changing a member's type or place in DeviceState therefore needs no edit here.
#define KT_STATE_FIELD(name, member)                                                               \
    StateField {                                                                                   \
        name, offsetof(DeviceState, member), uint32_t(sizeof(DeviceState::member) / 4)             \
    }
// The member's own name becomes the text name, so renaming a member also renames the field for
// callers. Entries whose two names differ use KT_STATE_FIELD directly.
#define KT_BOARD(member) KT_STATE_FIELD(#member, board.member)
#define KT_DIRECT(member) KT_STATE_FIELD(#member, direct.member)

// clang-format off
const StateField kFields[] = {
    KT_BOARD(gammaValues), KT_BOARD(gammaEnable), KT_BOARD(gammaRamp),
    KT_BOARD(customModeCount), KT_BOARD(customModes),
    KT_BOARD(genlockMode), KT_BOARD(swapInterval), KT_BOARD(swapTimeout), KT_BOARD(videoDelay),
    KT_BOARD(chanlockMode), KT_BOARD(subfunction15Calls), KT_BOARD(subfunction16Calls), KT_BOARD(subfunction17Value),
    KT_BOARD(genlockMethod), KT_BOARD(chanlockTestMode), KT_BOARD(videoOverlapEnable),
    KT_BOARD(videoOverlapPixels), KT_BOARD(sensorMode), KT_BOARD(syncMode),
    KT_BOARD(spatialTilingMode), KT_BOARD(spatialTile), KT_BOARD(intraSpatialTileMode),
    KT_BOARD(intraSpatialTile), KT_BOARD(supertilingMode), KT_BOARD(extTIEnable),
    KT_BOARD(extTIAttributes), KT_BOARD(multiMsaaMode), KT_BOARD(enhancedVideoMode),
    KT_BOARD(preSetModeDynamic), KT_BOARD(setModeDynamic), KT_BOARD(verticalSyncAlignStatus),
    KT_BOARD(currentTiming), KT_BOARD(subfunction3CValue), KT_BOARD(eventFileDumps),
    KT_STATE_FIELD("masterDcmSettings", direct.masterDcm),
    KT_STATE_FIELD("slaveDcmSettings", direct.slaveDcm), KT_DIRECT(masterDcmResets),
    KT_DIRECT(slaveDcmResets), KT_DIRECT(masterFifoResets), KT_DIRECT(slaveFifoResets),
    KT_STATE_FIELD("lm80Registers", direct.lm80),
    KT_STATE_FIELD("pinnedSensorSets", sensors.active),
    KT_STATE_FIELD("pinnedSensorReadings", sensors.reading),
    KT_STATE_FIELD("stockGammaLoaded", stockGamma.loaded),
    KT_STATE_FIELD("stockGammaRamp", stockGamma.payload),
    KT_STATE_FIELD("eventsLogged", events.count),
    KT_STATE_FIELD("desktopMode", desktop),
};
// clang-format on

#undef KT_DIRECT
#undef KT_BOARD
#undef KT_STATE_FIELD

} // namespace

// The span views the static table, so it stays valid for the whole run.
std::span<const StateField> stateFields() {
    return kFields;
}

// The match is exact, including case. An unknown name gives null, which must be checked before
// reading or writing.
const StateField* findStateField(std::string_view name) {
    for (const StateField& field : kFields)
        if (field.name == name)
            return &field;
    return nullptr;
}

std::vector<uint32_t> readField(const DeviceState& device, const StateField& field) {
    std::vector<uint32_t> words(field.words);
    std::memcpy(words.data(), reinterpret_cast<const uint8_t*>(&device) + field.offset,
                4 * size_t(field.words));
    return words;
}

// The shorter length wins: 3 words for an 8-word field change its first 12 bytes and keep the
// rest, while surplus words are ignored.
void writeField(DeviceState& device, const StateField& field, std::span<const uint32_t> words) {
    std::memcpy(reinterpret_cast<uint8_t*>(&device) + field.offset, words.data(),
                4 * std::min<size_t>(words.size(), field.words));
}

} // namespace kt::sim
