// Runs the built velk binary in a child process: its exit code and what it wrote to stderr, and
// optionally as another user (a root test run cannot otherwise meet a file it may not read).
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

namespace velk::test {

struct VelkRun {
    int exitCode = -1;   // -1: killed by a signal
    int signal = 0;
    std::string err;     // stderr
    std::vector<std::string> ErrorLines() const {
        std::vector<std::string> lines;
        size_t start = 0;
        while (start < err.size()) {
            size_t end = err.find('\n', start);
            if (end == std::string::npos) end = err.size();
            std::string line = err.substr(start, end - start);
            if (line.rfind("[info]", 0) != 0) lines.push_back(line);
            start = end + 1;
        }
        return lines;
    }
};

struct VelkRunOptions {
    int uid = -1;                // run as this user (needs root); -1: as we are
    long fileSizeLimit = -1;     // bytes any file may reach (a full disk); -1: no limit
    int timeoutSeconds = 120;    // a hang is killed and shows as a signal
};

inline VelkRun RunVelk(const std::vector<std::string>& args, const VelkRunOptions& options = {}) {
    VelkRun run;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return run;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeFds[1], 2);
        int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, 0);
        ::dup2(devNull, 1);
        ::close(pipeFds[0]);
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::alarm(static_cast<unsigned>(options.timeoutSeconds));
        if (options.fileSizeLimit >= 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.uid >= 0) {
            if (::setgid(static_cast<gid_t>(options.uid)) != 0 || ::setuid(static_cast<uid_t>(options.uid)) != 0)
                ::_exit(126);
        }
        std::vector<char*> argv;
        std::string binary = VELK_BINARY;
        argv.push_back(binary.data());
        std::vector<std::string> copy = args;
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(binary.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Enough to judge by: a flood of output is itself the fault to see.
        if (run.err.size() < (64u << 20)) run.err.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    return run;
}

}  // namespace velk::test
