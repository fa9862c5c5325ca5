// Registry values: every value the library reads (the settings of the driver
// and OpenGL keys, the per-chip scalars and matrices, "DriverVersion") is
// answered from the input with any type, any length and any result, as a
// damaged or hostile registry would. Keys open, close and take writes on the
// simulated machine as usual.
#include "fuzz_home.h"
#include "kt/zant.h"
#include "kt/zant/context.h"
#include "kt/zant/settings_store.h"
#include "seam/platform.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace {

namespace reg = kt::platform::reg;
using kt::platform::RegistryKey;
using kt::platform::RegistryPort;

// Only queries are answered from the input; the other operations go to the wrapped port. A value
// written through setValue is therefore not what a later query returns.
class AnsweringRegistry final : public RegistryPort {
public:
    explicit AnsweringRegistry(RegistryPort& machine) : machine_(machine) {}

    // To be called at the start of each run, since the provider is a local of the harness.
    void answerFrom(FuzzedDataProvider* input) { input_ = input; }

    // The key handle is the machine's own and is passed through unchanged, so closeKey can hand it
    // straight back. This leaves the result of opening a key outside the input's control.
    int32_t openKey(const char* path, uint32_t access, RegistryKey* key) noexcept override {
        return machine_.openKey(path, access, key);
    }
    int32_t createKey(const char* path, uint32_t access, RegistryKey* key) noexcept override {
        return machine_.createKey(path, access, key);
    }
    int32_t setValue(RegistryKey key, const char* name, uint32_t type, const void* data,
                     uint32_t size) noexcept override {
        return machine_.setValue(key, name, type, data, size);
    }
    int32_t closeKey(RegistryKey key) noexcept override { return machine_.closeKey(key); }

    // As RegQueryValueExA answers: the size alone without a buffer, the size
    // needed and kMoreData for a buffer too small, else the bytes.
    int32_t queryValue(RegistryKey, const char*, uint32_t* type, void* data,
                       uint32_t* size) noexcept override {
        // The size is both the room offered and the length returned, so no answer can be formed
        // without it.
        if (input_ == nullptr || size == nullptr)
            return reg::kInvalidParameter;
        // Success fills three of the five places so that most draws go on to deliver a value. A
        // spent input picks the first place, also success.
        const int32_t failure = input_->PickValueInArray<int32_t>(
            {reg::kSuccess, reg::kSuccess, reg::kSuccess, reg::kFileNotFound, reg::kAccessDenied});
        // Leaves type, size and data untouched, so the caller is left with whatever it had in
        // them.
        if (failure != reg::kSuccess)
            return failure;
        // Half the time a type the library may expect, otherwise any 32-bit number.
        const uint32_t valueType = input_->ConsumeBool()
                                       ? input_->PickValueInArray<uint32_t>(
                                             {reg::kTypeDword, reg::kTypeBinary, reg::kTypeSz})
                                       : input_->ConsumeIntegral<uint32_t>();
        // The length is drawn without regard to the type: a dword may come with 3 bytes or 300,
        // and a string may lack its final NUL.
        const std::vector<uint8_t> value =
            input_->ConsumeBytes<uint8_t>(input_->ConsumeIntegralInRange<size_t>(0, 300));
        if (type != nullptr)
            *type = valueType;
        // The room has to be saved before the next line overwrites it with the value's length.
        // With room for 4 and a value of 10, the caller gets 10 in size, kMoreData and no bytes.
        const uint32_t room = *size;
        *size = uint32_t(value.size());
        // Nothing is remembered between queries. A caller that asks for the size and then reads
        // gets a fresh value the second time: 8 bytes may be announced and 200 follow, which its
        // buffer is then too small for.
        if (data == nullptr)
            return reg::kSuccess;
        if (room < value.size())
            return reg::kMoreData;
        if (!value.empty())
            std::memcpy(data, value.data(), value.size());
        return reg::kSuccess;
    }

private:
    RegistryPort& machine_;
    // Null until the first answerFrom; queryValue refuses with kInvalidParameter in that state.
    FuzzedDataProvider* input_ = nullptr;
};

using Read = std::function<void(ZantContext, FuzzedDataProvider&)>;

// Yields 0 through 4. The gamma entries below reduce it with "% 2", so 0, 2 and 4 become 0, and 1
// and 3 become 1.
uint32_t chip(FuzzedDataProvider& in) {
    return in.ConsumeIntegralInRange<uint32_t>(0, 4);
}

