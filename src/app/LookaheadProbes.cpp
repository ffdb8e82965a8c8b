// Forked look-ahead copies: fork, a pipe each, poll with a deadline, kill what overruns, reap all.
#include "app/LookaheadProbes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/core/Log.h"

namespace velk {
namespace {
constexpr uint32_t kProbeMagic = 0x4b4c4556;  // "VELK"

struct Running {
    pid_t pid = -1;
    int fd = -1;
    int candidate = -1;
    std::chrono::steady_clock::time_point deadline;
};

void Reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// The outcome a finished copy left in its pipe, or Lost when it sent none that can be trusted.
ProbeOutcome ReadOutcome(int fd, int candidate) {
    ProbeOutcome got;
    auto* bytes = reinterpret_cast<unsigned char*>(&got);
    size_t have = 0;
    while (have < sizeof got) {
        const ssize_t n = ::read(fd, bytes + have, sizeof got - have);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        have += static_cast<size_t>(n);
    }
    if (have != sizeof got || got.magic != kProbeMagic || got.candidate != candidate || got.end == ProbeEnd::Lost) {
        ProbeOutcome lost;
        lost.candidate = candidate;
        return lost;
    }
    return got;
}

void Quieten() {
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0) return;
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    if (null > STDERR_FILENO) ::close(null);
}
}  // namespace

int DefaultProbeJobs() {
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    return cores > 0 ? static_cast<int>(cores) : 1;
}

ProbeRun ForkProbes(int candidates, int jobs, double timeoutSeconds, std::vector<ProbeOutcome>& outcomes,
                    ProbeTally& tally) {
    outcomes.assign(static_cast<size_t>(std::max(candidates, 0)), ProbeOutcome{});
    for (int k = 0; k < candidates; ++k) outcomes[static_cast<size_t>(k)].candidate = k;
    jobs = std::max(jobs, 1);
    const auto timeout = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(timeoutSeconds));
    // A copy inherits whatever stdio holds unwritten; flushed now, neither process writes it twice.
    std::fflush(nullptr);
    std::vector<Running> running;
    std::vector<pollfd> polls;
    int next = 0;
    while (next < candidates || !running.empty()) {
        while (next < candidates && static_cast<int>(running.size()) < jobs) {
            const int k = next++;
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC) != 0) {
                LogWarning(std::string("look-ahead: no pipe for a copy: ") + std::strerror(errno));
                ++tally.lost;
                continue;
            }
            const pid_t pid = ::fork();
            if (pid < 0) {
                LogWarning(std::string("look-ahead: cannot fork a copy: ") + std::strerror(errno));
                ::close(ends[0]);
                ::close(ends[1]);
                ++tally.lost;
                continue;
            }
            if (pid == 0) {
                ::close(ends[0]);
                for (const Running& r : running) ::close(r.fd);
                Quieten();
                return ProbeRun{k, ends[1]};
            }
            ::close(ends[1]);
            ++tally.started;
            running.push_back({pid, ends[0], k, std::chrono::steady_clock::now() + timeout});
        }
        if (running.empty()) continue;
        auto now = std::chrono::steady_clock::now();
        auto soonest = running.front().deadline;
        for (const Running& r : running) soonest = std::min(soonest, r.deadline);
        const long waitMs = std::clamp<long>(
            static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(soonest - now).count()) + 1, 1,
            1000);
        polls.clear();
        for (const Running& r : running) polls.push_back({r.fd, POLLIN, 0});
        const int ready = ::poll(polls.data(), polls.size(), static_cast<int>(waitMs));
        if (ready < 0 && errno != EINTR) {
            LogWarning(std::string("look-ahead: poll failed: ") + std::strerror(errno));
        }
        now = std::chrono::steady_clock::now();
        std::vector<Running> still;
        for (size_t i = 0; i < running.size(); ++i) {
            Running& r = running[i];
            const bool done = ready > 0 && (polls[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
            if (done) {
                // A copy writes its outcome in one go and ends: the read sees all of it or none.
                ProbeOutcome got = ReadOutcome(r.fd, r.candidate);
                if (got.end == ProbeEnd::Lost) ++tally.lost;
                outcomes[static_cast<size_t>(r.candidate)] = got;
                ::close(r.fd);
                Reap(r.pid);
            } else if (now >= r.deadline) {
                ::kill(r.pid, SIGKILL);
                ::close(r.fd);
                Reap(r.pid);
                ++tally.timedOut;
                LogWarning("look-ahead: the copy playing candidate " + std::to_string(r.candidate) +
                           " overran its time and was stopped");
            } else {
                still.push_back(r);
            }
        }
        running.swap(still);
    }
    return ProbeRun{};
}

void SendProbeOutcome(const ProbeRun& run, ProbeOutcome outcome) {
    outcome.magic = kProbeMagic;
    outcome.candidate = run.candidate;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&outcome);
    size_t sent = 0;
    while (sent < sizeof outcome) {
        const ssize_t n = ::write(run.reportFd, bytes + sent, sizeof outcome - sent);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    ::_exit(0);
}

}  // namespace velk
