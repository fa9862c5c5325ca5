/*
 * Gives named access to the parts of a DeviceState as runs of 32-bit words. The macros build one
 * constant table of names, byte offsets and word counts; findStateField turns a name into an
 * entry, and readField and writeField copy memory at the place that entry describes. The copies go
 * straight to the DeviceState passed in and take no lock themselves.
 */
#include "platform/sim/state_fields.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace kt::sim {
namespace {

// The offset is in bytes but the size in 32-bit words: a uint32_t[3] member gives 12 / 4 = 3.
#define KT_STATE_FIELD(name, member)                                                               \
    StateField {                                                                                   \
        name, offsetof(DeviceState, member), uint32_t(sizeof(DeviceState::member) / 4)             \
    }
// The # turns the member's own spelling into the public name, so renaming a board member also
// renames its entry.
#define KT_BOARD(member) KT_STATE_FIELD(#member, board.member)
#define KT_DIRECT(member) KT_STATE_FIELD(#member, direct.member)

// clang-format off
const StateField kFields[] = {
    KT_BOARD(gammaValues), KT_BOARD(gammaEnable), KT_BOARD(gammaRamp),
    KT_BOARD(customModeCount), KT_BOARD(customModes),
    KT_BOARD(genlockMode), KT_BOARD(swapInterval), KT_BOARD(swapTimeout), KT_BOARD(videoDelay),
    KT_BOARD(chanlockMode), KT_BOARD(command15Count), KT_BOARD(command16Count), KT_BOARD(value17),
    KT_BOARD(genlockMethod), KT_BOARD(chanlockTest), KT_BOARD(overlapEnable),
    KT_BOARD(overlapPixels), KT_BOARD(sensorMode), KT_BOARD(syncMode),
    KT_BOARD(spatialTilingMode), KT_BOARD(spatialTile), KT_BOARD(intraTileMode),
    KT_BOARD(intraTile), KT_BOARD(supertilingMode), KT_BOARD(extTIEnable),
    KT_BOARD(extTIAttributes), KT_BOARD(multiMsaaMode), KT_BOARD(enhancedVideoMode),
    KT_BOARD(modeDynamicPre), KT_BOARD(modeDynamic), KT_BOARD(vsyncAlignStatus),
    KT_BOARD(currentTiming), KT_BOARD(value3C), KT_BOARD(eventDumps),
    KT_DIRECT(masterDcm), KT_DIRECT(slaveDcm), KT_DIRECT(masterDcmResets),
    KT_DIRECT(slaveDcmResets), KT_DIRECT(masterFifoResets), KT_DIRECT(slaveFifoResets),
    KT_DIRECT(lm80),
    KT_STATE_FIELD("sensorOverrideActive", sensors.active),
    KT_STATE_FIELD("sensorOverride", sensors.reading),
    KT_STATE_FIELD("stockGammaLoaded", stockGamma.loaded),
    KT_STATE_FIELD("stockGamma", stockGamma.payload),
    KT_STATE_FIELD("eventCount", events.count),
    KT_STATE_FIELD("desktopMode", desktop),
};
// clang-format on

#undef KT_DIRECT
#undef KT_BOARD
#undef KT_STATE_FIELD

} // namespace

// The span views a static table, so it stays valid for the whole run.
std::span<const StateField> stateFields() {
    return kFields;
}

// Exact, case-sensitive match by linear search. The pointer leads into the static table and must
// not be freed; an unknown name gives null.
const StateField* findStateField(std::string_view name) {
    for (const StateField& field : kFields)
        if (field.name == name)
            return &field;
    return nullptr;
}

std::vector<uint32_t> readField(const DeviceState& device, const StateField& field) {
    std::vector<uint32_t> words(field.words);
    // Offsets count bytes, hence the cast to a byte pointer before adding.
    std::memcpy(words.data(), reinterpret_cast<const uint8_t*>(&device) + field.offset,
                4 * size_t(field.words));
    return words;
}

// Copies the shorter of the two lengths: 3 words into a 4-word field write 12 bytes and leave the
// last word as it was, and surplus words are ignored.
void writeField(DeviceState& device, const StateField& field, std::span<const uint32_t> words) {
    std::memcpy(reinterpret_cast<uint8_t*>(&device) + field.offset, words.data(),
                4 * std::min<size_t>(words.size(), field.words));
}

} // namespace kt::sim
