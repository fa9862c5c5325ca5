/*
 * Finds the cleanup program by trying three sources in order: the environment variable, a note in
 * the folder this code was loaded from, and the install layout. The last two both start from
 * ownFolder, so a failure there ends the search. installedCleanupProgram is plain string work
 * apart from its `exists` callback, for which findCleanupProgram passes isExecutable.
 */
#include "platform/sim/machine/cleanup_program.h"

#include "platform/sim/machine/install_layout.h"

#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <link.h>
#include <memory>
#include <unistd.h>

namespace kt::sim {
namespace {

bool isExecutable(const std::string& path) {
    return access(path.c_str(), X_OK) == 0;
}

// The folder of the file this code was loaded from: the shared library or
// Python module it is linked into, or the program itself (whose name the
// loader knows only as it was typed, so /proc/self/exe says where it is).
std::string ownFolder() {
    // The address of this very function identifies the loaded object. The link map belongs to the
    // loader and must not be freed.
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(reinterpret_cast<void*>(&ownFolder), &info, reinterpret_cast<void**>(&map),
                RTLD_DL_LINKMAP) == 0 ||
        map == nullptr)
        return "";
    const char* file =
        map->l_name != nullptr && map->l_name[0] != '\0' ? map->l_name : "/proc/self/exe";
    // realpath resolves symbolic links, so the folder is where the file really lies, and it
    // allocates the result with malloc, hence the free deleter. Its result is absolute, so rfind
    // below finds a slash.
    const std::unique_ptr<char, decltype(&std::free)> real(realpath(file, nullptr), &std::free);
    if (!real)
        return "";
    std::string folder(real.get());
    folder.erase(folder.rfind('/'));
    return folder;
}

// The program a build tree's note names: its first line.
std::string noteBeside(const std::string& folder) {
    // A missing note and an empty first line both give "", which the caller takes as no note.
    std::ifstream note(folder + "/" + std::string(layout::kBuildTreeNote));
    std::string program;
    if (note)
        std::getline(note, program);
    return program;
}

std::string joined(std::string_view folder, std::string_view name) {
    return std::string(folder) + "/" + std::string(name);
}

} // namespace

std::string installedCleanupProgram(std::string_view objectFolder,
                                    std::span<const std::string_view> objectFolders,
                                    std::string_view cleanupFolder, std::string_view cleanupName,
                                    bool (*exists)(const std::string&)) {
    for (std::string_view installed : objectFolders) {
        std::string candidate;
        if (installed.starts_with('/')) {
            // An absolute entry has no prefix to strip, so it has to equal the object's folder
            // exactly.
            if (objectFolder != installed)
                continue;
            candidate = joined(cleanupFolder, cleanupName);
        } else {
            // "<prefix>/<installed>": the prefix may be "/" itself, leaving "".
            const size_t tail = installed.size() + 1;
            // The length test keeps the index from wrapping, and the slash test makes the match
            // end on a whole folder name: "/opt/mylib" does not match "lib".
            if (objectFolder.size() < tail || !objectFolder.ends_with(installed) ||
                objectFolder[objectFolder.size() - tail] != '/')
                continue;
            // With "lib" and a cleanup folder "libexec", "/usr/local/lib" leaves the prefix
            // "/usr/local" and the candidate lies in "/usr/local/libexec".
            const std::string_view prefix = objectFolder.substr(0, objectFolder.size() - tail);
            candidate = cleanupFolder.starts_with('/')
                            ? joined(cleanupFolder, cleanupName)
                            : joined(joined(prefix, cleanupFolder), cleanupName);
        }
        // A layout that matches but holds no acceptable program does not end the search; later
        // entries still get their turn.
        if (exists(candidate))
            return candidate;
    }
    return "";
}

Status findCleanupProgram(std::string& program) {
    // An empty value counts as unset. A named path is only required to be absolute; whether it
    // exists is not tested here.
    if (const char* named = std::getenv(kCleanupProgramVariable); named && *named) {
        if (named[0] != '/')
            return Status::failure(std::string(kCleanupProgramVariable) +
                                   " must be an absolute path, not '" + named + "'");
        program = named;
        return Status::success();
    }
    const std::string folder = ownFolder();
    if (folder.empty())
        return Status::failure("cannot tell where this program is installed; set " +
                               std::string(kCleanupProgramVariable) +
                               " to the cleanup program's path");
    // The note wins over an installed program, and its line is taken as it stands, without the
    // isExecutable test used below.
    if (program = noteBeside(folder); !program.empty())
        return Status::success();
    program = installedCleanupProgram(folder, layout::kObjectFolders, layout::kCleanupFolder,
                                      layout::kCleanupName, isExecutable);
    if (!program.empty())
        return Status::success();
    return Status::failure("no cleanup program (" + std::string(layout::kCleanupName) +
                           ") installed beside " + folder + "; set " +
                           std::string(kCleanupProgramVariable) + " to its path");
}

} // namespace kt::sim
