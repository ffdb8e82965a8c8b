// Scores waiting for their replay's verdict while every verifier is busy, or whose game is long
// enough to be verified in the background. Each is held in the store, so a restart loses none,
// and background threads verify them oldest first, the short games before the long ones; the
// verdict settles each as the API's would (Verdicts.h).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/Store.h"
#include "server/VerifierPool.h"

namespace velk::server {

class ReplayQueue {
  public:
    ReplayQueue(Store& store, VerifierPool& pool, std::function<int64_t()> nowMs = {});
    // Stops the background threads; a verification under way is cut short and its score stays
    // held for the next start.
    ~ReplayQueue();
    ReplayQueue(const ReplayQueue&) = delete;
    ReplayQueue& operator=(const ReplayQueue&) = delete;

    // Takes up what a previous run left held and starts one background thread per verifier.
    void Start();

    struct HoldResult {
        enum class Outcome {
            Held,
            Full,         // no place in the queue: nothing was stored
            TicketSpent,  // the score's ticket is no longer issued: nothing was stored
        };
        Outcome outcome = Outcome::Full;
        int64_t id = 0;
    };
    // Holds a score back until its replay is verified; with a ticket, the same write spends it.
    // A `background` one waits behind every short one.
    HoldResult Hold(const PendingScore& score, const std::string& replayHash, bool background);
    // Queues a score already held in the store (one whose verifier failed while its request
    // waited); false when the queue is full.
    bool Adopt(int64_t id, bool background);
    // Seconds until a place in the queue is likely to be free.
    int RetryAfterSeconds() const;
    // Waits until nothing is queued or being verified.
    void Drain();

  private:
    void Work();
    void Verify(int64_t id, VerifierPool::Lease& lease);
    bool FullLocked() const;

    Store& m_store;
    VerifierPool& m_pool;
    std::function<int64_t()> m_now;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake, m_idle;
    std::deque<int64_t> m_short, m_long;
    int m_reserved = 0;  // places taken by holds still being written
    int m_running = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

}  // namespace velk::server
