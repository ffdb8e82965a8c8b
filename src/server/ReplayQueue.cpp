// The queue's places are counted in memory; the scores themselves live in the store.
#include "server/ReplayQueue.h"

#include <algorithm>
#include <cmath>

#include "server/ServerLog.h"
#include "server/StoreSchema.h"

namespace velk::server {

ReplayQueue::ReplayQueue(Store& store, VerifierPool& pool, std::function<int64_t()> nowMs)
    : m_store(store), m_pool(pool), m_now(nowMs ? std::move(nowMs) : NowMs) {}

ReplayQueue::~ReplayQueue() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_pool.Cancel();
    for (std::thread& t : m_threads) t.join();
}

void ReplayQueue::Start() {
    std::vector<int64_t> left = m_store.PendingScoreIds();
    {
        std::lock_guard lock(m_mutex);
        // Whatever the queue's size, nothing held before is dropped unheard.
        m_ids.insert(m_ids.end(), left.begin(), left.end());
    }
    if (!left.empty())
        ServerLog::Info("scores held for verification taken up", {{"scores", std::to_string(left.size())}});
    for (int i = 0; i < m_pool.settings().workers; ++i) m_threads.emplace_back([this] { Work(); });
}

std::optional<int64_t> ReplayQueue::Hold(int64_t player, const std::string& board, int64_t score,
                                         const std::vector<uint8_t>& replay) {
    {
        std::lock_guard lock(m_mutex);
        // A score waiting for a verifier counts as queued until it is settled.
        if (static_cast<int>(m_ids.size()) + m_running + m_reserved >= m_pool.settings().queue)
            return std::nullopt;
        ++m_reserved;
    }
    int64_t id = 0;
    try {
        id = m_store.AddPendingScore(player, board, score, replay, m_now());
    } catch (...) {
        std::lock_guard lock(m_mutex);
        --m_reserved;
        throw;
    }
    {
        std::lock_guard lock(m_mutex);
        --m_reserved;
        m_ids.push_back(id);
    }
    m_wake.notify_one();
    return id;
}

int ReplayQueue::RetryAfterSeconds() const {
    size_t ahead;
    {
        std::lock_guard lock(m_mutex);
        ahead = m_ids.size() + static_cast<size_t>(m_running);
    }
    // The queue ahead, shared among the verifiers, one place freed.
    const double seconds = m_pool.MeanSeconds() * static_cast<double>(ahead + 1) / m_pool.settings().workers;
    return std::max(1, static_cast<int>(std::ceil(seconds)));
}

void ReplayQueue::Drain() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [&] { return (m_ids.empty() && m_running == 0 && m_reserved == 0) || m_stopping; });
}

void ReplayQueue::Work() {
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [&] { return m_stopping || !m_ids.empty(); });
        if (m_stopping) return;
        const int64_t id = m_ids.front();
        m_ids.pop_front();
        ++m_running;
        lock.unlock();
        Verify(id);
        lock.lock();
        --m_running;
        m_idle.notify_all();
    }
}

void ReplayQueue::Verify(int64_t id) {
    try {
        std::optional<PendingScore> held = m_store.ReadPendingScore(id);
        if (!held) return;  // another process on the same database had it first
        const Verdict v = m_pool.Verify(held->replay);
        const ServerLog::Fields fields = {{"player", std::to_string(held->player)},
                                          {"board", held->board},
                                          {"score", std::to_string(held->score)}};
        if (v.outcome == Verdict::Outcome::Failed) {
            // Not the replay's fault: it waits for the next start rather than being lost.
            ServerLog::Warning("a held score stays held: its replay could not be verified", fields);
            return;
        }
        if (v.outcome == Verdict::Outcome::Verified && v.score == held->score) {
            m_store.SubmitVerifiedScore(held->player, held->board, held->score, held->replay, m_now());
            m_store.DropPendingScore(id);
            ServerLog::Info("a held score was verified", fields);
            return;
        }
        if (v.ProvesNothing()) {
            // The player was told it was taken; another version's replay, or one too long to
            // verify here, says nothing against it.
            m_store.SubmitScore(held->player, held->board, held->score, m_now());
            m_store.DropPendingScore(id);
            ServerLog::Info("a held score is kept unverified",
                            {fields[0], fields[1], fields[2], {"reason", v.reason}});
            return;
        }
        m_store.DropPendingScore(id);
        ServerLog::Info("a held score was dropped",
                        {fields[0],
                         fields[1],
                         fields[2],
                         {"reason", v.outcome == Verdict::Outcome::Verified
                                        ? "its replay plays to " + std::to_string(v.score)
                                        : v.reason}});
    } catch (const std::exception& e) {
        ServerLog::Error("a held score could not be settled",
                         {{"id", std::to_string(id)}, {"reason", e.what()}});
    }
}

}  // namespace velk::server
