/*
 * Starts a program with fork and execve, sends its output to two temporary files, waits for its
 * end and then reads the files back. With a callback, the child asks to be traced and the parent
 * steps it from its exec stop to its exit stop, where the callback runs. Both ways reduce the wait
 * status to a single exit code. A separate helper builds the environment list a caller can pass
 * in.
 */
#include "child_process.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tarnwick::testing {
namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

std::string readAll(std::FILE* file) {
    // The child wrote through a duplicate of this descriptor and so moved the shared file offset;
    // without the rewind, reading would start at the end.
    std::rewind(file);
    std::string text;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
        text.append(buffer, got);
    }
    return text;
}

// The pointers stay valid only while the strings are neither changed nor moved. The closing null
// is what execve needs to find the end of the list.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

int exitCodeOf(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    // A child killed by SIGTERM, signal 15, gives 143.
    return 128 + WTERMSIG(status);
}

bool isExitStop(int status) {
    // The kernel puts the ptrace event above the stop signal, so a plain SIGTRAP does not match
    // and is passed on as a signal.
    return WIFSTOPPED(status) && (status >> 8) == (SIGTRAP | (PTRACE_EVENT_EXIT << 8));
}

// Follows a traced child from its exec stop to its end, running whileExiting
// at its exit stop and passing every other signal on.
int followTraced(pid_t pid, const std::function<void()>& whileExiting) {
    int status = 0;
    waitpid(pid, &status, 0); // the stop after exec
    // A failed exec also ends up here: the child leaves through _exit(127) without stopping, and
    // 127 is returned.
    if (!WIFSTOPPED(status)) {
        return exitCodeOf(status); // it could not be traced and ran to its end
    }
    // Options can be set only while the child is stopped. EXITKILL ends the child if this process
    // dies first.
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
    ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    for (;;) {
        if (waitpid(pid, &status, 0) < 0 || !WIFSTOPPED(status)) {
            return exitCodeOf(status);
        }
        // Continuing with 0 delivers no signal, which is right for the exit stop; other stops hand
        // their signal back to the child.
        long signal = 0;
        if (isExitStop(status)) {
            whileExiting();
        } else {
            signal = WSTOPSIG(status);
        }
        ptrace(PTRACE_CONT, pid, nullptr, signal);
    }
}

std::string leakCheckOff() {
    const char* options = std::getenv("ASAN_OPTIONS");
    // Later options override earlier ones, so detect_leaks=0 is appended last and the rest of this
    // process's settings are kept.
    return std::string("ASAN_OPTIONS=") + (options != nullptr ? options : "") + ":detect_leaks=0";
}

bool sameName(const std::string& a, const std::string& b) {
    const size_t equals = a.find('=');
    // The comparison includes the equals sign, so "DISPLAY=" matches "DISPLAY=:1" but not
    // "DISPLAYS=1". If a has no equals sign, nothing matches.
    return equals != std::string::npos && b.compare(0, equals + 1, a, 0, equals + 1) == 0;
}

} // namespace

ProcessResult runProcess(const std::string& path, const std::vector<std::string>& args,
                         const std::vector<std::string>& environment,
                         const std::function<void()>& whileExiting) {
    // Files, unlike pipes, take the output without a reader, so the parent can simply wait.
    File out(std::tmpfile(), std::fclose);
    File err(std::tmpfile(), std::fclose);
    std::vector<std::string> argvStrings{path};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<std::string> envStrings = environment;
    if (whileExiting) {
        // The leak checker stops the program's threads by tracing them, which
        // it cannot do while this process traces it.
        const std::string asanOptions = leakCheckOff();
        std::erase_if(envStrings, [&](const std::string& e) { return sameName(asanOptions, e); });
        envStrings.push_back(asanOptions);
    }
    // Both arrays are built before fork because allocating memory in the child is not
    // async-signal-safe.
    std::vector<char*> argv = pointersTo(argvStrings);
    std::vector<char*> envp = pointersTo(envStrings);
    const bool traced = static_cast<bool>(whileExiting);

    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls until exec.
        dup2(fileno(out.get()), 1);
        dup2(fileno(err.get()), 2);
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, 0);
        if (traced) {
            // This makes a successful execve stop the child with SIGTRAP, the first stop
            // followTraced waits for.
            ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        }
        execve(path.c_str(), argv.data(), envp.data());
        // _exit skips exit handlers and the flushing of stdio buffers copied from the parent.
        _exit(127);
    }
    ProcessResult result;
    // A failed fork is reported by the default exit code of -1 with empty output.
    if (pid < 0) {
        return result;
    }
    if (traced) {
        result.exitCode = followTraced(pid, whileExiting);
    } else {
        int status = 0;
        waitpid(pid, &status, 0);
        result.exitCode = exitCodeOf(status);
    }
    result.out = readAll(out.get());
    result.err = readAll(err.get());
    return result;
}

std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        environment.emplace_back(*entry);
    }
    // Inherited entries that extra replaces are dropped first, so no name appears twice on their
    // account. DISPLAY survives only if extra supplies it.
    std::erase_if(environment, [&](const std::string& entry) {
        return sameName("DISPLAY=", entry) ||
               std::any_of(extra.begin(), extra.end(),
                           [&](const std::string& added) { return sameName(added, entry); });
    });
    environment.insert(environment.end(), extra.begin(), extra.end());
    return environment;
}

} // namespace tarnwick::testing
