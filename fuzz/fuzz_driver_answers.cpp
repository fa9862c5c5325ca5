// Driver answers: a broken or hostile display driver answers every escape
// the library sends with a result and answer bytes of the input's choosing
// (any length up to the buffer the library offers). The input also picks the
// calls, and their arguments, that make the library send them. The library
// must never read or write outside its buffers, loop without end or trust a
// count it cannot hold.
#include "fuzz_home.h"
#include "kt/zant.h"
#include "seam/platform.h"
#include <cstdlib>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using kt::platform::DeviceContext;
using kt::platform::DisplayDevice;
using kt::platform::DisplayPort;

// The simulated machine's adapters and device contexts, with every escape
// answered from the input.
class AnsweringDisplay final : public DisplayPort {
public:
    // The wrapped port is kept by reference and not owned, so it must outlive this object.
    // Enumeration and device contexts still come from it.
    explicit AnsweringDisplay(DisplayPort& machine) : machine_(machine) {}

    // The pointer is borrowed from a provider that lives only for one run of the harness, so it
    // must be set again in each run before the library is called.
    void answerFrom(FuzzedDataProvider* input) { input_ = input; }

    // Forwarded untouched and without drawing on the input, so the library finds the simulated
    // adapters whatever the fuzzer supplies.
    bool enumDisplayDevice(uint32_t index, DisplayDevice& device) noexcept override {
        return machine_.enumDisplayDevice(index, device);
    }
    DeviceContext createDC(const char* deviceName) noexcept override {
        return machine_.createDC(deviceName);
    }
    void deleteDC(DeviceContext dc) noexcept override { machine_.deleteDC(dc); }

    // The device context and escape code are ignored: the answer depends only on the input and on
    // the size of the buffer offered. The request is read first, then answer bytes are written,
    // then a result is drawn independently of them, so a failing result can come with a filled
    // buffer and a success with an empty one. Needs answerFrom to have been called, as input_ is
    // used without a null check.
    int32_t extEscape(DeviceContext, int32_t, int32_t inSize, const void* in, int32_t outSize,
                      void* out) noexcept override {
        // The driver reads the whole request: every byte must be there.
        if (in != nullptr && inSize > 0) {
            // Copying exactly inSize bytes makes a request shorter than its stated size show up as
            // an out-of-bounds read under AddressSanitizer. The test above also keeps a negative
            // size from turning into a huge size_t.
            std::vector<uint8_t> request(static_cast<size_t>(inSize));
            std::memcpy(request.data(), in, request.size());
        }
        if (out != nullptr && outSize > 0) {
            // The upper bound is the size the library offered, so the harness itself cannot
            // overrun the buffer.
            const size_t length = input_->ConsumeIntegralInRange<size_t>(0, size_t(outSize));
            // ConsumeBytes returns fewer bytes when the input runs short: with outSize 16, a drawn
            // length of 12 and 5 bytes left, the answer has 5 bytes and the other 11 in the buffer
            // keep what the caller put there.
            const std::vector<uint8_t> answer = input_->ConsumeBytes<uint8_t>(length);
            // An empty vector may have a null data pointer, which memcpy must not be given even
            // for zero bytes.
            if (!answer.empty())
                std::memcpy(out, answer.data(), answer.size());
        }
        // Without the extra draw the result is one of the five listed values. With it, the XOR can
        // reach any 32-bit value: picking 1 and drawing 5 gives 4. Once the input is spent the
        // draws yield 0 and false, so the result is 0.
        return input_->PickValueInArray<int32_t>({0, 1, -1, 2, 0x7FFFFFFF}) ^
               (input_->ConsumeBool() ? input_->ConsumeIntegral<int32_t>() : 0);
    }

private:
    // The port that was installed before this one, not owned.
    DisplayPort& machine_;
    // Null until answerFrom is called, and valid only while that run's provider exists.
    FuzzedDataProvider* input_ = nullptr;
};

using Call = std::function<void(ZantContext, FuzzedDataProvider&)>;

// Any 32-bit value, or 0 once the input is spent.
uint32_t u(FuzzedDataProvider& in) {
    return in.ConsumeIntegral<uint32_t>();
}
// Limited to 0 through 8, because a draw over the full 32-bit range would almost never land on a
// small index or mode number.
uint32_t small(FuzzedDataProvider& in) {
    return in.ConsumeIntegralInRange<uint32_t>(0, 8);
}
// The provider draws between the lowest and the highest finite float, so NaN and infinity are not
// produced here.
float f(FuzzedDataProvider& in) {
    return in.ConsumeFloatingPoint<float>();
}

