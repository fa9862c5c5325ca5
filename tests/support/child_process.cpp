#include "child_process.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace kt::test {
namespace {

// Waits for `pid` as waitpid(pid, &status, options) does, again when a
// signal interrupts; answers waitpid's result.
pid_t waitForPid(pid_t pid, int& status, int options) {
    pid_t answered = 0;
    do {
        answered = waitpid(pid, &status, options);
    } while (answered < 0 && errno == EINTR);
    return answered;
}

// Tells on standard error why the child's function ended in an exception.
// Only write(): another thread of the parent may have held stdio's locks
// when it forked.
void tellThrew(const char* what) {
    const std::string line = std::string("child process: the function threw: ") + what + "\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
}

} // namespace

ChildExit ChildExit::ofStatus(int status) {
    if (WIFEXITED(status))
        return exitedWith(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return killedBy(WTERMSIG(status));
    return {};
}

std::ostream& operator<<(std::ostream& out, const ChildExit& end) {
    if (end.signal != 0)
        return out << "killed by signal " << end.signal << " (" << strsignal(end.signal) << ")";
    if (end.code >= 0)
        return out << "exited with " << end.code;
    return out << "could not be waited for";
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), exit_(std::exchange(other.exit_, std::nullopt)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        release();
        pid_ = std::exchange(other.pid_, -1);
        exit_ = std::exchange(other.exit_, std::nullopt);
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    release();
}

void ChildProcess::release() noexcept {
    if (pid_ > 0 && !exit_)
        stop(SIGKILL);
}

ChildExit ChildProcess::wait() {
    if (pid_ <= 0)
        return {}; // no child: waitpid() would take any of this process's
    if (!exit_) {
        int status = 0;
        exit_ = waitForPid(pid_, status, 0) == pid_ ? ChildExit::ofStatus(status) : ChildExit{};
    }
    return *exit_;
}

std::optional<ChildExit> ChildProcess::poll() {
    if (pid_ <= 0)
        return ChildExit{};
    if (!exit_) {
        int status = 0;
        const pid_t answered = waitForPid(pid_, status, WNOHANG);
        if (answered == 0)
            return std::nullopt; // still running
        exit_ = answered == pid_ ? ChildExit::ofStatus(status) : ChildExit{};
    }
    return exit_;
}

ChildExit ChildProcess::stop(int signal) {
    // Until it has been waited for, its process id cannot name another process.
    if (!exit_ && pid_ > 0)
        kill(pid_, signal);
    return wait();
}

ChildProcess startChild(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid < 0)
        throw std::system_error(errno, std::generic_category(), "fork");
    if (pid == 0) {
        int code = kChildThrew;
        try {
            code = body();
        } catch (const std::exception& error) {
            tellThrew(error.what());
        } catch (...) {
            tellThrew("not a std::exception");
        }
        _exit(code);
    }
    return ChildProcess(pid);
}

ChildExit runInChild(const std::function<int()>& body) {
    return startChild(body).wait();
}

Pipe::Pipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot create a pipe");
    read = ends[0];
    write = ends[1];
}

Pipe::~Pipe() {
    closeRead();
    closeWrite();
}

void Pipe::closeRead() {
    if (read >= 0)
        close(read);
    read = -1;
}

void Pipe::closeWrite() {
    if (write >= 0)
        close(write);
    write = -1;
}

} // namespace kt::test
