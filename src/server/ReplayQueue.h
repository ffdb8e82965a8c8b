// Scores waiting for their replay's verdict while every verifier is busy. Each is held in the
// store, so a restart loses none, and background threads verify them oldest first: a score
// whose replay plays through to it is kept as verified, any other is dropped.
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
    // Holds a score back until its replay is verified; its id, or nothing when the queue is full.
    std::optional<int64_t> Hold(int64_t player, const std::string& board, int64_t score,
                                const std::vector<uint8_t>& replay);
    // Seconds until a place in the queue is likely to be free.
    int RetryAfterSeconds() const;
    // Waits until nothing is queued or being verified.
    void Drain();

  private:
    void Work();
    void Verify(int64_t id);

    Store& m_store;
    VerifierPool& m_pool;
    std::function<int64_t()> m_now;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake, m_idle;
    std::deque<int64_t> m_ids;
    int m_reserved = 0;  // places taken by holds still being written
    int m_running = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

}  // namespace velk::server