// Walks a list the library handed out up to its all-zero end record.
template <typename Record, typename End> void walk(const Record* list, End isEnd) {
    // The callers start their pointer at null, so it is still null here if the call set no list.
    if (list == nullptr)
        return;
    // The empty body is intended: reading each record is the test. No count is known, so only the
    // end record stops the loop, and a list without one runs past its allocation, where
    // AddressSanitizer can report it. If the first record is the end, nothing more is read.
    for (size_t i = 0; !isEnd(list[i]); ++i) {
    }
}

// Every call that sends an escape, but the genlock mode change (which runs
// the cleanup program) and the desktop mode change (no escape).
std::vector<Call> calls() {
    // clang-format off
    return {
        [](ZantContext c, FuzzedDataProvider&) { uint32_t v; zantGetDeviceId(c, &v); },
        [](ZantContext c, FuzzedDataProvider&) { uint32_t v; zantGetNumChips(c, &v); },
        [](ZantContext c, FuzzedDataProvider&) { uint32_t a, b, d; zantGetDriverVersion(c, &a, &b, &d); },
        [](ZantContext c, FuzzedDataProvider&) { uint32_t v; zantGetGenlockMode(c, &v); },
        [](ZantContext c, FuzzedDataProvider& in) { zantSetGenlockMethod(c, u(in)); },
        [](ZantContext c, FuzzedDataProvider&) { uint32_t v; zantGetGenlockMethod(c, &v); },
        [](ZantContext c, FuzzedDataProvider& in) { zantSetChanlockMode(c, u(in)); },
        [](ZantContext c, FuzzedDataProvider&) { uint32_t v; zantGetChanlockMode(c, &v); },
        [](ZantContext c, FuzzedDataProvider& in) { zantSetChanlockTestMode(c, u(in)); },
        [](ZantContext c, FuzzedDataProvider&) { uint32_t v; zantGetChanlockTestValue(c, &v); },
        [](ZantContext c, FuzzedDataProvider& in) { zantSetSwapInterval(c, u(in)); },
        [](ZantContext c, FuzzedDataProvider&) { uint32_t v; zantGetSwapInterval(c, &v); },
        [](ZantContext c, FuzzedDataProvider& in) { zantSetSwapTimeout(c, u(in)); },
        [](ZantContext c, FuzzedDataProvider&) { uint32_t v; zantGetSwapTimeout(c, &v); },
        [](ZantContext c, FuzzedDataProvider& in) { zantSetVideoDelay(c, small(in), u(in)); },
        [](ZantContext c, FuzzedDataProvider& in) { uint32_t v; zantGetVideoDelay(c, small(in), &v); },
        [](ZantContext c, FuzzedDataProvider&) { int32_t v; zantVerticalSyncAlign(c, &v); },
        [](ZantContext c, FuzzedDataProvider& in) { zantSetSyncMode(c, u(in)); },
        [](ZantContext c, FuzzedDataProvider&) { uint32_t v; zantGetSyncMode(c, &v); },
        [](ZantContext c, FuzzedDataProvider&) { zantResetMasterDCMs(c); },
        [](ZantContext c, FuzzedDataProvider& in) { zantSetMasterDCMsInput(c, in.ConsumeIntegral<int32_t>()); },
        [](ZantContext c, FuzzedDataProvider& in) { zantSetMasterDCMsAnalog(c, in.ConsumeIntegral<int32_t>()); },
        [](ZantContext c, FuzzedDataProvider& in) { zantSetMasterDCMsDualLink(c, in.ConsumeIntegral<int32_t>()); },
        [](ZantContext c, FuzzedDataProvider& in) { zantSetMasterDCMsHighSingleLink(c, in.ConsumeIntegral<int32_t>()); },
        [](ZantContext c, FuzzedDataProvider&) { zantResetSlaveDCMs(c); },
        [](ZantContext c, FuzzedDataProvider& in) { zantSetSlaveDCMsInput(c, in.ConsumeIntegral<int32_t>()); },
        [](ZantContext c, FuzzedDataProvider& in) { zantSetSlaveDCMsAnalog(c, in.ConsumeIntegral<int32_t>()); },
        [](ZantContext c, FuzzedDataProvider& in) { zantSetSlaveDCMsDigital(c, in.ConsumeIntegral<int32_t>()); },
        [](ZantContext c, FuzzedDataProvider& in) { zantSetSlaveDCMsTertiary(c, in.ConsumeIntegral<int32_t>()); },
        [](ZantContext c, FuzzedDataProvider&) { zantResetMasterFifo(c); },
        [](ZantContext c, FuzzedDataProvider&) { zantResetSlaveFifo(c); },
        [](ZantContext c, FuzzedDataProvider& in) { zantSetSpatialTilingMode(c, small(in)); },
        [](ZantContext c, FuzzedDataProvider&) { uint32_t v; zantGetSpatialTilingMode(c, &v); },
        [](ZantContext c, FuzzedDataProvider& in) { zantSetSpatialTile(c, u(in), u(in), u(in), u(in)); },
        [](ZantContext c, FuzzedDataProvider&) { uint32_t a, b, d, e; zantGetSpatialTile(c, &a, &b, &d, &e); },
        [](ZantContext c, FuzzedDataProvider& in) { zantSetIntraSpatialTileMode(c, u(in)); },
        [](ZantContext c, FuzzedDataProvider&) { uint32_t v; zantGetIntraSpatialTileMode(c, &v); },
        [](ZantContext c, FuzzedDataProvider& in) { zantSetIntraSpatialTile(c, u(in), u(in), u(in), u(in), u(in)); },
        [](ZantContext c, FuzzedDataProvider&) { uint32_t a, b, d, e, g; zantGetIntraSpatialTile(c, &a, &b, &d, &e, &g); },
        [](ZantContext c, FuzzedDataProvider& in) { zantSetSupertilingMode(c, small(in)); },
        [](ZantContext c, FuzzedDataProvider&) { uint32_t v; zantGetSupertilingMode(c, &v); },
        [](ZantContext c, FuzzedDataProvider& in) { zantSetMultiMSAAMode(c, small(in)); },
        [](ZantContext c, FuzzedDataProvider&) { uint32_t v; zantGetMultiMSAAMode(c, &v); },
        [](ZantContext c, FuzzedDataProvider& in) { zantSetExtTIEnable(c, u(in)); },
        [](ZantContext c, FuzzedDataProvider&) { uint32_t v; zantGetExtTIEnable(c, &v); },
        [](ZantContext c, FuzzedDataProvider& in) { zantSetExtTIAttributes(c, u(in), u(in)); },
        [](ZantContext c, FuzzedDataProvider&) { uint32_t a, b; zantGetExtTIAttributes(c, &a, &b); },
        [](ZantContext c, FuzzedDataProvider& in) { zantSetVideoOverlapEnable(c, u(in)); },
        [](ZantContext c, FuzzedDataProvider&) { uint32_t v; zantGetVideoOverlapEnable(c, &v); },
        [](ZantContext c, FuzzedDataProvider& in) { zantSetVideoOverlapPixels(c, u(in)); },
        [](ZantContext c, FuzzedDataProvider&) { uint32_t v; zantGetVideoOverlapPixels(c, &v); },
        [](ZantContext c, FuzzedDataProvider& in) { zantSetExtMSAASamples(c, small(in)); },
        [](ZantContext c, FuzzedDataProvider& in) { float m[16] = {}; zantGetPreMatrix(c, small(in), m); },
        [](ZantContext c, FuzzedDataProvider& in) { zantSetSensorMode(c, small(in)); },
        [](ZantContext c, FuzzedDataProvider&) { uint32_t v; zantGetSensorMode(c, &v); },
        [](ZantContext c, FuzzedDataProvider& in) { zantSetAlphaToCoverage(c, u(in)); },
        [](ZantContext c, FuzzedDataProvider& in) { zantSetSupertilingMode(c, small(in)); },
        [](ZantContext c, FuzzedDataProvider& in) { zantSetGammaValues(c, small(in), f(in), f(in), f(in)); },
        [](ZantContext c, FuzzedDataProvider& in) { float r, g, b; zantGetGammaValues(c, small(in), &r, &g, &b); },
        [](ZantContext c, FuzzedDataProvider& in) { zantSetDigitalGammaEnable(c, small(in), u(in)); },
        [](ZantContext c, FuzzedDataProvider& in) { uint32_t v; zantGetDigitalGammaEnable(c, small(in), &v); },
        [](ZantContext c, FuzzedDataProvider& in) { zantSetAnalogGammaEnable(c, small(in), u(in)); },
        [](ZantContext c, FuzzedDataProvider& in) { uint32_t v; zantGetAnalogGammaEnable(c, small(in), &v); },
        [](ZantContext c, FuzzedDataProvider&) { ZantVideoTiming t; zantGetCurrentVideoTiming(c, &t); },
        [](ZantContext c, FuzzedDataProvider& in) {
            // One record more than the number drawn, all zeroed, so that the last can serve as the
            // end record. A draw of 3 makes four records, and a draw of 0 makes a list holding
            // just the end.
            std::vector<ZantVideoTiming> modes(small(in) + 1, ZantVideoTiming{});
            // Stops one short of the last record to leave it zero. The "| 1" below keeps hTotal
            // from being 0, which would end the list early: a draw of 0 becomes 1 and a draw of 8
            // becomes 9.
            for (size_t i = 0; i + 1 < modes.size(); ++i)
                modes[i].hTotal = u(in) | 1;
            // No count is passed, so the zeroed last record is what marks the length of the list.
            zantSetCustomVideoModes(c, modes.data());
        },
        [](ZantContext c, FuzzedDataProvider&) {
            ZantVideoTiming* modes = nullptr;
            zantGetCustomVideoModes(c, &modes);
            // The end test looks at hTotal, the same field the custom list above fills with
            // non-zero values. The list is not freed here.
            walk(modes, [](const ZantVideoTiming& t) { return t.hTotal == 0; });
        },
        [](ZantContext c, FuzzedDataProvider& in) {
            ZantSystemVideoMode* modes = nullptr;
            zantGetSystemVideoModeList(c, small(in), &modes);
            // System modes end at a zero width, not a zero hTotal. The walk has to come before the
            // free below, which also accepts a null list.
            walk(modes, [](const ZantSystemVideoMode& m) { return m.width == 0; });
            std::free(modes);  // the caller's to release, unlike the custom modes
        },
        [](ZantContext c, FuzzedDataProvider& in) { zantSetEnhancedVideoMode(c, small(in)); },
        [](ZantContext c, FuzzedDataProvider&) { uint32_t v; zantGetEnhancedVideoMode(c, &v); },
        [](ZantContext c, FuzzedDataProvider& in) { zantPreSetModeDynamic(c, u(in), u(in), u(in), u(in)); },
        [](ZantContext c, FuzzedDataProvider& in) { zantSetModeDynamic(c, u(in)); },
        [](ZantContext c, FuzzedDataProvider& in) { ZantFanTempValues v; zantGetFanTempValues(c, small(in), &v); },
        [](ZantContext c, FuzzedDataProvider& in) { zantSetLM80RegValue(c, small(in), u(in), u(in)); },
        [](ZantContext c, FuzzedDataProvider& in) { uint32_t v; zantGetLM80RegValue(c, small(in), u(in), &v); },
        [](ZantContext c, FuzzedDataProvider&) { zantDumpEventFile(c); },
    };
    // clang-format on
}

} // namespace

