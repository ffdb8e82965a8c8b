// The queue's places, claims and tries are counted in the store; a process keeps only which of
// its own threads are busy.
#include "server/ReplayQueue.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "server/Secrets.h"
#include "server/ServerLog.h"
#include "server/StoreSchema.h"
#include "server/Verdicts.h"

namespace velk::server {
namespace {

constexpr int64_t kMaxBackoffMs = 3'600'000;

}  // namespace

std::string NewHolderId() {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    return std::string(host) + ":" + std::to_string(getpid()) + ":" + NewTicketId().substr(0, 12);
}

ReplayQueue::ReplayQueue(Store& store, VerifierPool& pool, std::function<int64_t()> nowMs)
    : m_store(store),
      m_pool(pool),
      m_now(nowMs ? std::move(nowMs) : NowMs),
      m_holder(NewHolderId()),
      m_leaseMs(int64_t{std::max(1, pool.settings().leaseSeconds)} * 1000) {}

ReplayQueue::~ReplayQueue() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_idle.notify_all();
    m_renew.notify_all();
    m_pool.Cancel();
    for (std::thread& t : m_threads) t.join();
}

ReplayQueue::Active::Active(ReplayQueue* queue) : m_queue(queue) {
    if (!m_queue) return;
    std::lock_guard lock(m_queue->m_mutex);
    ++m_queue->m_active;
}

ReplayQueue::Active::~Active() {
    if (!m_queue) return;
    std::lock_guard lock(m_queue->m_mutex);
    --m_queue->m_active;
}

void ReplayQueue::Start() {
    try {
        const QueueCounts n = m_store.CountPending(m_now());
        if (n.held > 0) {
            ServerLog::Info("scores are held for verification", {{"scores", std::to_string(n.held)},
                                                                 {"free to take", std::to_string(n.claimable)}});
        }
    } catch (const StoreError& e) {
        ServerLog::Warning("the held scores could not be counted", {{"reason", e.what()}});
    }
    ServerLog::Info("taking held scores", {{"holder", m_holder}, {"lease", std::to_string(m_leaseMs / 1000) + " s"}});
    for (int i = 0; i < m_pool.settings().workers; ++i) m_threads.emplace_back([this] { Work(); });
    m_threads.emplace_back([this] { Renew(); });
}

HoldTerms ReplayQueue::ClaimedTerms(bool background) const {
    HoldTerms terms;
    terms.holder = m_holder;
    terms.leaseUntilMs = m_now() + m_leaseMs;
    terms.background = background;
    return terms;
}

HoldResult ReplayQueue::Hold(const PendingScore& score, const std::string& replayHash, bool background) {
    HoldTerms terms;
    terms.background = background;
    terms.maxQueued = std::max(0, m_pool.settings().queue);
    terms.maxPerPlayer = std::max(0, m_pool.settings().queuePerPlayer);
    // No places at all: nothing is held.
    if (terms.maxQueued == 0) return {HoldResult::Outcome::QueueFull, 0};
    const HoldResult held = m_store.AddPendingScore(score, replayHash, m_now(), terms);
    if (held.outcome == HoldResult::Outcome::Held) {
        {
            std::lock_guard lock(m_mutex);
            ++m_kicks;
        }
        m_wake.notify_one();
    }
    return held;
}

void ReplayQueue::Retry(int64_t id, int attempts) {
    int64_t wait = 0;
    if (!m_pool.cancelled()) {
        const int doublings = std::clamp(attempts - 1, 0, 20);
        wait = std::min(kMaxBackoffMs, m_leaseMs << doublings);
    }
    m_store.Unclaim(id, m_holder, m_now() + wait);
    if (wait == 0) {
        {
            std::lock_guard lock(m_mutex);
            ++m_kicks;
        }
        m_wake.notify_one();
    }
}

int ReplayQueue::RetryAfterSeconds() const {
    int64_t ahead = 0;
    try {
        ahead = m_store.CountPending(m_now()).held;
    } catch (const StoreError&) {
    }
    // The queue ahead, shared among this process's verifiers, one place freed.
    const double seconds = m_pool.MeanSeconds() * static_cast<double>(ahead + 1) / m_pool.settings().workers;
    return std::max(1, static_cast<int>(std::ceil(std::min(seconds, 3600.0))));
}

