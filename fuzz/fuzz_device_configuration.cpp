// The device's configuration: the "FPGAFile" value (any type, any bytes, or
// the path of a file with bytes after its end) and the file it names (any
// content), loaded into the simulated device, whose model reads the design
// back from the bytes clocked in.
#include "fuzz_home.h"
#include "kt/obx/device_interface.h"
#include "kt/obx/mode_programming.h"
#include "platform/sim/admin/admin.h"
#include "platform/sim/device/device_setup.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaxFileBytes = 8192; // enough for a header, a design and its checksum

std::vector<uint8_t> fpgaFileValue(FuzzedDataProvider& input, const std::string& path) {
    std::vector<uint8_t> value;
    if (input.ConsumeBool())
        value.assign(path.begin(), path.end());
    const std::vector<uint8_t> more =
        input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 100));
    value.insert(value.end(), more.begin(), more.end());
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = kt::fuzz::fuzzHome() + "/design.kbx";
    FuzzedDataProvider input(data, size);
    const int mode = input.ConsumeBool() ? 2 : 1;
    const uint32_t type = input.ConsumeBool() ? 1 : input.ConsumeIntegralInRange<uint32_t>(0, 11);
    const std::vector<uint8_t> value = fpgaFileValue(input, path);
    const std::vector<uint8_t> file =
        input.ConsumeBytes<uint8_t>(std::min(kMaxFileBytes, input.remaining_bytes()));
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    // A value the registry refuses (a type it does not take) leaves the last one.
    (void)kt::sim::admin::setRegistryValue(kt::sim::obxServiceKey(uint32_t(mode)), "FPGAFile", type,
                                           value);
    const uint32_t window = kt::obx::obxMapRegisters();
    if (window != kt::obx::kMapFailed) {
        kt::obx::obxLoadConfiguration(window, mode);
        kt::obx::obxUnmapRegisters(window);
    }
    return 0;
}
