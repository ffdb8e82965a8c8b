// Running one verifier: fork, then in the child only system calls up to execve (the server has
// many threads, so nothing that could take a lock), then a parent that reads at most a few KiB
// of output and kills the child's whole process group at the deadline.
#include "server/VerifierPool.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "platform/io/Compression.h"
#include "server/ServerLog.h"

namespace velk::server {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kMaxOutputBytes = 4096;  // one line of JSON is far less
constexpr size_t kMaxReasonChars = 200;
constexpr int kNamespaceFlags = CLONE_NEWUSER | CLONE_NEWNET;
// A replay file: this magic, its format byte, then its text deflated.
constexpr std::string_view kReplayMagic = "VELKRPLY";
constexpr char kReplayFormat = 1;
// Far more than any replay the API takes inflates to; past it the replay gets the base budget.
constexpr size_t kMaxReplayText = size_t{16} << 20;
constexpr int kBackgroundNice = 19;
constexpr std::string_view kFolderPrefix = "velk-verify-";
// A folder younger than this may be one another process has just made and not yet locked.
constexpr int kSweepMinAgeSeconds = 2;

std::string TempRoot(const VerifierSettings& settings) {
    if (!settings.tempRoot.empty()) return settings.tempRoot;
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

// Removes the work folders of runs whose server died: a live run's folder is locked (flock) by
// its server for as long as the run lasts, and the lock goes with the server.
void SweepDeadFolders(const std::string& root) {
    std::error_code ec;
    int swept = 0;
    for (std::filesystem::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(kFolderPrefix, 0) != 0) continue;
        struct stat st{};
        if (lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) continue;
        if (time(nullptr) - st.st_mtime < kSweepMinAgeSeconds) continue;
        const int fd = open(it->path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::error_code removed;
            std::filesystem::remove_all(it->path(), removed);
            if (!removed) ++swept;
        }
        close(fd);
    }
    if (swept > 0) {
        ServerLog::Info("work folders of verifiers that outlived no server were removed",
                        {{"in", root}, {"folders", std::to_string(swept)}});
    }
}

// Whether an unprivileged child may have a network of its own (user and network namespaces).
bool NamespacesAllowed() {
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) _exit(unshare(kNamespaceFlags) == 0 ? 0 : 1);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void CloseFrom(int first) {
#ifdef SYS_close_range
    if (syscall(SYS_close_range, static_cast<unsigned>(first), ~0u, 0) == 0) return;
#endif
    const long last = sysconf(_SC_OPEN_MAX);
    for (long fd = first; fd < (last > 0 ? last : 65536); ++fd) close(static_cast<int>(fd));
}

void WriteAll(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        size -= static_cast<size_t>(n);
    }
}

// The first bytes of a file the child wrote, as one line for the log.
std::string Head(const std::string& path, size_t max) {
    std::string out;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return out;
    out.resize(max);
    const ssize_t n = read(fd, out.data(), max);
    close(fd);
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    }
    return out;
}

Verdict Failure(std::string reason) {
    Verdict v;
    v.outcome = Verdict::Outcome::Failed;
    v.reason = std::move(reason);
    return v;
}

Verdict Refusal(std::string reason) {
    Verdict v;
    v.outcome = Verdict::Outcome::Refused;
    v.reason = std::move(reason);
    return v;
}

Verdict OverLimits(std::string reason) {
    Verdict v = Refusal(std::move(reason));
    v.overLimits = true;
    return v;
}

// A member that must be a whole number, at least 0, that fits 64 bits.
std::optional<int64_t> Count(const nlohmann::json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return std::nullopt;
    if (it->is_number_unsigned()) {
        if (it->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<int64_t>(it->get<uint64_t>());
    }
    const int64_t v = it->get<int64_t>();
    return v < 0 ? std::nullopt : std::optional<int64_t>(v);
}

std::set<std::string> Keys(const nlohmann::json& j) {
    std::set<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.insert(it.key());
    return keys;
}

// The whitespace-separated words of one line.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        if (j > i) words.push_back(line.substr(i, j - i));
        i = j;
    }
    return words;
}

std::optional<int64_t> Frame(std::string_view word) {
    int64_t v = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    if (ec != std::errc() || end != word.data() + word.size() || v < 0) return std::nullopt;
    return v;
}

}  // namespace

