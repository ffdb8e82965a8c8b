// A tiny HTTP server for tests on 127.0.0.1 at a port the system picks: fixed answers by path,
// including ones that never answer and ones that send without end. It stops (and every connection
// with it) when it goes out of scope.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velk::test {

class LocalHttpServer {
public:
    struct Response {
        int status = 200;
        std::string body;
        std::string location;      // a Location header (redirects)
        bool neverAnswer = false;  // reads the request, then says nothing until the client gives up
        bool endless = false;      // a 200 whose body never ends
        int delayMs = 0;           // waits this long before answering
        int retryAfter = 0;        // a Retry-After header of this many seconds

        Response(int status_ = 200, std::string body_ = {}, std::string location_ = {})
            : status(status_), body(std::move(body_)), location(std::move(location_)) {}
        static Response NeverAnswers() {
            Response r;
            r.neverAnswer = true;
            return r;
        }
        static Response Endless() {
            Response r;
            r.endless = true;
            return r;
        }
    };

    LocalHttpServer() {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 16) != 0) {
            ::close(m_listener);
            m_listener = -1;
            return;
        }
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_acceptor = std::thread([this] { AcceptLoop(); });
    }

    ~LocalHttpServer() {
        m_stop = true;
        if (m_acceptor.joinable()) m_acceptor.join();
        std::vector<std::thread> connections;
        {
            std::lock_guard lock(m_mutex);
            connections.swap(m_connections);
        }
        for (std::thread& t : connections) t.join();
        if (m_listener >= 0) ::close(m_listener);
    }

    bool ok() const { return m_listener >= 0; }
    int port() const { return m_port; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

    void Route(const std::string& path, Response response) {
        std::lock_guard lock(m_mutex);
        m_routes[path] = std::move(response);
    }
    int Requests(const std::string& path) const {
        std::lock_guard lock(m_mutex);
        auto it = m_requests.find(path);
        return it == m_requests.end() ? 0 : it->second;
    }

private:
    void AcceptLoop() {
        while (!m_stop) {
            pollfd p{m_listener, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0) continue;
            std::lock_guard lock(m_mutex);
            m_connections.emplace_back([this, client] { Serve(client); });
        }
    }

    // Waits for `fd` to be readable (or writable), giving up when the server stops.
    bool WaitFor(int fd, short events) {
        while (!m_stop) {
            pollfd p{fd, events, 0};
            int n = ::poll(&p, 1, 20);
            if (n > 0) return (p.revents & (POLLERR | POLLNVAL)) == 0;
        }
        return false;
    }

    void Serve(int client) {
        std::string request;
        char buffer[1024];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 8192) {
            if (!WaitFor(client, POLLIN)) break;
            ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request.append(buffer, static_cast<size_t>(n));
        }
        size_t start = request.find(' ');
        size_t end = start == std::string::npos ? start : request.find(' ', start + 1);
        std::string path = end == std::string::npos ? "" : request.substr(start + 1, end - start - 1);
        Response response{404, "not found"};
        {
            std::lock_guard lock(m_mutex);
            ++m_requests[path];
            if (auto it = m_routes.find(path); it != m_routes.end()) response = it->second;
        }
        for (int waited = 0; waited < response.delayMs && !m_stop; waited += 5) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (response.neverAnswer) {
            // Until the client hangs up (its timeout) or the server stops.
            while (WaitFor(client, POLLIN) && ::recv(client, buffer, sizeof buffer, 0) > 0) {
            }
        } else if (response.endless) {
            Send(client, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
            std::string chunk(1024, '7');
            while (Send(client, chunk)) {
            }
        } else {
            std::string head = "HTTP/1.1 " + std::to_string(response.status) + " X\r\nContent-Length: " +
                               std::to_string(response.body.size()) + "\r\nConnection: close\r\n";
            if (!response.location.empty()) head += "Location: " + response.location + "\r\n";
            if (response.retryAfter > 0) head += "Retry-After: " + std::to_string(response.retryAfter) + "\r\n";
            Send(client, head + "\r\n" + response.body);
        }
        ::close(client);
    }

    bool Send(int fd, const std::string& data) {
        size_t sent = 0;
        while (sent < data.size()) {
            if (!WaitFor(fd, POLLOUT)) return false;
            ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptor;
    mutable std::mutex m_mutex;
    std::vector<std::thread> m_connections;
    std::map<std::string, Response> m_routes;
    std::map<std::string, int> m_requests;
};

}  // namespace velk::test
