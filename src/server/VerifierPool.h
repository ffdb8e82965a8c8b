// A bounded set of replay verifiers: each replay is played by its own run of the game's headless
// verifier (`velk --headless --verify-replay FILE --data-dir DIR`) in a fresh temporary folder,
// with CPU, memory and wall-clock limits, no stdin, a bare environment and, where the kernel lets
// us, no network. The replay is untrusted; so is everything the verifier prints about it.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velk::server {

struct VerifierSettings {
    std::string program;                     // the velk binary; empty: replays are not taken
    int workers = 2;                         // verifiers running at once
    int cpuSeconds = 30;                     // RLIMIT_CPU of each
    int64_t memoryBytes = int64_t{1} << 30;  // RLIMIT_AS of each; 0: none
    int wallSeconds = 60;                    // killed after this long, whatever it is doing
    int queue = 64;                          // replays kept waiting for a free verifier
    std::string tempRoot;                    // where the work folders go; empty: $TMPDIR or /tmp
};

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
    // Whether the refusal proves nothing either way (the score stands, unverified).
    bool ProvesNothing() const { return outcome == Outcome::Refused && (otherVersion || overLimits); }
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

    // Verifies at once when a verifier is free; nothing when all are busy.
    std::optional<Verdict> TryVerify(const std::vector<uint8_t>& replay);
    // Waits for a free verifier.
    Verdict Verify(const std::vector<uint8_t>& replay);
    // The mean time of a run so far, for telling a client when to come back.
    double MeanSeconds() const;
    // Kills every run under way and refuses new ones (they fail): for stopping the server.
    void Cancel();

  private:
    Verdict Run(const std::vector<uint8_t>& replay);
    void Release();
    // Forks the verifier in `folder`; its pid, or -1 with the reason in `why`.
    pid_t Spawn(const std::string& folder, int stdoutFd, std::string* why);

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
