// Forked look-ahead copies of the running game: each plays one candidate on from this very frame
// (the game is deterministic, so it sees what this process would) and sends back a small outcome.
#pragma once

#include <cstdint>
#include <vector>

namespace velk {

enum class ProbeEnd : int32_t {
    TurnPlayed = 0,  // the volley came home and the next turn opened
    GameOver = 1,
    NoVolley = 2,  // the aim fired nothing, or the turn never ended
    Lost = 3,      // the copy died, overran its time or sent nothing: set by the parent only
};

// What a copy writes to its pipe: one fixed-size record.
struct ProbeOutcome {
    uint32_t magic = 0;
    int32_t candidate = -1;
    ProbeEnd end = ProbeEnd::Lost;
    int32_t balls = 0;   // ball count once the board has moved
    int32_t blocks = 0;  // blocks left on the board
    int32_t stage = 0;
    double value = 0;  // the bot's judgement of the board; only TurnPlayed outcomes are compared
};

struct ProbeTally {
    long started = 0;
    long lost = 0;      // died or sent nothing
    long timedOut = 0;  // killed for overrunning
};

struct ProbeRun {
    int candidate = -1;  // >= 0 in a copy: the candidate it plays; -1 in the process that forked
    int reportFd = -1;   // a copy's end of its pipe
};

// Forks a copy per candidate, `jobs` at most at once, and waits for each (killing one that takes
// longer than `timeoutSeconds`), reaping every one. In this process it returns candidate -1 with
// `outcomes` holding one outcome per candidate, in order; in a copy it returns that copy's
// candidate, its stdin, stdout and stderr on /dev/null, and the copy must end with
// SendProbeOutcome. A fork that fails leaves its candidate Lost.
ProbeRun ForkProbes(int candidates, int jobs, double timeoutSeconds, std::vector<ProbeOutcome>& outcomes,
                    ProbeTally& tally);

// A copy's last act: sends its outcome and ends the process at once, running no destructor and
// flushing nothing that the process it was forked from also holds.
[[noreturn]] void SendProbeOutcome(const ProbeRun& run, ProbeOutcome outcome);

// One per core, at least one.
int DefaultProbeJobs();

}  // namespace velk
