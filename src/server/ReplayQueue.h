// Scores waiting for their replay's verdict while every verifier is busy, or whose game is long
// enough to be verified in the background. The queue is the store's table: every process on the
// database takes from it, each held score claimed by one process (its holder) for a lease that the
// holder renews while it verifies, so a process that dies leaves its scores to the others once the
// lease ends. A failed run is tried again after a back-off; the verdict settles each score as the
// API's would (Verdicts.h).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/Store.h"
#include "server/VerifierPool.h"

namespace velk::server {

// This process as a holder of claims: its host, its pid and random bytes, unique to each start.
std::string NewHolderId();

class ReplayQueue {
  public:
    ReplayQueue(Store& store, VerifierPool& pool, std::function<int64_t()> nowMs = {});
    // Stops the background threads; a verification under way is cut short and its score is let
    // go at once, for this or another process to take.
    ~ReplayQueue();
    ReplayQueue(const ReplayQueue&) = delete;
    ReplayQueue& operator=(const ReplayQueue&) = delete;

    // Starts one background thread per verifier, and one that renews this process's leases.
    void Start();

    // Holds a score back until its replay is verified, within the queue's places and the
    // player's share of them; with a ticket, the same write spends it. A `background` one waits
    // behind every short one.
    HoldResult Hold(const PendingScore& score, const std::string& replayHash, bool background);
    // The terms of a score this process verifies at once: claimed by it from the start.
    HoldTerms ClaimedTerms(bool background) const;
    // A run that failed through no fault of the replay's: the score is let go, to be tried again
    // after a back-off that grows with its tries (at once when the server is stopping).
    void Retry(int64_t id, int attempts);
    // Seconds until a place in the queue is likely to be free.
    int RetryAfterSeconds() const;
    // Waits until nothing this process could take is held and nothing is being verified here.
    void Drain();

    // Counts a verification under way in this process (the API's too), so that its lease is renewed.
    class Active {
      public:
        explicit Active(ReplayQueue* queue);
        ~Active();
        Active(const Active&) = delete;
        Active& operator=(const Active&) = delete;

      private:
        ReplayQueue* m_queue;
    };

    const std::string& holder() const { return m_holder; }
    int64_t leaseMs() const { return m_leaseMs; }

  private:
    void Work();
    void Renew();
    void Verify(const PendingScore& held, VerifierPool::Lease& lease);
    int64_t PollMs() const;

    Store& m_store;
    VerifierPool& m_pool;
    std::function<int64_t()> m_now;
    const std::string m_holder;
    const int64_t m_leaseMs;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake, m_idle, m_renew;
    int m_kicks = 0;    // holds not yet looked for by a worker
    int m_running = 0;  // workers claiming or verifying
    int m_active = 0;   // verifications under way, the API's included
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

}  // namespace velk::server