namespace {
// A resumed game's replay holds the replay of its game up to the suspension as hex: the game's
// length is both parts'. Past `depth` parts the length is unknown.
std::optional<int64_t> GameFrames(std::string_view bytes, int depth) {
    if (bytes.size() <= kReplayMagic.size() || bytes.substr(0, kReplayMagic.size()) != kReplayMagic ||
        bytes[kReplayMagic.size()] != kReplayFormat) {
        return std::nullopt;
    }
    const std::optional<std::string> text = Inflate(bytes.substr(kReplayMagic.size() + 1), kMaxReplayText);
    if (!text) return std::nullopt;
    std::optional<int64_t> frames;
    int64_t earlier = 0;
    bool resumes = false;
    for (size_t at = 0; at < text->size();) {
        size_t end = text->find('\n', at);
        if (end == std::string::npos) end = text->size();
        const std::vector<std::string_view> w = Words(std::string_view(*text).substr(at, end - at));
        at = end + 1;
        if (w.size() < 3 || w[0] != "0" || w[1] != "setup") continue;
        if (w[2] == "resumes") {
            if (resumes || depth == 0 || w.size() != 5 || w[3].size() % 2 != 0) return std::nullopt;
            resumes = true;
            std::string part(w[3].size() / 2, '\0');
            for (size_t i = 0; i < part.size(); ++i) {
                const auto [p, ec] = std::from_chars(w[3].data() + 2 * i, w[3].data() + 2 * i + 2, reinterpret_cast<uint8_t&>(part[i]), 16);
                if (ec != std::errc() || p != w[3].data() + 2 * i + 2) return std::nullopt;
            }
            const std::optional<int64_t> before = GameFrames(part, depth - 1);
            if (!before) return std::nullopt;
            earlier = *before;
            continue;
        }
        if (w[2] != "game") continue;
        // A second line, or one that is not two frames in order, leaves the length unknown.
        if (frames || w.size() != 5) return std::nullopt;
        const std::optional<int64_t> start = Frame(w[3]), stop = Frame(w[4]);
        if (!start || !stop || *start > *stop) return std::nullopt;
        frames = *stop - *start;
    }
    if (!frames) return std::nullopt;
    return *frames + earlier;
}
}  // namespace

std::optional<int64_t> ReplayGameFrames(const std::vector<uint8_t>& replay) {
    // As many parts as the game's verifier plays.
    constexpr int kMaxResumes = 16;
    return GameFrames(std::string_view(reinterpret_cast<const char*>(replay.data()), replay.size()), kMaxResumes);
}

VerifierJob JobFor(const VerifierSettings& settings, const std::vector<uint8_t>& replay,
                   std::optional<TicketStart> start) {
    VerifierJob job;
    job.start = start;
    const double base = settings.cpuSeconds;
    const std::optional<int64_t> frames = ReplayGameFrames(replay);
    const double expected = frames ? static_cast<double>(*frames) * settings.cpuPerFrameMs / 1000.0 : 0.0;
    const double budget = std::min(static_cast<double>(settings.cpuCeilingSeconds), base + expected);
    job.cpuSeconds = std::max(1, static_cast<int>(std::ceil(budget)));
    job.wallSeconds = settings.wallSeconds > 0 ? settings.wallSeconds : 2 * job.cpuSeconds + 10;
    // The base is what a game of ordinary length may take with room to spare; one expected to
    // need more would hold its request and a verifier for minutes.
    job.background = expected > base;
    return job;
}

