// Throwaway service back ends for tests: a temporary folder, a velk-server process on a free
// loopback port, and a PostgreSQL cluster that listens only on a socket in its own folder.
#pragma once

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace velk::test {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velk-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
        m_path = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs `argv` to its end; its exit code (-1 when it could not run). Output goes to `logPath`.
// The child of a fork in a process with threads allocates nothing before exec: another thread may
// have held the allocator's lock at the fork, and the child would wait for it for ever.
inline int RunToEnd(const std::vector<std::string>& argv, const std::string& logPath) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// velk-server started on 127.0.0.1 with a free port; stopped with SIGTERM when destroyed.
class ServerProcess {
public:
    ServerProcess(const std::string& binary, const std::string& db, const std::string& logPath,
                  std::vector<std::string> extra = {}) {
        int out[2];
        if (pipe(out) != 0) return;
        // Made before the fork: the child allocates nothing (see RunToEnd).
        // The boards the tests score on: the game's own and the tests' "main" and "other".
        std::vector<std::string> argv = {binary, "--listen", "127.0.0.1:0", "--db", db, "--board", "velk_leaderboard_rank",
                                         "--board", "main", "--board", "other"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        m_pid = fork();
        if (m_pid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (fd >= 0) dup2(fd, 2);
            execv(args[0], args.data());
            _exit(127);
        }
        close(out[1]);
        // The first line of its output names the port: "listening on 127.0.0.1:PORT".
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        const size_t colon = line.rfind(':');
        if (line.rfind("listening on ", 0) == 0 && colon != std::string::npos) m_port = std::atoi(line.c_str() + colon + 1);
    }
    ~ServerProcess() { Stop(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool running() const { return m_port > 0; }
    int port() const { return m_port; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    pid_t pid() const { return m_pid; }
    // SIGTERM, then waits; the exit code, or -1 when it did not exit by itself.
    int Stop() {
        if (m_pid <= 0) return m_exit;
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        m_exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return m_exit;
    }

private:
    pid_t m_pid = -1;
    int m_port = 0;
    int m_exit = -1;
};

// A PostgreSQL 15 cluster in a temporary folder, listening on no TCP port, only on a socket in
// that folder. As root, initdb and pg_ctl run as the postgres user (they refuse root).
class PostgresCluster {
public:
    PostgresCluster() {
        const std::string bin = "/usr/lib/postgresql/15/bin/";
        if (!std::filesystem::exists(bin + "initdb")) {
            m_error = "PostgreSQL 15 is not installed (make deps installs postgresql-15)";
            return;
        }
        std::vector<std::string> asUser;
        if (geteuid() == 0) {
            passwd* pw = getpwnam("postgres");
            if (!pw) {
                m_error = "there is no postgres user to run the cluster as";
                return;
            }
            if (chown(m_folder.path().c_str(), pw->pw_uid, pw->pw_gid) != 0) {
                m_error = "cannot give the cluster's folder to postgres";
                return;
            }
            asUser = {"runuser", "-u", "postgres", "--"};
        }
        m_asUser = asUser;
        m_bin = bin;
        const std::string log = m_folder / "setup.log";
        // The log is written by the postgres user: make it first and let it write.
        { std::ofstream(log.c_str()); }
        if (geteuid() == 0) {
            passwd* pw = getpwnam("postgres");
            if (chown(log.c_str(), pw->pw_uid, pw->pw_gid) != 0) {}
        }
        auto run = [&](std::vector<std::string> cmd) {
            std::vector<std::string> full = asUser;
            full.insert(full.end(), cmd.begin(), cmd.end());
            return RunToEnd(full, log);
        };
        if (run({bin + "initdb", "-D", m_folder / "data", "-U", "postgres", "--auth=trust", "-E", "UTF8",
                 "--no-sync"}) != 0) {
            m_error = "initdb failed: " + ReadWholeFile(log);
            return;
        }
        const std::string opts = "-c listen_addresses='' -k " + m_folder.path() + " -c fsync=off";
        if (run({bin + "pg_ctl", "-D", m_folder / "data", "-o", opts, "-l", m_folder / "server.log", "-w", "start"}) != 0) {
            m_error = "pg_ctl start failed: " + ReadWholeFile(log) + ReadWholeFile(m_folder / "server.log");
            return;
        }
        m_started = true;
    }
    ~PostgresCluster() {
        if (m_started) {
            std::vector<std::string> cmd = m_asUser;
            for (std::string a : {m_bin + "pg_ctl", std::string("-D"), m_folder / "data", std::string("-m"),
                                  std::string("immediate"), std::string("-w"), std::string("stop")}) {
                cmd.push_back(a);
            }
            RunToEnd(cmd, m_folder / "setup.log");
        }
    }
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    bool started() const { return m_started; }
    const std::string& error() const { return m_error; }
    // A new, empty database of the cluster; its URL.
    std::string NewDatabase(const std::string& name) {
        std::vector<std::string> cmd = m_asUser;
        for (std::string a : {m_bin + "createdb", std::string("-h"), m_folder.path(), std::string("-U"),
                              std::string("postgres"), name}) {
            cmd.push_back(a);
        }
        if (RunToEnd(cmd, m_folder / "setup.log") != 0) return {};
        return "postgresql://postgres@/" + name + "?host=" + m_folder.path();
    }

private:
    TempFolder m_folder;
    std::vector<std::string> m_asUser;
    std::string m_bin;
    bool m_started = false;
    std::string m_error;
};

}  // namespace velk::test