void ReplayQueue::Drain() {
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        lock.unlock();
        // The table first, then the workers: a score claimed in between is seen as running.
        const int64_t claimable = m_store.CountPending(m_now()).claimable;
        lock.lock();
        if (claimable == 0 && m_running == 0) return;
        if (claimable > 0) {
            ++m_kicks;
            m_wake.notify_all();
        }
        m_idle.wait_for(lock, std::chrono::milliseconds(10));
    }
}

int64_t ReplayQueue::PollMs() const { return std::clamp<int64_t>(m_leaseMs / 4, 50, 1000); }

void ReplayQueue::Work() {
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        lock.unlock();
        // A look at the table before a verifier is taken: an idle worker never keeps one from a request.
        int64_t claimable = 0;
        try {
            claimable = m_store.CountPending(m_now()).claimable;
        } catch (const StoreError& e) {
            ServerLog::Warning("the held scores could not be read", {{"reason", e.what()}});
        }
        lock.lock();
        if (claimable == 0) {
            m_wake.wait_for(lock, std::chrono::milliseconds(PollMs()), [&] { return m_stopping || m_kicks > 0; });
            if (m_kicks > 0) --m_kicks;
            continue;
        }
        lock.unlock();
        // A verifier first, then the score: a short game held meanwhile goes ahead of a long one.
        VerifierPool::Lease lease = m_pool.WaitLease();
        lock.lock();
        if (m_stopping) return;
        ++m_running;
        ++m_active;
        lock.unlock();
        std::optional<PendingScore> held;
        try {
            held = m_store.ClaimPendingScore(m_holder, m_now(), m_now() + m_leaseMs);
        } catch (const StoreError& e) {
            ServerLog::Warning("a held score could not be claimed", {{"reason", e.what()}});
        }
        if (held) Verify(*held, lease);
        lock.lock();
        --m_running;
        --m_active;
        m_idle.notify_all();
        // Another process took it first, or the table did not answer: look again a little later.
        if (!held) m_wake.wait_for(lock, std::chrono::milliseconds(PollMs() / 4), [&] { return m_stopping; });
    }
}

void ReplayQueue::Renew() {
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        m_renew.wait_for(lock, std::chrono::milliseconds(std::max<int64_t>(m_leaseMs / 3, 1)),
                         [&] { return m_stopping; });
        if (m_stopping || m_active == 0) continue;
        lock.unlock();
        try {
            m_store.RenewClaims(m_holder, m_now() + m_leaseMs);
        } catch (const StoreError& e) {
            ServerLog::Warning("the leases of held scores could not be renewed", {{"reason", e.what()}});
        }
        lock.lock();
    }
}

void ReplayQueue::Verify(const PendingScore& held, VerifierPool::Lease& lease) {
    using Effect = SettledScore::Effect;
    const int64_t id = held.id;
    try {
        const std::optional<Ticket> ticket = held.ticket.empty() ? std::nullopt : m_store.ReadTicket(held.ticket);
        // In whichever process, the replay's game is played from its ticket's start.
        const Verdict v =
            ticket ? lease.Run(held.replay, JobFor(m_pool.settings(), held.replay,
                                                   TicketStart{ticket->seed, ticket->stage, ticket->balls}))
                   : NoTicketVerdict();
        const SettledScore settled = SettleVerdict(m_store, id, held.score, v, m_now());
        ServerLog::Fields fields = {{"player", std::to_string(held.player)},
                                    {"board", held.board},
                                    {"score", std::to_string(held.score)}};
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
                // Not the replay's fault: it stays held, for another try later.
                Retry(id, held.attempts);
                fields.emplace_back("reason", settled.reason);
                fields.emplace_back("tries", std::to_string(held.attempts));
                ServerLog::Warning("a held score stays held: its replay could not be verified", fields);
                return;
        }
    } catch (const std::exception& e) {
        ServerLog::Error("a held score could not be settled", {{"id", std::to_string(id)}, {"reason", e.what()}});
        try {
            Retry(id, held.attempts);
        } catch (const std::exception&) {
            // The lease ends by itself once this process stops renewing it.
        }
    }
}

}  // namespace velk::server