Verdict ParseVerdict(const std::string& output, int exitCode) {
    if (exitCode == 2) return Failure("the verifier did not understand its command line");
    std::string line = output;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (line.empty()) return Failure("the verifier printed nothing (exit " + std::to_string(exitCode) + ")");
    if (line.find('\n') != std::string::npos) return Failure("the verifier printed more than one line");
    const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return Failure("the verifier's answer is not a JSON object");
    auto verified = j.find("verified");
    if (verified == j.end() || !verified->is_boolean())
        return Failure("the verifier's answer has no \"verified\"");
    if (verified->get<bool>()) {
        auto score = Count(j, "score"), turns = Count(j, "turns");
        if (exitCode != 0 || !score || !turns ||
            Keys(j) != std::set<std::string>{"verified", "score", "turns"}) {
            return Failure("the verifier's answer does not keep to its contract: " + line.substr(0, 120));
        }
        Verdict v;
        v.outcome = Verdict::Outcome::Verified;
        v.score = *score;
        v.turns = *turns;
        return v;
    }
    auto reason = j.find("reason");
    auto other = j.find("otherVersion");
    const bool otherOk = other == j.end() || other->is_boolean();
    const std::set<std::string> keys = Keys(j);
    if (exitCode != 3 || reason == j.end() || !reason->is_string() || !otherOk ||
        (keys != std::set<std::string>{"verified", "reason"} &&
         keys != std::set<std::string>{"verified", "reason", "otherVersion"})) {
        return Failure("the verifier's answer does not keep to its contract: " + line.substr(0, 120));
    }
    std::string text = reason->get<std::string>();
    if (text.size() > kMaxReasonChars) text.resize(kMaxReasonChars);
    Verdict v = Refusal(text.empty() ? "the replay does not play through" : text);
    v.otherVersion = other != j.end() && other->get<bool>();
    return v;
}

VerifierPool::VerifierPool(VerifierSettings settings) : m_settings(std::move(settings)) {
    if (m_settings.workers < 1) m_settings.workers = 1;
    if (!enabled()) return;
    SweepDeadFolders(TempRoot(m_settings));
    m_isolateNetwork = NamespacesAllowed();
    if (m_isolateNetwork) {
        ServerLog::Info("replay verifiers run without a network", {{"verifier", m_settings.program}});
    } else {
        ServerLog::Info("the kernel refused a network namespace; replay verifiers share the host's network",
                        {{"verifier", m_settings.program}});
    }
}

VerifierPool::Lease::~Lease() {
    if (m_pool) m_pool->Release();
}

Verdict VerifierPool::Lease::Run(const std::vector<uint8_t>& replay, const VerifierJob& job) {
    return m_pool->Run(replay, job);
}

std::optional<VerifierPool::Lease> VerifierPool::TryLease() {
    std::lock_guard lock(m_mutex);
    if (m_busy >= m_settings.workers) return std::nullopt;
    ++m_busy;
    return Lease(this);
}

VerifierPool::Lease VerifierPool::WaitLease() {
    std::unique_lock lock(m_mutex);
    m_freed.wait(lock, [&] { return m_busy < m_settings.workers; });
    ++m_busy;
    return Lease(this);
}

std::optional<Verdict> VerifierPool::TryVerify(const std::vector<uint8_t>& replay) {
    return TryVerify(replay, JobFor(m_settings, replay));
}

std::optional<Verdict> VerifierPool::TryVerify(const std::vector<uint8_t>& replay, const VerifierJob& job) {
    std::optional<Lease> lease = TryLease();
    if (!lease) return std::nullopt;
    return lease->Run(replay, job);
}

Verdict VerifierPool::Verify(const std::vector<uint8_t>& replay) { return Verify(replay, JobFor(m_settings, replay)); }

Verdict VerifierPool::Verify(const std::vector<uint8_t>& replay, const VerifierJob& job) {
    return WaitLease().Run(replay, job);
}

void VerifierPool::Release() {
    {
        std::lock_guard lock(m_mutex);
        --m_busy;
    }
    m_freed.notify_one();
}

double VerifierPool::MeanSeconds() const {
    std::lock_guard lock(m_mutex);
    return m_runs == 0 ? 1.0 : m_totalSeconds / static_cast<double>(m_runs);
}

