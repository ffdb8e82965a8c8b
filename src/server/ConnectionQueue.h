// The database connections of a store, lent one call at a time. Callers are served first come,
// first served: a returned connection goes straight to the longest waiter, so under load none is
// overtaken again and again (a condition variable wakes no one in order), and the wait is the same
// for everyone instead of short for most and very long for a few.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace velk::server {

template <typename Conn>
class ConnectionQueue {
public:
    // Before any lease; not thread-safe.
    void Add(std::unique_ptr<Conn> c) { m_idle.push_back(std::move(c)); }
    Conn& Front() { return *m_idle.front(); }

    class Lease {
    public:
        explicit Lease(ConnectionQueue& q) : m_queue(q) {
            std::unique_lock lock(q.m_mutex);
            if (!q.m_idle.empty() && q.m_waiters.empty()) {
                m_conn = std::move(q.m_idle.back());
                q.m_idle.pop_back();
                return;
            }
            Waiter me;
            q.m_waiters.push_back(&me);
            me.handedOver.wait(lock, [&] { return me.conn != nullptr; });
            m_conn = std::move(me.conn);
        }
        ~Lease() {
            std::lock_guard lock(m_queue.m_mutex);
            if (m_queue.m_waiters.empty()) {
                m_queue.m_idle.push_back(std::move(m_conn));
                return;
            }
            Waiter* next = m_queue.m_waiters.front();
            m_queue.m_waiters.pop_front();
            next->conn = std::move(m_conn);
            next->handedOver.notify_one();
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        Conn& operator*() { return *m_conn; }
        Conn* operator->() { return m_conn.get(); }
        // The slot itself, for a caller that replaces a broken connection.
        std::unique_ptr<Conn>& slot() { return m_conn; }

    private:
        ConnectionQueue& m_queue;
        std::unique_ptr<Conn> m_conn;
    };

private:
    struct Waiter {
        std::condition_variable handedOver;
        std::unique_ptr<Conn> conn;
    };
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Conn>> m_idle;
    std::deque<Waiter*> m_waiters;
};

}  // namespace velk::server
