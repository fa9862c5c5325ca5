/*
 * Runs Xvfb as a child process and learns its display number through a pipe. The child gets the
 * write end as descriptor 3, and readDisplayNumber collects the digits up to the newline. An empty
 * number means a failed start; the constructor then calls stop() itself, since the destructor will
 * not run.
 */
#include "xvfb_server.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnwick::testing {
namespace {

// Must agree with the "3" after -displayfd in the argument list.
constexpr int kDisplayFd = 3;
constexpr int kStartTimeoutMs = 30000;

// Reads the display number that Xvfb writes once it accepts connections.
std::string readDisplayNumber(int fd) {
    std::string number;
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        // The timeout applies to each wait for a byte, and running out discards any digits read so
        // far.
        if (poll(&ready, 1, kStartTimeoutMs) <= 0) {
            return {};
        }
        char c = 0;
        const ssize_t got = read(fd, &c, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0 || c == '\n') {
            return number;
        }
        number += c;
    }
}

} // namespace

XvfbServer::XvfbServer(int width, int height, std::vector<std::string> extraArguments)
    : width_(width), height_(height) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::vector<const char*> argv = {"Xvfb",         "-displayfd", "3",   "-screen", "0",
                                     screen.c_str(), "-nolisten",  "tcp", "-noreset"};
    for (const std::string& argument : extraArguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls until exec.
        dup2(fds[1], kDisplayFd);
        // If the pipe's end already is descriptor 3, dup2 changes nothing and close-on-exec would
        // still be set.
        fcntl(kDisplayFd, F_SETFD, 0);
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, 0);
        dup2(devNull, 1);
        dup2(devNull, 2);
        execvp("Xvfb", const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    // With the parent's copy closed, a child that dies early gives end of file instead of a wait
    // for the timeout.
    close(fds[1]);
    const std::string number = pid_ > 0 ? readDisplayNumber(fds[0]) : std::string();
    close(fds[0]);
    if (number.empty()) {
        stop();
        throw std::runtime_error("Xvfb did not start");
    }
    displayName_ = ":" + number;
}

XvfbServer::~XvfbServer() {
    stop();
}

void XvfbServer::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

} // namespace tarnwick::testing
