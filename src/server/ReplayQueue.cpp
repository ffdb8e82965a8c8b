// The queue's places are counted in memory; the scores themselves live in the store.
#include "server/ReplayQueue.h"

#include <algorithm>
#include <cmath>

#include "server/ServerLog.h"
#include "server/StoreSchema.h"
#include "server/Verdicts.h"

namespace velk::server {

ReplayQueue::ReplayQueue(Store& store, VerifierPool& pool, std::function<int64_t()> nowMs)
    : m_store(store), m_pool(pool), m_now(nowMs ? std::move(nowMs) : NowMs) {}

ReplayQueue::~ReplayQueue() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_idle.notify_all();
    m_pool.Cancel();
    for (std::thread& t : m_threads) t.join();
}

void ReplayQueue::Start() {
    std::vector<int64_t> left = m_store.PendingScoreIds();
    std::deque<int64_t> shortOnes, longOnes;
    for (const int64_t id : left) {
        // A held score whose row cannot be read now is still taken up: its verification reads it again.
        bool background = false;
        try {
            if (std::optional<PendingScore> held = m_store.ReadPendingScore(id)) {
                background = JobFor(m_pool.settings(), held->replay).background;
            }
        } catch (const StoreError& e) {
            ServerLog::Warning("a held score could not be read", {{"id", std::to_string(id)}, {"reason", e.what()}});
        }
        (background ? longOnes : shortOnes).push_back(id);
    }
    {
        std::lock_guard lock(m_mutex);
        // Whatever the queue's size, nothing held before is dropped unheard.
        m_short.insert(m_short.end(), shortOnes.begin(), shortOnes.end());
        m_long.insert(m_long.end(), longOnes.begin(), longOnes.end());
    }
    if (!left.empty())
        ServerLog::Info("scores held for verification taken up", {{"scores", std::to_string(left.size())}});
    for (int i = 0; i < m_pool.settings().workers; ++i) m_threads.emplace_back([this] { Work(); });
}

bool ReplayQueue::FullLocked() const {
    // A score waiting for a verifier counts as queued until it is settled.
    return static_cast<int>(m_short.size() + m_long.size()) + m_running + m_reserved >= m_pool.settings().queue;
}

ReplayQueue::HoldResult ReplayQueue::Hold(const PendingScore& score, const std::string& replayHash,
                                          bool background) {
    {
        std::lock_guard lock(m_mutex);
        if (FullLocked()) return {HoldResult::Outcome::Full, 0};
        ++m_reserved;
    }
    std::optional<int64_t> id;
    try {
        id = m_store.AddPendingScore(score, replayHash, m_now());
    } catch (...) {
        {
            std::lock_guard lock(m_mutex);
            --m_reserved;
        }
        m_idle.notify_all();
        throw;
    }
    {
        std::lock_guard lock(m_mutex);
        --m_reserved;
        if (id) (background ? m_long : m_short).push_back(*id);
    }
    if (!id) {
        m_idle.notify_all();
        return {HoldResult::Outcome::TicketSpent, 0};
    }
    m_wake.notify_one();
    return {HoldResult::Outcome::Held, *id};
}

bool ReplayQueue::Adopt(int64_t id, bool background) {
    {
        std::lock_guard lock(m_mutex);
        if (FullLocked()) return false;
        (background ? m_long : m_short).push_back(id);
    }
    m_wake.notify_one();
    return true;
}

int ReplayQueue::RetryAfterSeconds() const {
    size_t ahead;
    {
        std::lock_guard lock(m_mutex);
        ahead = m_short.size() + m_long.size() + static_cast<size_t>(m_running);
    }
    // The queue ahead, shared among the verifiers, one place freed.
    const double seconds = m_pool.MeanSeconds() * static_cast<double>(ahead + 1) / m_pool.settings().workers;
    return std::max(1, static_cast<int>(std::ceil(seconds)));
}

void ReplayQueue::Drain() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [&] {
        return (m_short.empty() && m_long.empty() && m_running == 0 && m_reserved == 0) || m_stopping;
    });
}

void ReplayQueue::Work() {
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [&] { return m_stopping || !m_short.empty() || !m_long.empty(); });
        if (m_stopping) return;
        lock.unlock();
        // A verifier first, then the score: a short game held meanwhile goes ahead of a long one.
        VerifierPool::Lease lease = m_pool.WaitLease();
        lock.lock();
        if (m_stopping) return;
        std::deque<int64_t>& from = m_short.empty() ? m_long : m_short;
        if (from.empty()) continue;  // another thread took it
        const int64_t id = from.front();
        from.pop_front();
        ++m_running;
        lock.unlock();
        Verify(id, lease);
        lock.lock();
        --m_running;
        m_idle.notify_all();
    }
}

void ReplayQueue::Verify(int64_t id, VerifierPool::Lease& lease) {
    using Effect = SettledScore::Effect;
    try {
        std::optional<PendingScore> held = m_store.ReadPendingScore(id);
        if (!held) return;  // another process on the same database had it first
        const std::optional<Ticket> ticket = held->ticket.empty() ? std::nullopt : m_store.ReadTicket(held->ticket);
        // After a restart too, the replay's game is played from its ticket's start.
        const Verdict v =
            ticket ? lease.Run(held->replay, JobFor(m_pool.settings(), held->replay,
                                                    TicketStart{ticket->seed, ticket->stage, ticket->balls}))
                   : NoTicketVerdict();
        const SettledScore settled = SettleVerdict(m_store, id, held->score, v, m_now());
        ServerLog::Fields fields = {{"player", std::to_string(held->player)},
                                    {"board", held->board},
                                    {"score", std::to_string(held->score)}};
        if (settled.settledElsewhere && settled.effect != Effect::Retry) return;
        switch (settled.effect) {
            case Effect::Verified:
                ServerLog::Info("a held score was verified", fields);
                return;
            case Effect::Refused:
                fields.emplace_back("reason", settled.reason);
                ServerLog::Info("a held score was refused", fields);
                return;
            case Effect::KeptUnverified:
                // The player was told it was taken, and the replay says nothing against it.
                fields.emplace_back("reason", settled.reason);
                ServerLog::Info("a held score is kept unverified", fields);
                return;
            case Effect::Retry:
                // Not the replay's fault: it waits for the next start rather than being lost.
                fields.emplace_back("reason", settled.reason);
                ServerLog::Warning("a held score stays held: its replay could not be verified", fields);
                return;
        }
    } catch (const std::exception& e) {
        ServerLog::Error("a held score could not be settled", {{"id", std::to_string(id)}, {"reason", e.what()}});
    }
}

}  // namespace velk::server