// Each run installs the answering display, opens a context and makes calls picked by the input
// until its bytes are used up, then takes the context down.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Comes first because it points KTSIM_HOME at the temporary home, which has to be in place
    // before the ports and the library are used.
    kt::fuzz::fuzzHome();
    // Built once and indexed by a number from the input, so inserting, removing or reordering
    // entries changes what a saved input does.
    static const std::vector<Call> table = calls();
    // Being static, this is initialised in the first run only, while the port is still the
    // machine's own. Built anew in later runs, it would wrap a port that already points to an
    // AnsweringDisplay.
    static AnsweringDisplay display(*kt::platform::ports().display);
    kt::platform::ports().display = &display;
    FuzzedDataProvider input(data, size);
    // Must precede zantInit, so that an escape sent during start-up already has a provider to
    // answer from.
    display.answerFrom(&input);
    ZantContext context = zantInit();
    // Ends because choosing from a table of more than one entry takes at least one byte, even when
    // the chosen call draws nothing itself. A null context, possible when start-up fails, skips
    // the loop.
    while (context != nullptr && input.remaining_bytes() > 0)
        table[input.ConsumeIntegralInRange<size_t>(0, table.size() - 1)](context, input);
    // Runs for a null context too, and while the provider is still in scope, so escapes sent
    // during the takedown can be answered.
    zantTakedown(context);
    return 0;
}