bool VerifierPool::cancelled() const {
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

void VerifierPool::Cancel() {
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    for (const pid_t pid : m_children) kill(-pid, SIGKILL);
}

pid_t VerifierPool::Spawn(const std::string& folder, int stdoutFd, const VerifierJob& job, std::string* why) {
    // Everything the child needs is made here: after fork it may only make system calls.
    const std::string replayPath = folder + "/replay.bin", dataDir = folder + "/data",
                      errPath = folder + "/stderr.txt";
    std::vector<std::string> args = {m_settings.program, "--headless", "--verify-replay",
                                     replayPath,         "--data-dir", dataDir};
    if (job.start) {
        for (std::string a : {std::string("--ticket-seed"), std::to_string(job.start->seed),
                              std::string("--ticket-stage"), std::to_string(job.start->stage),
                              std::string("--ticket-balls"), std::to_string(job.start->balls)}) {
            args.push_back(std::move(a));
        }
    }
    // A bare environment: no service address, no proxy, nothing of the server's.
    std::vector<std::string> env = {"HOME=" + folder, "TMPDIR=" + folder,      "PATH=/usr/bin:/bin",
                                    "LANG=C.UTF-8",   "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
    for (const char* sanitizer : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* v = std::getenv(sanitizer)) env.push_back(std::string(sanitizer) + "=" + v);
    }
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const rlim_t cpu = static_cast<rlim_t>(job.cpuSeconds);
    const rlimit cpuLimit{cpu, cpu + 1};  // SIGXCPU first, SIGKILL a second later
    const rlimit memoryLimit{static_cast<rlim_t>(m_settings.memoryBytes),
                             static_cast<rlim_t>(m_settings.memoryBytes)};
    const rlimit noCore{0, 0};
    const bool isolate = m_isolateNetwork;
    const bool limitMemory = m_settings.memoryBytes > 0;
    const bool background = job.background;

    const pid_t server = getpid();
    int report[2];  // the child's errno when it cannot exec; closed by a successful exec
    if (pipe2(report, O_CLOEXEC) != 0) {
        *why = std::string("pipe: ") + std::strerror(errno);
        return -1;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        *why = std::string("fork: ") + std::strerror(errno);
        close(report[0]);
        close(report[1]);
        return -1;
    }
    if (pid == 0) {
        auto fail = [&](int step) {
            const int codes[2] = {step, errno};
            WriteAll(report[1], codes, sizeof codes);
            _exit(127);
        };
        setpgid(0, 0);
        if (isolate && unshare(kNamespaceFlags) != 0) fail(1);
        // It dies with the server; a server already gone (before the call) is seen in its parent.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(7);
        if (getppid() != server) _exit(127);
        // Stdin reads as ended: a closed descriptor 0 would be handed to the verifier's first open.
        const int none = open("/dev/null", O_RDONLY);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
        if (none < 0 || err < 0 || dup2(none, 0) < 0 || dup2(stdoutFd, 1) < 0 || dup2(err, 2) < 0) fail(2);
        if (chdir(folder.c_str()) != 0) fail(3);
        if (setrlimit(RLIMIT_CPU, &cpuLimit) != 0 || setrlimit(RLIMIT_CORE, &noCore) != 0) fail(4);
        if (limitMemory && setrlimit(RLIMIT_AS, &memoryLimit) != 0) fail(4);
        // A long game's run yields the CPU to the short ones and to the server.
        if (background && setpriority(PRIO_PROCESS, 0, kBackgroundNice) != 0) fail(6);
        // Only the report pipe, which closes itself on exec, stays above stderr.
        if (report[1] != 3) {
            if (dup3(report[1], 3, O_CLOEXEC) < 0) fail(2);
            report[1] = 3;
        }
        CloseFrom(4);
        execve(argv[0], argv.data(), envp.data());
        fail(5);
    }
    // Both sides set the group, so it exists before either goes on: a kill of the group at once
    // cannot miss the child.
    setpgid(pid, pid);
    close(report[1]);
    int codes[2] = {0, 0};
    ssize_t n;
    while ((n = read(report[0], codes, sizeof codes)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (n > 0) {
        static const char* const steps[] = {"",          "unshare", "redirecting its output", "chdir",
                                            "setrlimit", "exec",    "setpriority",            "prctl"};
        const int step = codes[0] >= 1 && codes[0] <= 7 ? codes[0] : 5;
        *why = std::string(steps[step]) + ": " + std::strerror(codes[1]);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return -1;
    }
    return pid;
}

Verdict VerifierPool::Run(const std::vector<uint8_t>& replay, const VerifierJob& job) {
    const auto start = Clock::now();
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled) return Failure("the server is stopping");
    }
    const std::string root = TempRoot(m_settings);
    std::string folder = root + "/" + std::string(kFolderPrefix) + "XXXXXX";
    if (!mkdtemp(folder.data())) {
        ServerLog::Error("cannot make a folder for a replay verifier",
                         {{"in", root}, {"reason", std::strerror(errno)}});
        return Failure("no folder for the verifier");
    }
    // Locked while the run lasts, so that no other server sweeps it; the lock goes with this one.
    struct RemoveFolder {
        std::string path;
        int lock = -1;
        ~RemoveFolder() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
            if (lock >= 0) close(lock);
        }
    } removeFolder{folder, open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (removeFolder.lock < 0 || flock(removeFolder.lock, LOCK_EX | LOCK_NB) != 0) {
        ServerLog::Error("cannot lock a folder for a replay verifier", {{"folder", folder}, {"reason", std::strerror(errno)}});
        return Failure("no folder for the verifier");
    }

    const std::string replayPath = folder + "/replay.bin";
    const int file = open(replayPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool written = file >= 0;
    if (written) {
        size_t done = 0;
        while (done < replay.size()) {
            const ssize_t n = write(file, replay.data() + done, replay.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        written = done == replay.size() && close(file) == 0;
    }
    if (!written || mkdir((folder + "/data").c_str(), 0700) != 0) {
        ServerLog::Error("cannot write a replay for its verifier",
                         {{"folder", folder}, {"reason", std::strerror(errno)}});
        return Failure("the replay could not be handed to the verifier");
    }

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return Failure(std::string("pipe: ") + std::strerror(errno));
    std::string why;
    const pid_t pid = Spawn(folder, out[1], job, &why);
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        ServerLog::Error("cannot start the replay verifier",
                         {{"verifier", m_settings.program}, {"reason", why}});
        return Failure("the verifier could not be started");
    }
    {
        std::lock_guard lock(m_mutex);
        m_children.insert(pid);
        if (m_cancelled) {
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
        }
    }

    // Read until the child closes its output, then wait for it to end; at the deadline the whole
    // process group goes, whatever it is doing.
    const auto deadline = start + std::chrono::seconds(job.wallSeconds);
    std::string output;
    bool tooLong = false, timedOut = false, open = true;
    siginfo_t info{};
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        if (open) {
            pollfd p{out[0], POLLIN, 0};
            const int ready = poll(&p, 1, static_cast<int>(std::min<int64_t>(left, 1000)));
            if (ready < 0 && errno != EINTR) break;
            if (ready > 0) {
                char buf[1024];
                const ssize_t n = read(out[0], buf, sizeof buf);
                if (n > 0) {
                    if (output.size() + static_cast<size_t>(n) > kMaxOutputBytes)
                        tooLong = true;
                    else
                        output.append(buf, static_cast<size_t>(n));
                } else if (n == 0 || errno != EINTR) {
                    open = false;
                }
            }
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Ended, but not yet reaped: its group id cannot be reused while we kill the group.
        info.si_pid = 0;
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid)
            break;
    }
    close(out[0]);
    bool cancelled;
    {
        std::lock_guard lock(m_mutex);
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        m_children.erase(pid);
        cancelled = m_cancelled;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }

    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    {
        std::lock_guard lock(m_mutex);
        m_totalSeconds += seconds;
        ++m_runs;
    }
    if (cancelled) return Failure("the server is stopping");
    if (timedOut)
        return OverLimits("the replay did not finish within " + std::to_string(job.wallSeconds) + " s");
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        if (sig == SIGXCPU || sig == SIGKILL) {
            return OverLimits("the replay took more than " + std::to_string(job.cpuSeconds) + " s of CPU");
        }
        ServerLog::Warning("the replay verifier crashed",
                           {{"signal", std::to_string(sig)}, {"stderr", Head(folder + "/stderr.txt", 300)}});
        return Refusal("the verifier stopped on signal " + std::to_string(sig));
    }
    if (tooLong)
        return Failure("the verifier printed more than " + std::to_string(kMaxOutputBytes) + " bytes");
    Verdict v = ParseVerdict(output, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    if (v.outcome == Verdict::Outcome::Failed) {
        ServerLog::Error("the replay verifier broke its contract",
                         {{"reason", v.reason}, {"stderr", Head(folder + "/stderr.txt", 300)}});
    }
    return v;
}

}  // namespace velk::server
