// One worker thread for a game-service back end: jobs run on it in order, and what each returns is
// run on the main thread by Tick, never in the frame that asked. Headless runs repeat exactly: the
// first Tick of a later frame waits for the answers asked for before it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velk {

class ServiceWorker {
public:
    using Continuation = std::function<void()>;
    using Job = std::function<Continuation()>;

    // `frameNow`: the frame number calls are stamped with (main thread).
    ServiceWorker(bool waitForResults, std::function<long()> frameNow);
    // Finishes every job already asked for (a write under way is not cut), then stops.
    ~ServiceWorker();
    ServiceWorker(const ServiceWorker&) = delete;
    ServiceWorker& operator=(const ServiceWorker&) = delete;

    void Submit(Job job);
    // Runs the continuations of jobs asked for in earlier frames.
    void Tick();
    // Asked for, not yet delivered.
    size_t pendingCount() const { return m_inFlight.size(); }

private:
    void Loop();

    struct InFlight {
        uint64_t seq;
        long frame;
    };
    struct Done {
        uint64_t seq;
        Continuation then;
    };
    bool m_waitForResults;
    std::function<long()> m_frameNow;
    std::vector<InFlight> m_inFlight;  // main thread
    uint64_t m_lastSeq = 0;            // main thread

    std::mutex m_mutex;
    std::condition_variable m_wake, m_finished;
    std::deque<std::pair<uint64_t, Job>> m_jobs;
    std::vector<Done> m_done;
    uint64_t m_completed = 0;
    bool m_stop = false;
    std::thread m_thread;
};

}  // namespace velk
