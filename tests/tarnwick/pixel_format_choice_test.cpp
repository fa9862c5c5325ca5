// The pixel-format choice over lists of formats that no real display offers.
#include "program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace tarnwick::testing {
namespace {

// The value is arbitrary to the test, but it must match the "failure 13" text expected in the
// table below.
constexpr uint32_t kDescribeFailure = 13;

// A layer that offers a given list of pixel formats and can fail to describe
// one of them; every other operation does nothing.
class FormatListSystem final : public WindowSystem {
public:
    FormatListSystem(std::vector<uint32_t> formatFlags, int32_t undescribable)
        : formatFlags_(std::move(formatFlags)), undescribable_(undescribable) {}

    // Formats are numbered from 1. With four in the list, index 3 reads element 2, while 0 and 5
    // fail.
    int32_t describePixelFormat(DeviceContext, int32_t index, uint32_t,
                                PixelFormatDescriptor* descriptor) override {
        const auto count = static_cast<int32_t>(formatFlags_.size());
        // A null descriptor asks just for the count. An empty list therefore answers 0 without
        // setting an error code, which is why the "no formats" row expects no "System msg:" line.
        if (descriptor == nullptr) {
            return count;
        }
        // This test comes before the element is read, so an index outside the list never reaches
        // the vector.
        if (index == undescribable_ || index < 1 || index > count) {
            lastError_ = kDescribeFailure;
            return 0;
        }
        descriptor->flags = formatFlags_[static_cast<size_t>(index) - 1];
        return count;
    }
    uint32_t lastError() override { return lastError_; }
    void setLastError(uint32_t code) override { lastError_ = code; }
    std::optional<std::string> systemMessage(uint32_t code) override {
        return "failure " + std::to_string(code) + "\n";
    }

    InstanceHandle moduleHandle() override { return nullptr; }
    IconHandle loadIcon(uint32_t) override { return nullptr; }
    CursorHandle loadCursor(uint32_t) override { return nullptr; }
    BrushHandle stockBrush(int32_t) override { return nullptr; }
    uint16_t registerClass(const WindowClass&) override { return 0; }
    bool adjustWindowRect(Rect&, uint32_t, bool, uint32_t) override { return true; }
    int32_t systemMetric(int32_t) override { return 0; }
    WindowHandle createWindow(const WindowCreation&) override { return nullptr; }
    DeviceContext getDC(WindowHandle) override { return nullptr; }
    bool setPixelFormat(DeviceContext, int32_t) override { return false; }
    GlContext createContext(DeviceContext) override { return nullptr; }
    bool makeCurrent(DeviceContext, GlContext) override { return false; }
    DeviceContext beginPaint(WindowHandle) override { return nullptr; }
    bool endPaint(WindowHandle) override { return false; }
    bool getClientRect(WindowHandle, Rect&) override { return false; }
    intptr_t defWindowProc(WindowHandle, const Message&) override { return 0; }

private:
    std::vector<uint32_t> formatFlags_;
    int32_t undescribable_;
    uint32_t lastError_ = 0;
};

constexpr uint32_t kWindow = pfd::kDrawToWindow;
constexpr uint32_t kOpenGL = pfd::kSupportOpenGL;
constexpr uint32_t kDouble = pfd::kDoubleBuffer;
constexpr uint32_t kBitmap = pfd::kDrawToBitmap;

// One list of formats with the format number and the error text it must lead to. The number counts
// from 1, and 0 means that nothing was chosen.
struct ChoiceCase {
    const char* name;
    std::vector<uint32_t> formats;
    int32_t undescribable; // 0: every format can be described
    int32_t chosen;
    const char* errors;
};

// In the third row format 1 lacks the window flag and format 2 lacks OpenGL, so 3 is chosen
// although 4 fits as well. In the last row format 1 would fit but cannot be described, so its
// failure is printed and 2 is chosen.
const ChoiceCase kChoiceCases[] = {
    {"no formats", {}, 0, 0, "Error from DescribePixelFormat.\n"},
    {"the only format fits", {kWindow | kOpenGL}, 0, 1, ""},
    {"the first fitting format wins, double-buffered or not",
     {kBitmap | kOpenGL, kWindow, kWindow | kOpenGL | kDouble, kWindow | kOpenGL},
     0,
     3,
     ""},
    {"a single-buffered format is taken when it comes first",
     {kWindow | kOpenGL, kWindow | kOpenGL | kDouble},
     0,
     1,
     ""},
    {"one of the two flags is not enough",
     {kWindow | kDouble, kOpenGL | kBitmap, kWindow | kBitmap},
     0,
     0,
     ""},
    {"a format that cannot be described is reported and passed over",
     {kWindow | kOpenGL, kWindow | kOpenGL},
     1,
     2,
     "System msg:  failure 13\nError from DescribePixelFormat.\n"},
};

TEST(TarnwickPixelFormatChoice, TakesTheFirstFormatThatDrawsToAWindowWithOpenGL) {
    for (const ChoiceCase& c : kChoiceCases) {
        SCOPED_TRACE(c.name);
        FormatListSystem system(c.formats, c.undescribable);
        // Declared before the program, so the stream is closed after the program that writes to it
        // is gone.
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> err(std::tmpfile(), std::fclose);
        Program program(system, {stdout, err.get()});

        EXPECT_EQ(program.choosePixelFormat(), c.chosen);

        // A stream that was written to must be flushed or repositioned before it is read, and
        // reading has to begin at the start.
        std::fflush(err.get());
        std::rewind(err.get());
        // The longest expected text is 56 characters, so 256 leaves room to show unexpected output
        // too. The resize cuts the string to what was really read.
        std::string written(256, '\0');
        written.resize(std::fread(written.data(), 1, written.size(), err.get()));
        EXPECT_EQ(written, c.errors);
    }
}

} // namespace
} // namespace tarnwick::testing
