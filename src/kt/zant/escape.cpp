/*
 * Lays out requests to the display driver byte by byte and passes them to the display port's
 * extEscape. Driver queries start with a 16-byte header, board escapes with an 8-byte header and
 * argument words, and either may carry a payload behind that; direct escapes go through as the
 * caller built them. A request that outgrows its stack buffer is built on the heap and freed right
 * after the call. Driver queries return the raw result, while the other two senders turn it into
 * true for non-zero.
 */
#include "kt/zant/escape.h"

#include <cstdlib>

namespace kt::zant::escape {
namespace {

platform::DisplayPort& display() {
    return *platform::ports().display;
}

// Copies through memcpy because the byte buffers written here need not be aligned for a 32-bit
// store.
void putWord(unsigned char* at, uint32_t value) {
    std::memcpy(at, &value, 4);
}

// The largest fixed request: header, output index and the gamma ramp.
constexpr uint32_t kLargestFixedRequest = kBoardHeaderBytes + 4 + kGammaRampBytes;
// The most argument words any subfunction takes.
constexpr uint32_t kMaxArgWords = 7;

} // namespace

int32_t sendDriverQuery(DeviceContext dc, QuerySubfunction subfunction, uint32_t parameter,
                        const void* payload, uint32_t payloadLength, int32_t outSize, void* out) {
    const uint32_t inSize = kDriverQueryHeaderBytes + payloadLength;
    unsigned char header[kDriverQueryHeaderBytes];
    unsigned char* request = header;
    // Without a payload the stack header is the whole request. With one, header and payload must
    // lie in one block: a 1032-byte payload makes a 1048-byte request.
    if (payloadLength != 0) {
        request = static_cast<unsigned char*>(std::malloc(inSize));
        if (request == nullptr)
            return 1; // failure in this family's sense, and the driver is never asked
    }
    putWord(request + 0, inSize);
    putWord(request + 4, wireValue(subfunction));
    putWord(request + 8, parameter);
    putWord(request + 12, 0);
    if (payloadLength != 0)
        std::memcpy(request + kDriverQueryHeaderBytes, payload, payloadLength);

    // The zero fill has to come before the size word, which it would otherwise wipe. An output
    // shorter than 4 bytes cannot hold that word and is passed on untouched.
    if (out != nullptr && outSize >= 4) {
        std::memset(out, 0, size_t(outSize));
        putWord(static_cast<unsigned char*>(out), uint32_t(outSize));
    }
    const int32_t result = display().extEscape(dc, kDriverQueryEscape, int32_t(inSize), request,
                                               out != nullptr ? outSize : 0, out);
    if (request != header)
        std::free(request);
    return result;
}

bool sendBoardEscape(DeviceContext dc, BoardSubfunction subfunction, const uint32_t* args,
                     uint32_t argCount, const void* payload, uint32_t payloadLength, void* answer,
                     uint32_t answerBytes) {
    const uint32_t inSize = boardEscapeInputBytes(argCount, payloadLength);
    // Fixed-size requests are built on the stack; only the variable-length
    // custom mode list needs the heap.
    alignas(4) unsigned char stackRequest[kLargestFixedRequest];
    unsigned char* request = stackRequest;
    // Checked before anything is written: 7 words and the header take 36 bytes, so they fit the
    // stack buffer.
    if (argCount > kMaxArgWords)
        return false;
    if (inSize > sizeof stackRequest) {
        request = static_cast<unsigned char*>(std::malloc(inSize));
        if (request == nullptr)
            return false;
    }
    putWord(request + 0, inSize);
    putWord(request + 4, wireValue(subfunction));
    if (argCount != 0)
        std::memcpy(request + kBoardHeaderBytes, args, 4 * size_t(argCount));
    if (payloadLength != 0)
        std::memcpy(request + kBoardHeaderBytes + 4 * argCount, payload, payloadLength);

    const int32_t result =
        display().extEscape(dc, kBoardEscape, int32_t(inSize), request,
                            answer != nullptr ? int32_t(answerBytes) : 0, answer);
    // The pointer differs from the stack buffer only when malloc supplied it.
    if (request != stackRequest)
        std::free(request);
    return boardEscapeSucceeded(result);
}

bool sendDirectEscape(DeviceContext dc, DirectEscape code, const void* in, int32_t inSize,
                      void* out, int32_t outSize) {
    return boardEscapeSucceeded(display().extEscape(dc, wireValue(code), in != nullptr ? inSize : 0,
                                                    in, out != nullptr ? outSize : 0, out));
}

} // namespace kt::zant::escape
