// Runs the built velk binary in a child process: its exit code and what it wrote to stderr, and
// optionally as another user (a root test run cannot otherwise meet a file it may not read), from
// a copy that user can reach.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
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
    std::string binary;          // empty: the built one
    long fileSizeLimit = -1;     // bytes any file may reach (a full disk); -1: no limit
    int timeoutSeconds = 120;    // a hang is killed and shows as a signal
};

// In a forked child: this user and its own group only, none of root's groups kept.
inline bool BecomeUser(int uid) {
    return ::setgroups(0, nullptr) == 0 && ::setgid(static_cast<gid_t>(uid)) == 0 &&
           ::setuid(static_cast<uid_t>(uid)) == 0;
}

// Asked of a child that has become `uid`, so that modes, ACLs and mounts answer as they will for
// the run: 0 it may (access(2) `mode`), 1 it may not, 2 it cannot become that user here.
inline int AccessAs(int uid, const std::string& path, int mode) {
    const pid_t child = ::fork();
    if (child < 0) return 2;
    if (child == 0) {
        if (!BecomeUser(uid)) ::_exit(2);
        ::_exit(::access(path.c_str(), mode) == 0 ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}

// Another user may not reach the build at all (a clone in root's home), so a run as `options.uid`
// gets a copy of the binary and its tables in `folder`, laid out as installed (bin/velk reads
// ../share/velk before anything else) and open to all, and `options` is pointed at it. False, with
// why, when that user cannot run it even there.
inline bool UseCopyReachableBy(VelkRunOptions& options, const std::string& folder, std::string* why) {
    namespace fs = std::filesystem;
    const std::string user = "user " + std::to_string(options.uid);
    const fs::path bin = fs::path(folder) / "bin" / "velk";
    const fs::path tables = fs::path(folder) / "share" / "velk";
    std::error_code ec;
    fs::create_directories(bin.parent_path(), ec);
    if (!ec) fs::create_directories(tables.parent_path(), ec);
    if (!ec) fs::copy_file(VELK_BINARY, bin, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::copy(std::string(VELK_SOURCE_DIR) + "/assets", tables, fs::copy_options::recursive, ec);
    if (!ec) fs::permissions(folder, fs::perms(0755), ec);
    if (!ec) {
        // Open to all whatever the umask and the clone's own modes were.
        const fs::recursive_directory_iterator end;
        for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != end; it.increment(ec)) {
            fs::permissions(it->path(), fs::perms(it->is_directory() || it->path() == bin ? 0755 : 0644), ec);
            if (ec) break;
        }
    }
    if (ec) {
        *why = "cannot copy the game into " + folder + ": " + ec.message();
    } else {
        const int runs = AccessAs(options.uid, bin.string(), X_OK);
        const int reads = AccessAs(options.uid, (tables / "table").string(), R_OK | X_OK);
        if (runs == 0 && reads == 0) {
            options.binary = bin.string();
            return true;
        }
        *why = runs == 2 || reads == 2
                   ? "this process cannot become " + user
                   : user + " cannot reach " + folder + " (a folder above it is closed to that user)";
    }
    fs::remove_all(folder, ec);
    return false;
}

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
        if (options.uid >= 0 && !BecomeUser(options.uid)) ::_exit(126);
        std::vector<char*> argv;
        std::string binary = options.binary.empty() ? std::string(VELK_BINARY) : options.binary;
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
