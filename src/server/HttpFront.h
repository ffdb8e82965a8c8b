// velk-server's HTTP/1.1 front (plain or TLS): a few event-driven I/O threads hold every
// connection, so a client that sends nothing or drips a byte at a time costs a socket and a few
// kilobytes, never a thread. A request's whole headers and body must arrive within a deadline, an
// idle keep-alive connection is closed after another, and one address holds a bounded number of
// connections. Complete requests go to a pool of handler threads, which may block (the database,
// a replay's verifier) without stalling anyone's I/O.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velk::server {

struct HttpRequest {
    std::string method;
    std::string path;  // percent-decoded, without the query
    std::multimap<std::string, std::string> query;
    std::vector<std::pair<std::string, std::string>> headers;  // in order, every line
    std::string body;
    std::string peer;  // the TCP peer's address

    // The first line of a header (names compare without case), or "".
    std::string Header(const std::string& name) const;
    // Every line of a header, in the order sent.
    std::vector<std::string> HeaderLines(const std::string& name) const;
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

struct HttpFrontSettings {
    std::string host = "127.0.0.1";
    int port = 0;  // 0: any free port
    int handlerThreads = 16;
    int ioThreads = 2;
    int requestSeconds = 5;           // a request's headers and body, from its first byte; a new
                                      // connection's wait for that byte too
    int idleSeconds = 5;              // a kept-alive connection waiting for its next request
    int connectionsPerAddress = 32;   // beyond: refused with 503 (TLS: closed)
    int maxConnections = 4096;        // every address together
    size_t maxBodyBytes = 1 << 20;
    int backlog = 1024;
    std::string tlsCert, tlsKey;      // both or neither
    // Peers without a per-address cap (the trusted proxies, which carry many clients each).
    std::function<bool(const std::string& peer)> uncapped;
};

class HttpFront {
public:
    using Handler = std::function<HttpResponse(HttpRequest& request)>;
    // What the front answers by itself (400, 413, 503): the service's error shape for a status.
    using ErrorAnswer = std::function<HttpResponse(int status)>;

    HttpFront(HttpFrontSettings settings, Handler handler, ErrorAnswer errorAnswer);
    ~HttpFront();
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    // Loads the certificate, binds and listens; false with the reason in `error`.
    bool Listen(std::string* error);
    int port() const;
    // Starts the threads; returns at once.
    void Start();
    // From now on every answer closes its connection, and idle connections are closed.
    void Drain();
    bool draining() const { return m_draining; }
    // Connections open now (those the front refused do not count).
    int connections() const { return m_connections; }
    // Stops listening, lets requests being read or handled finish for up to `waitMs`, closes the
    // rest and joins every thread.
    void Stop(int waitMs);

    struct Impl;

private:
    std::atomic<bool> m_draining{false};
    std::atomic<int> m_connections{0};
    // Last, so it goes first: its sessions count themselves out of the two above as they go.
    std::unique_ptr<Impl> m_impl;
};

}  // namespace velk::server
