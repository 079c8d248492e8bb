#include "support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <string_view>

extern char** environ;

namespace corvinel {

// Lines that come of what lies beneath the program, not of anything it did: libX11's bridge
// to xcb warns "Xlib: sequence lost" when a reply's 16-bit sequence number has wrapped, which
// comes of the number of requests made; the thread sanitizer's symbolizer says it could not
// read the file behind a frame of a stack it symbolizes (one it checks against the
// suppressions, on a busy machine), while a report it does not suppress ends the program
// with a status of its own.
std::string ChildProcess::errorOutput() const {
    static const char* const chatter[] = {"Xlib: sequence lost (",
                                          "LLVMSymbolizer: error reading file: "};
    std::string kept;
    size_t start = 0;
    while (start < _err.size()) {
        size_t end = _err.find('\n', start);
        end = end == std::string::npos ? _err.size() : end + 1;
        const std::string_view line(_err.data() + start, end - start);
        if (std::none_of(std::begin(chatter), std::end(chatter),
                         [&](const char* c) { return line.rfind(c, 0) == 0; })) {
            kept += line;
        }
        start = end;
    }
    return kept;
}

ChildProcess::~ChildProcess() {
    if (_pid > 0) {
        kill();
    }
    for (int fd : {_outFd, _errFd}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

bool ChildProcess::start(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::optional<std::string>>& set,
                         const std::string& workingDirectory) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        if (set.find(name) == set.end()) {
            env.push_back(entry);
        }
    }
    for (const auto& [name, value] : set) {
        if (value) {
            env.push_back(name + "=" + *value);
        }
    }
    std::vector<char*> envp;
    for (std::string& entry : env) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argStrings) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        _why = std::strerror(errno);
        return false;
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
        _why = std::strerror(errno);
        ::close(out[0]);
        ::close(out[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (!workingDirectory.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
    }
    // A runner that started the tests in the background (SIGINT ignored) or under nohup
    // (SIGHUP) would leave them so in the program too.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        sigaddset(&defaults, number);
    }
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const int error =
        ::posix_spawnp(&_pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (error != 0) {
        _pid = -1;
        _why = program + ": " + std::strerror(error);
        ::close(out[0]);
        ::close(err[0]);
        return false;
    }
    _outFd = out[0];
    _errFd = err[0];
    return true;
}

void ChildProcess::pump(std::chrono::milliseconds wait) {
    pollfd fds[2];
    nfds_t n = 0;
    for (int fd : {_outFd, _errFd}) {
        if (fd >= 0) {
            fds[n++] = {fd, POLLIN, 0};
        }
    }
    if (n == 0) {
        reap(false);
        if (_pid > 0) {
            ::usleep(static_cast<useconds_t>(std::min<long long>(wait.count(), 10) * 1000));
        }
        return;
    }
    if (::poll(fds, n, static_cast<int>(wait.count())) <= 0) {
        return;
    }
    for (nfds_t i = 0; i < n; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
            continue;
        }
        char buffer[4096];
        const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
        if (got > 0) {
            (fds[i].fd == _outFd ? _out : _err).append(buffer, static_cast<size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            int& fd = fds[i].fd == _outFd ? _outFd : _errFd;
            ::close(fd);
            fd = -1;
        }
    }
}

void ChildProcess::reap(bool block) {
    if (_pid <= 0) {
        return;
    }
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(_pid, &status, block ? 0 : WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == _pid) {
        _pid = -1;
        _exited = WIFEXITED(status);
        _exitCode = _exited ? WEXITSTATUS(status) : -1;
    }
}

bool ChildProcess::waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        reap(false);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || (_pid <= 0 && _outFd < 0 && _errFd < 0)) {
            return done();
        }
        pump(std::min(left, std::chrono::milliseconds(50)));
    }
    return true;
}

bool ChildProcess::waitForFinished(std::chrono::milliseconds timeout) {
    // The pipes may stay open in a grandchild that outlives the program (a server it
    // started), so the end is the program's own.
    waitFor(
        [this] {
            reap(false);
            return _pid <= 0;
        },
        timeout);
    readAvailable();
    return _pid <= 0;
}

void ChildProcess::readAvailable() {
    while (_outFd >= 0 || _errFd >= 0) {
        pollfd fds[2] = {{_outFd, POLLIN, 0}, {_errFd, POLLIN, 0}};
        if (::poll(fds, 2, 0) <= 0) {
            return;
        }
        pump(std::chrono::milliseconds(0));
    }
}

bool ChildProcess::running() {
    reap(false);
    return _pid > 0;
}

bool ChildProcess::signal(int number) {
    return _pid > 0 && ::kill(_pid, number) == 0;
}

void ChildProcess::kill() {
    if (_pid > 0) {
        ::kill(_pid, SIGKILL);
        reap(true);
    }
}

}  // namespace corvinel
