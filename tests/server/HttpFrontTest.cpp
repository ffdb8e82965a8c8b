// The real velk-server under the attacks that silenced a thread-per-connection server: idle and
// dripping connections from one address, many ranges of one file, and what a stop does to the
// connections it finds. Another client (127.0.0.2) must be served meanwhile.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "support/ServerClient.h"
#include "support/ServiceHarness.h"

namespace velk::test {
namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// The attacks open over a thousand sockets: the soft limit goes up towards the hard one. The limit
// in force after.
rlim_t RaiseOpenFiles(rlim_t want) {
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return 0;
    if (lim.rlim_cur < want) {
        lim.rlim_cur = std::min(want, lim.rlim_max);
        setrlimit(RLIMIT_NOFILE, &lim);
        getrlimit(RLIMIT_NOFILE, &lim);
    }
    return lim.rlim_cur;
}

// A TCP connection to 127.0.0.1:port from `from` (another loopback address is another client).
int Connect(int port, const char* from = "127.0.0.1") { return ConnectTo(port, from); }

bool SendAll(int fd, const std::string& bytes) {
    return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// What comes back until the peer closes or `waitMs` passes without a byte.
std::string ReadUntilClosed(int fd, int waitMs, bool* closed = nullptr) {
    std::string got;
    char buf[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, waitMs) <= 0) {
            if (closed) *closed = false;
            return got;
        }
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            if (closed) *closed = true;
            return got;
        }
        got.append(buf, static_cast<size_t>(n));
    }
}

// One GET /healthz from another client on a connection of its own; its time in ms, or -1.
double Probe(int port) {
    const auto start = Clock::now();
    int fd = Connect(port, "127.0.0.2");
    if (fd < 0) return -1;
    const bool sent = SendAll(fd, "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const std::string got = sent ? ReadUntilClosed(fd, 5000) : "";
    close(fd);
    if (got.rfind("HTTP/1.1 200", 0) != 0 || got.find("\"ok\"") == std::string::npos) return -1;
    return MsSince(start);
}

int64_t ResidentKb(pid_t pid) {
    std::istringstream status(ReadWholeFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6);
    }
    return -1;
}

struct Attack {
    const char* name;
    std::vector<std::string> flags;
    int idle;         // connections that send nothing
    int dripping;     // connections that send a header line every 100 ms, then a body byte
};

