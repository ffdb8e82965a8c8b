// A bounded set of replay verifiers: each replay is played by its own run of the game's headless
// verifier (`velk --headless --verify-replay FILE --data-dir DIR`, from its game ticket's start) in
// a fresh temporary folder, with a CPU budget for its game's length, memory and wall-clock limits,
// no stdin, a bare environment and, where the kernel lets us, no network. A run dies with its
// server, and the folders of runs whose server died are removed when the next pool starts. The
// replay is untrusted; so is everything the verifier prints about it.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace velk::server {

struct VerifierSettings {
    std::string program;                     // the velk binary; empty: replays are not taken
    int workers = 2;                         // verifiers running at once
    // The CPU budget (RLIMIT_CPU) of a run: cpuSeconds, and cpuPerFrameMs more for each frame of
    // the replay's game, cpuCeilingSeconds at most.
    int cpuSeconds = 30;
    double cpuPerFrameMs = 0.06;  // measured: 0.03 to 0.045 ms a frame on games of 100 to 1,000 turns
    int cpuCeilingSeconds = 600;
    int64_t memoryBytes = int64_t{1} << 30;  // RLIMIT_AS of each; 0: none
    // Killed after this long, whatever it is doing; 0: twice the run's CPU budget and 10 s.
    int wallSeconds = 0;
    int queue = 64;                          // replays kept waiting for a free verifier, by every process
    int queuePerPlayer = 4;                  // of those, one player's at most
    // How long a process's claim on a held score lasts unless renewed; a process that dies
    // leaves its scores to the others once it has passed.
    int leaseSeconds = 60;
    std::string tempRoot;                    // where the work folders go; empty: $TMPDIR or /tmp
};

// The start a game ticket granted, which the verifier plays the replay's game from.
struct TicketStart {
    uint64_t seed = 0;
    int stage = 0;
    int balls = 0;
};

// One run of the verifier: the replay's start, and its limits.
struct VerifierJob {
    std::optional<TicketStart> start;  // none: as the replay says
    int cpuSeconds = 30;
    int wallSeconds = 70;
    // A long game's: verified in the background after the short ones, at the lowest priority.
    bool background = false;
};

// The frames of a replay file's game, from the one `0 setup game START END` line of its text;
// nothing when the file is no replay or has no such line.
std::optional<int64_t> ReplayGameFrames(const std::vector<uint8_t>& replay);
// The run `replay` gets: its CPU budget from its game's length (the base without a readable
// length), the wall clock from that, and in the background when its game is expected to cost
// more than the base allows.
VerifierJob JobFor(const VerifierSettings& settings, const std::vector<uint8_t>& replay,
                   std::optional<TicketStart> start = std::nullopt);

struct Verdict {
    enum class Outcome {
        Verified,  // played through to the game's end: `score` and `turns` hold
        Refused,   // not a replay that plays through (or not within the limits): `reason` says why
        Failed,    // the verifier could not be run or answered outside its contract: not the replay's fault
    };
    Outcome outcome = Outcome::Failed;
    int64_t score = 0;
    int64_t turns = 0;
    std::string reason;
    bool otherVersion = false;  // refused only because another version of the game made it
    // Refused only for running past the CPU or wall-clock limit: a long honest game costs more
    // than the limit allows as surely as a doctored one, so it says nothing against the score.
    bool overLimits = false;
};

// The verdict of one run from its standard output and how it ended: exactly one line of JSON,
// {"verified":true,"score":N,"turns":T} with exit 0 or {"verified":false,"reason":TEXT} with
// exit 3; anything else is a failure of the verifier.
Verdict ParseVerdict(const std::string& output, int exitCode);

class VerifierPool {
  public:
    explicit VerifierPool(VerifierSettings settings);
    bool enabled() const { return !m_settings.program.empty(); }
    const VerifierSettings& settings() const { return m_settings; }
    // True once a child has been shut out of the network; false where the kernel refused.
    bool networkIsolated() const { return m_isolateNetwork; }

    // One verifier kept for one caller until the lease goes.
    class Lease {
      public:
        Lease(Lease&& other) noexcept : m_pool(std::exchange(other.m_pool, nullptr)) {}
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        Verdict Run(const std::vector<uint8_t>& replay, const VerifierJob& job);

      private:
        friend class VerifierPool;
        explicit Lease(VerifierPool* pool) : m_pool(pool) {}
        VerifierPool* m_pool;
    };
    // A verifier when one is free.
    std::optional<Lease> TryLease();
    // Waits for a free verifier.
    Lease WaitLease();

    // Verifies at once when a verifier is free; nothing when all are busy.
    std::optional<Verdict> TryVerify(const std::vector<uint8_t>& replay);
    std::optional<Verdict> TryVerify(const std::vector<uint8_t>& replay, const VerifierJob& job);
    // Waits for a free verifier.
    Verdict Verify(const std::vector<uint8_t>& replay);
    Verdict Verify(const std::vector<uint8_t>& replay, const VerifierJob& job);
    // The mean time of a run so far, for telling a client when to come back.
    double MeanSeconds() const;
    // Kills every run under way and refuses new ones (they fail): for stopping the server.
    void Cancel();
    bool cancelled() const;

  private:
    Verdict Run(const std::vector<uint8_t>& replay, const VerifierJob& job);
    void Release();
    // Forks the verifier in `folder`; its pid, or -1 with the reason in `why`.
    pid_t Spawn(const std::string& folder, int stdoutFd, const VerifierJob& job, std::string* why);

    VerifierSettings m_settings;
    bool m_isolateNetwork = false;
    mutable std::mutex m_mutex;
    std::condition_variable m_freed;
    int m_busy = 0;
    bool m_cancelled = false;
    std::set<pid_t> m_children;  // running, not yet reaped: their process groups are ours to kill
    double m_totalSeconds = 0;
    int64_t m_runs = 0;
};

}  // namespace velk::server
