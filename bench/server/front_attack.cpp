// The HTTP front under slow clients and load, run by hand (see README.md): idle and dripping
// connections from 127.0.0.1, a keep-alive load from 127.0.0.3, and /healthz probes from 127.0.0.2
// on fresh connections; then many ranges of one file. Prints latencies, throughput, failures and
// the server's resident memory.
//
//   velk_front_attack PORT PID [--idle N] [--drip N] [--drip-every MS] [--probes N]
//                     [--load-conns N] [--seconds S] [--range-path /FILE]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int g_port = 0;
int g_pid = 0;

double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

int Connect(const char* from) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(g_port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const std::string& s) { return send(fd, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size()); }

// One answer with a Content-Length body; the bytes of its body, or -1.
long ReadAnswer(int fd, int waitMs) {
    std::string got;
    char buf[65536];
    size_t need = std::string::npos;
    const auto start = Clock::now();
    for (;;) {
        const int left = waitMs - static_cast<int>(MsSince(start));
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, left) <= 0) return -1;
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return need == std::string::npos ? -1 : static_cast<long>(got.size() - need);
        got.append(buf, static_cast<size_t>(n));
        if (need == std::string::npos) {
            const size_t end = got.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            need = end + 4;
            const size_t cl = got.find("Content-Length: ");
            if (cl == std::string::npos || cl > end) continue;  // until closed
            const size_t length = std::strtoul(got.c_str() + cl + 16, nullptr, 10);
            need += 0;
            if (got.size() >= end + 4 + length) return static_cast<long>(length);
            while (got.size() < end + 4 + length) {
                pollfd q{fd, POLLIN, 0};
                if (poll(&q, 1, waitMs) <= 0) return -1;
                const ssize_t m = recv(fd, buf, sizeof buf, 0);
                if (m <= 0) return -1;
                got.append(buf, static_cast<size_t>(m));
            }
            return static_cast<long>(length);
        }
    }
}

long ResidentMb() {
    std::ifstream in("/proc/" + std::to_string(g_pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6) / 1024;
    }
    return -1;
}

struct Stats {
    std::vector<double> ms;
    int failed = 0;
    void Print(const char* what, double seconds = 0) {
        std::sort(ms.begin(), ms.end());
        const auto at = [&](double q) { return ms.empty() ? -1.0 : ms[std::min(ms.size() - 1, static_cast<size_t>(q * ms.size()))]; };
        std::printf("%-34s %7zu ok %5d failed  p50 %8.2f ms  p99 %8.2f ms  max %8.2f ms", what, ms.size(), failed, at(0.5),
                    at(0.99), ms.empty() ? -1.0 : ms.back());
        if (seconds > 0) std::printf("  %8.0f /s", ms.size() / seconds);
        std::printf("\n");
    }
};

// Keep-alive GET /healthz from `conns` connections for `seconds`.
Stats Load(int conns, double seconds) {
    Stats all;
    std::mutex m;
    std::vector<std::thread> threads;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    for (int c = 0; c < conns; ++c) {
        threads.emplace_back([&] {
            Stats mine;
            int fd = -1;
            while (Clock::now() < end) {
                if (fd < 0 && (fd = Connect("127.0.0.3")) < 0) {
                    ++mine.failed;
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    continue;
                }
                const auto t = Clock::now();
                if (!SendAll(fd, "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n") || ReadAnswer(fd, 10000) < 0) {
                    ++mine.failed;
                    close(fd);
                    fd = -1;
                    continue;
                }
                mine.ms.push_back(MsSince(t));
            }
            if (fd >= 0) close(fd);
            std::lock_guard lock(m);
            all.ms.insert(all.ms.end(), mine.ms.begin(), mine.ms.end());
            all.failed += mine.failed;
        });
    }
    for (auto& t : threads) t.join();
    return all;
}

Stats Probes(int count) {
    Stats s;
    for (int i = 0; i < count; ++i) {
        const auto t = Clock::now();
        int fd = Connect("127.0.0.2");
        if (fd < 0 || !SendAll(fd, "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n") || ReadAnswer(fd, 60000) < 0) {
            ++s.failed;
        } else {
            s.ms.push_back(MsSince(t));
        }
        if (fd >= 0) close(fd);
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: velk_front_attack PORT PID [--idle N] [--drip N] [--drip-every MS] [--probes N] "
                             "[--load-conns N] [--seconds S] [--range-path /FILE]\n");
        return 2;
    }
    g_port = std::atoi(argv[1]);
    g_pid = std::atoi(argv[2]);
    int idle = 1000, drip = 100, dripEveryMs = 2000, probes = 100, loadConns = 16;
    double seconds = 5;
    std::string rangePath;
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--idle") idle = std::atoi(argv[i + 1]);
        else if (a == "--drip") drip = std::atoi(argv[i + 1]);
        else if (a == "--drip-every") dripEveryMs = std::atoi(argv[i + 1]);
        else if (a == "--probes") probes = std::atoi(argv[i + 1]);
        else if (a == "--load-conns") loadConns = std::atoi(argv[i + 1]);
        else if (a == "--seconds") seconds = std::atof(argv[i + 1]);
        else if (a == "--range-path") rangePath = argv[i + 1];
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    rlimit lim{};
    getrlimit(RLIMIT_NOFILE, &lim);
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_NOFILE, &lim);

    std::printf("resident at rest: %ld MB\n", ResidentMb());
    Load(loadConns, seconds).Print("load alone", seconds);
    Probes(probes).Print("probes alone");

    std::vector<int> held;
    int refused = 0;
    for (int i = 0; i < idle + drip; ++i) {
        int fd = Connect("127.0.0.1");
        if (fd < 0) ++refused;
        else held.push_back(fd);
    }
    std::printf("attack: %d idle and %d dripping connections opened (%d not)\n", idle, drip, refused);
    std::atomic<bool> stop{false};
    std::thread dripper([&] {
        const char* lines[] = {"POST /v1/players HTTP/1.1\r\n", "Host: x\r\n", "Content-Length: 100000\r\n", "\r\n"};
        for (int step = 0; !stop; ++step) {
            for (size_t i = static_cast<size_t>(idle); i < held.size(); ++i) SendAll(held[i], step < 4 ? lines[step] : "{");
            for (int w = 0; w < dripEveryMs / 10 && !stop; ++w) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    Stats underAttack;
    std::thread loader([&] { underAttack = Load(loadConns, seconds); });
    Probes(probes).Print("probes under attack");
    loader.join();
    underAttack.Print("load under attack", seconds);
    std::printf("resident under attack: %ld MB\n", ResidentMb());
    stop = true;
    dripper.join();
    for (int fd : held) close(fd);

    if (!rangePath.empty()) {
        std::string ranges = "bytes=0-";
        for (int i = 1; i < 100; ++i) ranges += ",0-";
        long peak = 0, bytes[2] = {0, 0};
        std::atomic<bool> done{false};
        std::thread watch([&] {
            while (!done) {
                peak = std::max(peak, ResidentMb());
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        std::vector<std::thread> two;
        for (int i = 0; i < 2; ++i) {
            two.emplace_back([&, i] {
                int fd = Connect("127.0.0.4");
                std::string got;
                SendAll(fd, "GET " + rangePath + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nRange: " + ranges + "\r\n\r\n");
                char buf[65536];
                for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) bytes[i] += n;
                close(fd);
            });
        }
        for (auto& t : two) t.join();
        done = true;
        watch.join();
        std::printf("two 100-range requests: %ld and %ld bytes received, resident peak %ld MB\n", bytes[0], bytes[1], peak);
    }
    return 0;
}
