// The device's kernel-driver interface: open, map, unmap and the presence
// scan over the PCI configuration space. No device handle is kept: every
// operation opens and closes its own.
#include "kt/obx/device_interface.h"

namespace kt::obx {
namespace {

platform::DeviceDriverPort& driver() {
    return *platform::ports().deviceDriver;
}

platform::DeviceHandle openDevice() {
    return driver().openDevice(kDeviceName);
}

} // namespace

// The window address stays in use after the handle is closed here; obxUnmapRegisters later opens a
// fresh handle to release it. Callers must test for kMapFailed, not zero, since whatever address a
// successful request answers is passed on unchanged.
uint32_t obxMapRegisters() {
    const platform::DeviceHandle handle = openDevice();
    if (handle == nullptr)
        return kMapFailed;
    uint32_t answer[2] = {0, 0}; // window address; a word of the driver's own
    const bool mapped = driver().deviceControl(handle, OBX_IOCTL_MAP_REGISTERS, nullptr, 0, answer,
                                               sizeof answer, nullptr);
    driver().closeDevice(handle);
    return mapped ? answer[0] : kMapFailed;
}

void obxUnmapRegisters(uint32_t window) {
    const platform::DeviceHandle handle = openDevice();
    if (handle == nullptr)
        return;
    uint32_t answer = 0;
    // The address travels as a 4-byte input; the answer and the request's result are both dropped,
    // so a caller cannot tell whether the window was released.
    driver().deviceControl(handle, OBX_IOCTL_UNMAP_REGISTERS, &window, sizeof window, &answer,
                           sizeof answer, nullptr);
    driver().closeDevice(handle);
}

int obxReadConfigWord(platform::DeviceHandle handle, uint32_t bus, uint32_t device,
                      uint32_t function, uint32_t offset, uint32_t* word) {
    // Function and offset share the third word: function 1, offset 0x10 gives 0x110. An offset
    // above 0xFF would run into the function's bits.
    const uint32_t request[3] = {bus, device, (function << 8) | offset};
    return driver().deviceControl(handle, OBX_IOCTL_READ_CONFIG, request, sizeof request, word,
                                  sizeof *word, nullptr)
               ? 1
               : 0;
}

// Asks for word 0 of function 0 at each position, at most 16 x 31 = 496 requests, and stops at the
// first match. A failed open gives the same answer as a fruitless scan.
int obxFindDevice() {
    const platform::DeviceHandle handle = openDevice();
    if (handle == nullptr)
        return OBX_ERROR_DEVICE_NOT_PRESENT;
    for (uint32_t bus = 0; bus < kScanBuses; ++bus) {
        for (uint32_t device = 0; device < kScanDevices; ++device) {
            uint32_t word = 0;
            // Only a failed request ends the bus; a word that differs from kIdentificationWord
            // just moves on to the next device.
            if (obxReadConfigWord(handle, bus, device, 0, 0, &word) == 0)
                break; // the rest of this bus is not asked
            if (word == kIdentificationWord) {
                driver().closeDevice(handle);
                return OBX_ERROR_NO_ERROR;
            }
        }
    }
    driver().closeDevice(handle);
    return OBX_ERROR_DEVICE_NOT_PRESENT;
}

void obxSleep(uint32_t milliseconds) {
    platform::ports().clock->sleep(milliseconds);
}

uint32_t obxReadRegister(uint32_t window, uint32_t offset) {
    return platform::ports().registerWindow->read32(window, offset);
}

void obxWriteRegister(uint32_t window, uint32_t offset, uint32_t value) {
    platform::ports().registerWindow->write32(window, offset, value);
}

} // namespace kt::obx

extern "C" OBX_API int OBX_CALL obxIsObxPresent(int* present) {
    using namespace kt::obx;
    return guarded(OBX_ERROR_NO_ERROR, [&] {
        // Absence is a result, not an error: the caller gets 0 in `present` and still
        // OBX_ERROR_NO_ERROR, even when the driver could not be opened.
        const int found = obxFindDevice() == OBX_ERROR_NO_ERROR ? 1 : 0;
        if (present != nullptr)
            *present = found;
        return OBX_ERROR_NO_ERROR;
    });
}
