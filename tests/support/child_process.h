// A test's own child processes: a function run in a forked child, its end
// waited for by process id and told as an exit code or a signal.
//
// The child never returns into GoogleTest: it ends with _exit(), its exit
// code the function's answer (kChildThrew when the function threw), so the
// parent's test framework, stdio buffers and exit handlers stay the parent's.
// The child answers through its exit code only: a check made with EXPECT_* in
// the child is lost with it.
//
// A ChildProcess not yet waited for is killed and reaped by its process id
// when it goes, so a test that fails or throws before waiting leaves no
// process behind. A child that keeps running while the test goes on is
// started with startChild() and waited for (wait, poll, stop) when the test
// is ready; runInChild() does both at once.
#pragma once

#include <csignal>
#include <functional>
#include <optional>
#include <ostream>
#include <sys/types.h>

namespace kt::test {

// The exit code of a child whose function threw instead of answering.
inline constexpr int kChildThrew = 125;

// How a child process ended.
struct ChildExit {
    int code = -1;  // its exit code when it exited, else -1
    int signal = 0; // the signal that ended it, else 0

    static ChildExit exitedWith(int exitCode) { return {exitCode, 0}; }
    static ChildExit killedBy(int bySignal) { return {-1, bySignal}; }
    // From the status waitpid() answered.
    static ChildExit ofStatus(int status);

    bool exited() const { return signal == 0 && code >= 0; }
    bool operator==(const ChildExit&) const = default;
};

// "exited with 3", "killed by signal 9 (Killed)", or that it could not be waited for.
std::ostream& operator<<(std::ostream& out, const ChildExit& end);

// A child process started by the test, owned until it has been waited for.
class ChildProcess {
public:
    ChildProcess() = default; // no child
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess(); // kills and reaps the child unless it was waited for

    // Its process id, which stays readable after it has been waited for.
    pid_t pid() const { return pid_; }

    // Waits until it ends; once ended, answers the same again.
    ChildExit wait();
    // How it ended if it has, without waiting; nothing while it runs.
    std::optional<ChildExit> poll();
    // Sends it `signal` unless it has already been waited for, then waits for it.
    ChildExit stop(int signal = SIGKILL);

private:
    friend ChildProcess startChild(const std::function<int()>& body);
    explicit ChildProcess(pid_t pid) : pid_(pid) {}
    void release() noexcept;

    pid_t pid_ = -1;
    std::optional<ChildExit> exit_;
};

// Forks a child that runs `body` and ends with _exit(body's answer). Throws
// std::system_error when no process can be made.
ChildProcess startChild(const std::function<int()>& body);

// startChild(body), then waits for it.
ChildExit runInChild(const std::function<int()>& body);

// A pipe, for a test and its children to signal each other or pass data:
// each side closes the end it does not use; the ends still open close with
// the object. Both ends close on exec. Throws std::runtime_error when no
// pipe can be made.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe();
    ~Pipe();
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    void closeRead();
    void closeWrite();
};

} // namespace kt::test