TEST(HttpFront, IdleAndDrippingConnectionsFromOneAddressLeaveTheServiceToOthers) {
    ASSERT_GE(RaiseOpenFiles(4096), 1300u) << "the hard limit on open files (ulimit -Hn) is below the attack's 1,100 sockets";
    const std::vector<Attack> attacks = {
        {"1000 idle, one address's cap", {}, 1000, 0},
        // No cap: the front itself holds every idle connection without a thread for each.
        {"1000 idle, uncapped", {"--connections-per-address", "5000"}, 1000, 0},
        {"100 dripping, uncapped", {"--connections-per-address", "5000"}, 0, 100},
        {"1000 idle and 100 dripping", {}, 1000, 100},
    };
    for (const Attack& attack : attacks) {
        SCOPED_TRACE(attack.name);
        TempFolder folder;
        std::vector<std::string> flags = {"--timeout", "1", "--keep-alive", "10", "--quiet"};
        flags.insert(flags.end(), attack.flags.begin(), attack.flags.end());
        ServerProcess server(VELK_SERVER_BINARY, "sqlite:" + (folder / "service.db"), folder / "server.log", flags);
        ASSERT_TRUE(server.running()) << ReadWholeFile(folder / "server.log");
        const int64_t restingKb = ResidentKb(server.pid());

        std::vector<int> idle, dripping;
        for (int i = 0; i < attack.idle; ++i) {
            int fd = Connect(server.port());
            ASSERT_GE(fd, 0) << "connection " << i;
            idle.push_back(fd);
        }
        for (int i = 0; i < attack.dripping; ++i) {
            int fd = Connect(server.port());
            ASSERT_GE(fd, 0);
            dripping.push_back(fd);
        }
        std::atomic<bool> stop{false};
        std::thread drip([&] {
            // Header lines, each well inside any read timeout, for longer than the request's deadline.
            const char* lines[] = {"POST /v1/players HTTP/1.1\r\n", "Host: x\r\n", "Content-Length: 1000\r\n", "\r\n"};
            for (int step = 0; !stop; ++step) {
                for (int fd : dripping) SendAll(fd, step < 4 ? lines[step] : "{");
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });

        std::vector<double> ms;
        for (int i = 0; i < 100; ++i) {
            const double t = Probe(server.port());
            EXPECT_GE(t, 0) << "probe " << i << " was not answered";
            ms.push_back(t);
        }
        std::sort(ms.begin(), ms.end());
        EXPECT_LT(ms[98], 100.0) << "p99 of /healthz for another client, median " << ms[50];
        const int64_t kb = ResidentKb(server.pid());
        EXPECT_LT(kb, 100 * 1024) << "resident at rest " << restingKb << " KiB";

        // The request deadline ends every dripping request, however steadily it drips.
        const auto start = Clock::now();
        while (MsSince(start) < 1300) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop = true;
        drip.join();
        for (int fd : dripping) {
            bool closed = false;
            ReadUntilClosed(fd, 2000, &closed);
            EXPECT_TRUE(closed) << "a dripping request outlived its deadline";
        }
        for (int fd : idle) close(fd);
        for (int fd : dripping) close(fd);
        EXPECT_GE(Probe(server.port()), 0);
        EXPECT_EQ(server.Stop(), 0);
    }
}

// One address past its cap is refused at once, and told when to come back; another is not.
TEST(HttpFront, AnAddressPastItsConnectionCapIsRefusedWithRetryAfter) {
    TempFolder folder;
    ServerProcess server(VELK_SERVER_BINARY, "sqlite:" + (folder / "service.db"), folder / "server.log",
                         {"--connections-per-address", "4", "--quiet"});
    ASSERT_TRUE(server.running());
    std::vector<int> held;
    for (int i = 0; i < 4; ++i) held.push_back(Connect(server.port()));
    int fifth = Connect(server.port());
    ASSERT_GE(fifth, 0);
    SendAll(fifth, "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
    const std::string refused = ReadUntilClosed(fifth, 3000);
    close(fifth);
    EXPECT_EQ(refused.rfind("HTTP/1.1 503", 0), 0u) << refused;
    EXPECT_NE(refused.find("Retry-After: 1"), std::string::npos) << refused;
    EXPECT_NE(refused.find("\"unavailable\""), std::string::npos) << refused;
    EXPECT_GE(Probe(server.port()), 0) << "another address is still served";
    // A connection given back is a place for the next.
    close(held.back());
    held.pop_back();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    httplib::Client client(server.url());
    auto r = client.Get("/healthz");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    for (int fd : held) close(fd);
    EXPECT_EQ(server.Stop(), 0);
}

struct RangeCase {
    const char* range;  // "" for none
    int status;
    size_t first, length;  // of the 4 MiB file's bytes in the body
};

TEST(HttpFront, ARangeRequestGetsOneRangeOrTheWholeFile) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "web");
    constexpr size_t kSize = 4 << 20;
    std::string file(kSize, '\0');
    for (size_t i = 0; i < kSize; ++i) file[i] = static_cast<char>('a' + (i * 7919) % 26);
    std::ofstream(folder / "web/velk.data", std::ios::binary) << file;
    ServerProcess server(VELK_SERVER_BINARY, "sqlite:" + (folder / "service.db"), folder / "server.log",
                         {"--web-root", folder / "web", "--quiet"});
    ASSERT_TRUE(server.running()) << ReadWholeFile(folder / "server.log");
    std::string hundred = "bytes=0-";
    for (int i = 1; i < 100; ++i) hundred += ",0-";
    const std::vector<RangeCase> cases = {
        {"", 200, 0, kSize},
        {"bytes=0-99", 206, 0, 100},
        {"bytes=4194000-", 206, 4194000, kSize - 4194000},
        {"bytes=-10", 206, kSize - 10, 10},
        {"bytes=100-99999999", 206, 100, kSize - 100},
        {hundred.c_str(), 200, 0, kSize},
        {"bytes=0-1,5-6", 200, 0, kSize},
        {"items=0-1", 200, 0, kSize},
        {"bytes=x-y", 200, 0, kSize},
        {"bytes=5000000-", 416, 0, 0},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.range);
        httplib::Client client(server.url());
        httplib::Headers headers;
        if (*c.range) headers.emplace("Range", c.range);
        auto r = client.Get("/velk.data", headers);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status);
        EXPECT_EQ(r->body.size(), c.length);
        if (r->body.size() == c.length) {
            EXPECT_TRUE(r->body == file.substr(c.first, c.length)) << "wrong bytes";
        }
        if (c.status == 206) {
            EXPECT_EQ(r->get_header_value("Content-Range"), "bytes " + std::to_string(c.first) + "-" +
                                                                 std::to_string(c.first + c.length - 1) + "/" +
                                                                 std::to_string(kSize));
        }
    }
    // Two hundred-range requests at once cost two copies of the file, not two hundred.
    std::vector<std::thread> both;
    for (int i = 0; i < 2; ++i) {
        both.emplace_back([&] {
            httplib::Client client(server.url());
            auto r = client.Get("/velk.data", {{"Range", hundred}});
            EXPECT_TRUE(r && r->body.size() == kSize);
        });
    }
    for (auto& t : both) t.join();
#ifndef __SANITIZE_ADDRESS__
    // (A sanitizer's quarantine keeps freed memory resident: the bound holds for the real build.)
    EXPECT_LT(ResidentKb(server.pid()), 100 * 1024);
#endif
    EXPECT_EQ(server.Stop(), 0);
}

}  // namespace
}  // namespace velk::test
