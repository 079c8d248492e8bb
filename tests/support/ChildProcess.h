// A program run beside the test, started with posix_spawn rather than QProcess: Qt starts its
// children with a clone() of its own that the thread sanitizer cannot follow (its run-time
// fails a check in the child), while posix_spawn starts the program without running any of
// the parent's code in between. Standard output and standard error are read into strings as
// the test waits; standard input is /dev/null. The program starts with no signal blocked and
// with SIGTERM, SIGINT and SIGHUP at their defaults, whatever the test runner left ignored.
//
// Threads: one object, one thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvinel {

class ChildProcess {
public:
    ChildProcess() = default;
    // Kills the program if it still runs, and reaps it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The environment is this process's, with `set` put in (an empty optional takes the
    // variable out). False, with why(), when the program could not be started.
    bool start(const std::string& program, const std::vector<std::string>& args,
               const std::map<std::string, std::optional<std::string>>& set = {},
               const std::string& workingDirectory = {});

    // Reads what the program writes until done() holds or it has ended and all its output
    // is read, or the time is up; returns done().
    bool waitFor(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(20000));
    // Waits for the end and reads all the output; false when it still runs at the deadline.
    bool waitForFinished(std::chrono::milliseconds timeout = std::chrono::milliseconds(20000));
    bool running();
    // The program's process id while it runs (what its windows name in _NET_WM_PID); -1 once
    // it is reaped.
    pid_t pid() const { return _pid; }
    // SIGKILL, then reaped.
    void kill();
    // Sends a signal; the program is reaped as it ends.
    bool signal(int number);

    // All that was read so far; on standard error, less what the libraries and run-times
    // beneath the program say on their own (ChildProcess.cpp names them).
    const std::string& output() const { return _out; }
    std::string errorOutput() const;
    // Reads what is there now, without waiting.
    void readAvailable();
    // Forgets what was read so far on standard error.
    void clearErrorOutput() { _err.clear(); }

    // Once finished: whether it exited (rather than being killed by a signal), and its status.
    bool exitedNormally() const { return _exited; }
    int exitCode() const { return _exitCode; }
    const std::string& why() const { return _why; }

private:
    // Reads what is ready, waiting at most `wait` for something to come; reaps the program
    // once both pipes are at their end.
    void pump(std::chrono::milliseconds wait);
    void reap(bool block);

    pid_t _pid = -1;
    int _outFd = -1;
    int _errFd = -1;
    std::string _out;
    std::string _err;
    bool _exited = false;
    int _exitCode = -1;
    std::string _why;
};

}  // namespace corvinel