// clang-format off
std::vector<Read> reads() {
    using Getter = int32_t (*)(ZantContext, uint32_t*);
    std::vector<Read> table = {
        [](ZantContext c, FuzzedDataProvider&) { uint32_t a, b, d; zantGetDriverVersion(c, &a, &b, &d); },
        [](ZantContext c, FuzzedDataProvider& in) { float x, y; zantGetExtMSAASamplePos(c, chip(in), &x, &y); },
        [](ZantContext c, FuzzedDataProvider& in) { float v; zantGetExtTransparencyOffset(c, chip(in), &v); },
        [](ZantContext c, FuzzedDataProvider& in) { uint32_t p[6]; zantGetIntMSAASamplePositions(c, chip(in), p); },
        [](ZantContext c, FuzzedDataProvider& in) { uint32_t v; zantGetMatricesSameAsChip(c, chip(in), &v); },
        [](ZantContext c, FuzzedDataProvider& in) { float m[16]; zantGetPreMatrix(c, chip(in), m); },
        [](ZantContext c, FuzzedDataProvider& in) { float m[16]; zantGetPostMatrix(c, chip(in), m); },
        [](ZantContext c, FuzzedDataProvider&) { float v; zantGetStereoFocalDistance(c, &v); },
        [](ZantContext c, FuzzedDataProvider& in) {
            uint32_t a, b, d, e, f, g;
            zantGetSupertileState(c, chip(in), &a, &b, &d, &e, &f, &g);
        },
        [](ZantContext c, FuzzedDataProvider& in) { float r, g, b; zantGetGammaValues(c, chip(in) % 2, &r, &g, &b); },
        [](ZantContext c, FuzzedDataProvider& in) { uint32_t v; zantGetDigitalGammaEnable(c, chip(in) % 2, &v); },
        [](ZantContext c, FuzzedDataProvider& in) { uint32_t v; zantGetAnalogGammaEnable(c, chip(in) % 2, &v); },
        [](ZantContext c, FuzzedDataProvider& in) {
            // Calls the settings store directly with an index from 0 to 60, rather than through a
            // public getter. Reading the path from the context relies on the harness never running
            // an entry with a null one.
            uint32_t v;
            kt::zant::zantReadSetting(c->driverKeyPath, in.ConsumeIntegralInRange<uint32_t>(0, 60), &v);
        },
        [](ZantContext c, FuzzedDataProvider& in) {
            uint32_t v;
            kt::zant::zantReadChipSetting(c->driverKeyPath, chip(in), in.ConsumeIntegralInRange<uint32_t>(0, 60), &v);
        },
    };
    // These getters share one signature, so a loop can add them after the entries above. The
    // lambda captures the function pointer by value, as the loop variable is gone when it is
    // called.
    for (Getter get : {zantGetMaxAnisotropy, zantGetExtMSAASamples, zantGetIntMSAASamples,
                       zantGetAlphaToCoverage, zantGetStereoApplyToOrthographic,
                       zantGetStereoAbsolute, zantGetOpenGLStereoMode,
                       zantGetSensorApplyToPixelShaders, zantGetAnisotropyType,
                       zantGetPointSizeMinClamp, zantGetAggressiveDLOptimization,
                       zantGetExtendColorPrecision, zantGetExtendScreenDoor,
                       zantGetImmediateTexSubImageLoad, zantGetTextureClampCompatibility,
                       zantGetTexturePreference, zantGetTextureLODBias, zantGetPerPixelFog})
        table.push_back([get](ZantContext c, FuzzedDataProvider&) { uint32_t v; get(c, &v); });
    return table;
}
// clang-format on

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kt::fuzz::fuzzHome();
    static const std::vector<Read> table = reads();
    // Wraps the machine's registry in the first run only; the static keeps later runs from
    // wrapping the wrapper installed on the next line.
    static AnsweringRegistry registry(*kt::platform::ports().registry);
    kt::platform::ports().registry = &registry;
    FuzzedDataProvider input(data, size);
    // Set before zantInit, because a query without a provider is refused instead of being answered
    // from the input.
    registry.answerFrom(&input);
    ZantContext context = zantInit();
    // Each pass uses at least one byte to choose an entry, so the number of calls is bounded by
    // the input's size.
    while (context != nullptr && input.remaining_bytes() > 0)
        table[input.ConsumeIntegralInRange<size_t>(0, table.size() - 1)](context, input);
    zantTakedown(context);
    return 0;
}
