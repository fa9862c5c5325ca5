/*
 * Gives a home its sample configurations: for modes 1 and 2 it builds the content, writes the file
 * atomically, then seeds the registry value that names it. The file comes first, so a seeded value
 * points at a file already written. The first failure returns at once and leaves what earlier
 * steps made.
 */
#include "platform/sim/device/device_setup.h"

#include "platform/sim/base/atomic_file.h"
#include "platform/sim/base/home.h"
#include "platform/sim/device/configuration_data.h"

#include <vector>

namespace kt::sim {

std::string obxServiceKey(uint32_t mode) {
    return std::string("System\\CurrentControlSet\\Services\\kbObx\\") + configdata::modeName(mode);
}

Status installVideoProcessorFiles(const std::string& home, SqliteRegistry& registry,
                                  std::string& notice) {
    const std::string directory = homeFilePath(home, homefile::kObx);
    if (Status made = makeDirectories(directory); !made.ok())
        return made;
    for (uint32_t mode : {1u, 2u}) {
        const std::string path = homeFilePath(directory, configdata::sampleFileName(mode));
        const std::string content =
            configdata::makeConfigurationFile(mode, configdata::kSamplePayloadBytes,
                                              std::string("kbobx-") + configdata::modeName(mode));
        if (Status written = writeFileAtomically(path, content); !written.ok())
            return written;
        // The stored string includes its NUL, which path.size() does not count: an 80-character
        // path takes 81 bytes and still passes the length test below.
        std::vector<uint8_t> value(path.begin(), path.end());
        value.push_back(0);
        if (registry.seedValue(obxServiceKey(mode), "FPGAFile", platform::reg::kTypeSz, value) !=
            platform::reg::kSuccess)
            return Status::failure(homeFilePath(home, homefile::kRegistry) +
                                   ": cannot seed FPGAFile under " + obxServiceKey(mode));
        // Too long a path is only reported; the file and value stay.
        if (path.size() > kMaxConfigurationPath)
            notice = path + " is longer than " + std::to_string(kMaxConfigurationPath) +
                     " characters: the device cannot load it (use a home with a shorter path)";
    }
    return Status::success();
}

} // namespace kt::sim
