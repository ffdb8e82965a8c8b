// The worker's queue and the hand-over of answers to the main thread.
#include "platform/services/gameservice/ServiceWorker.h"

#include <algorithm>

namespace velk {

ServiceWorker::ServiceWorker(bool waitForResults, std::function<long()> frameNow)
    : m_waitForResults(waitForResults), m_frameNow(std::move(frameNow)) {
    m_thread = std::thread([this] { Loop(); });
}

ServiceWorker::~ServiceWorker() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void ServiceWorker::Loop() {
    for (;;) {
        std::pair<uint64_t, Job> item;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stop || !m_jobs.empty(); });
            if (m_jobs.empty()) return;
            item = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        Continuation then = item.second();
        {
            std::lock_guard lock(m_mutex);
            m_done.push_back({item.first, std::move(then)});
            m_completed = item.first;
        }
        m_finished.notify_all();
    }
}

void ServiceWorker::Submit(Job job) {
    const uint64_t seq = ++m_lastSeq;
    m_inFlight.push_back({seq, m_frameNow()});
    {
        std::lock_guard lock(m_mutex);
        m_jobs.emplace_back(seq, std::move(job));
    }
    m_wake.notify_one();
}

void ServiceWorker::Tick() {
    const long frame = m_frameNow();
    uint64_t upTo = 0;
    for (const InFlight& f : m_inFlight) {
        if (f.frame < frame) upTo = std::max(upTo, f.seq);
    }
    if (upTo == 0) return;
    std::vector<Done> ready;
    {
        std::unique_lock lock(m_mutex);
        if (m_waitForResults) m_finished.wait(lock, [&] { return m_completed >= upTo; });
        for (auto it = m_done.begin(); it != m_done.end();) {
            if (it->seq <= upTo) {
                ready.push_back(std::move(*it));
                it = m_done.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const Done& d : ready) {
        std::erase_if(m_inFlight, [&](const InFlight& f) { return f.seq == d.seq; });
    }
    // A continuation may submit more work: it joins the queue for a later frame.
    for (Done& d : ready) {
        if (d.then) d.then();
    }
}

}  // namespace velk
