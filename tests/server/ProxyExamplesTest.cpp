// The shipped proxy configurations (tools/server/nginx-velk.conf, haproxy-velk.cfg), run by
// Debian's nginx and HAProxy on loopback ports in front of two velk-server processes: a forged
// X-Forwarded-For gains nothing, a refusal reaches the client with Retry-After, a score with its
// replay passes, and behind HAProxy a rolling restart loses no request.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "platform/services/gameservice/HttpWire.h"
#include "support/ServiceHarness.h"

namespace velk::test {
namespace {

using nlohmann::json;

std::string FindProgram(const std::string& name) {
    for (const char* dir : {"/usr/sbin/", "/usr/bin/", "/usr/local/sbin/", "/usr/local/bin/"}) {
        const std::string path = dir + name;
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        port = ntohs(addr.sin_port);
    }
    close(fd);
    return port;
}

bool Listening(int port, int waitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (std::chrono::steady_clock::now() < end) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        close(fd);
        if (ok) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// A proxy in the foreground, its output in a log; stopped and waited for at the end.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::string& logPath) {
        m_pid = fork();
        if (m_pid == 0) {
            int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
            }
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
    }
    ~Child() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        for (int i = 0; i < 300; ++i) {
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

private:
    pid_t m_pid = -1;
};

// `text` with `from` replaced by `to`, once; a shipped file that no longer has `from` fails the test.
void Replace(std::string& text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << "the shipped configuration no longer has: " << from;
    text.replace(at, from.size(), to);
}

struct Proxy {
    std::string program;  // empty: not installed
    std::unique_ptr<Child> child;
    int port = 0;
};

// The shipped site or configuration with loopback ports, this test's certificate and its folder.
void StartProxy(const std::string& kind, TempFolder& folder, int serverA, int serverB, Proxy* proxy) {
    proxy->program = FindProgram(kind == "nginx" ? "nginx" : "haproxy");
    if (proxy->program.empty()) return;
    const std::string cert = folder / "cert.pem", key = folder / "key.pem";
    ASSERT_EQ(RunToEnd({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                        "/CN=127.0.0.1", "-keyout", key, "-out", cert},
                       folder / "openssl.log"),
              0)
        << ReadWholeFile(folder / "openssl.log");
    proxy->port = FreePort();
    const std::string port = std::to_string(proxy->port);
    if (kind == "nginx") {
        std::string site = ReadWholeFile(std::string(VELK_SOURCE_DIR) + "/tools/server/nginx-velk.conf");
        Replace(site, "server 127.0.0.1:8080;", "server 127.0.0.1:" + std::to_string(serverA) + ";");
        Replace(site, "# server 127.0.0.1:8081;", "server 127.0.0.1:" + std::to_string(serverB) + ";");
        Replace(site, "listen 443 ssl http2;", "listen 127.0.0.1:" + port + " ssl http2;");
        Replace(site, "/etc/letsencrypt/live/velk.example.org/fullchain.pem", cert);
        Replace(site, "/etc/letsencrypt/live/velk.example.org/privkey.pem", key);
        std::ofstream(folder / "site.conf") << site;
        const std::string d = folder.path();
        std::ofstream(folder / "nginx.conf")
            << (geteuid() == 0 ? "user root;\n" : "") << "worker_processes 1;\ndaemon off;\npid " << d
            << "/nginx.pid;\nerror_log " << d << "/nginx-error.log;\nevents { worker_connections 1024; }\nhttp {\n"
            << "  access_log off;\n  client_body_temp_path " << d << "/body;\n  proxy_temp_path " << d
            << "/proxy;\n  fastcgi_temp_path " << d << "/fastcgi;\n  uwsgi_temp_path " << d << "/uwsgi;\n  scgi_temp_path "
            << d << "/scgi;\n  include " << d << "/site.conf;\n}\n";
        proxy->child = std::make_unique<Child>(
            std::vector<std::string>{proxy->program, "-e", folder / "nginx-error.log", "-p", d, "-c", folder / "nginx.conf"},
            folder / "proxy.log");
    } else {
        std::string cfg = ReadWholeFile(std::string(VELK_SOURCE_DIR) + "/tools/server/haproxy-velk.cfg");
        Replace(cfg, "server velk1 127.0.0.1:8080", "server velk1 127.0.0.1:" + std::to_string(serverA));
        Replace(cfg, "server velk2 127.0.0.1:8081", "server velk2 127.0.0.1:" + std::to_string(serverB));
        Replace(cfg, "bind :443 ssl crt /etc/haproxy/certs/velk.example.org.pem", "bind 127.0.0.1:" + port + " ssl crt " + (folder / "both.pem"));
        std::ofstream(folder / "both.pem") << ReadWholeFile(cert) << ReadWholeFile(key);
        std::ofstream(folder / "haproxy.cfg") << cfg;
        proxy->child = std::make_unique<Child>(std::vector<std::string>{proxy->program, "-db", "-f", folder / "haproxy.cfg"},
                                               folder / "proxy.log");
    }
    ASSERT_TRUE(Listening(proxy->port, 5000)) << ReadWholeFile(folder / "proxy.log") << ReadWholeFile(folder / "nginx-error.log");
}

std::unique_ptr<httplib::SSLClient> ClientFrom(int port, const char* address) {
    auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", port);
    c->enable_server_certificate_verification(false);
    c->set_interface(address);
    c->set_connection_timeout(5);
    c->set_read_timeout(10);
    return c;
}

void ForgedHeadersGainNothing(const std::string& kind) {
    TempFolder folder;
    const std::string db = "sqlite:" + (folder / "service.db");
    // Two requests a second per address, four at once, in each process.
    const std::vector<std::string> flags = {"--trusted-proxy", "127.0.0.1", "--rate-limit", "2", "--token-rate-limit", "0", "--quiet"};
    ServerProcess a(VELK_SERVER_BINARY, db, folder / "a.log", flags), b(VELK_SERVER_BINARY, db, folder / "b.log", flags);
    ASSERT_TRUE(a.running() && b.running());
    Proxy proxy;
    StartProxy(kind, folder, a.port(), b.port(), &proxy);
    if (proxy.program.empty()) GTEST_SKIP() << kind << " is not installed (tools/deps.sh installs it)";

    // An honest player's score with its replay: a body of about 500 KB.
    auto honest = ClientFrom(proxy.port, "127.0.0.3");
    auto signedUp = honest->Post("/v1/players", R"({"name":"Ann"})", "application/json");
    ASSERT_TRUE(signedUp) << httplib::to_string(signedUp.error()) << ReadWholeFile(folder / "proxy.log");
    ASSERT_EQ(signedUp->status, 201) << signedUp->body;
    const std::string token = json::parse(signedUp->body)["token"];
    const httplib::Headers auth = {{"Authorization", "Bearer " + token}};
    auto ticket = honest->Post("/v1/games", auth, R"({"board":"main"})", "application/json");
    ASSERT_TRUE(ticket);
    ASSERT_EQ(ticket->status, 201) << ticket->body;
    std::vector<uint8_t> replay(250 * 1024);
    std::mt19937 random(7);
    for (uint8_t& byte : replay) byte = static_cast<uint8_t>(random());
    std::string body = json{{"score", 300}, {"replay", wire::Base64Encode(replay)},
                            {"ticket", json::parse(ticket->body)["ticket"]}}.dump();
    body += std::string(500 * 1000 - body.size(), ' ');
    auto scored = honest->Post("/v1/leaderboards/main/scores", auth, body, "application/json");
    ASSERT_TRUE(scored) << httplib::to_string(scored.error());
    EXPECT_EQ(scored->status, 200) << scored->body;

    // Sign-ups from one address, each with a new forged header (and a second forged line): the
    // limit holds as if none were sent.
    auto forger = ClientFrom(proxy.port, "127.0.0.2");
    constexpr int kAttempts = 60;
    int created = 0, limited = 0;
    std::string retryAfter;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kAttempts; ++i) {
        httplib::Headers forged = {{"X-Forwarded-For", "198.51.100." + std::to_string(i)},
                                   {"X-Forwarded-For", "203.0.113." + std::to_string(i) + ", 127.0.0.1"}};
        auto r = forger->Post("/v1/players", forged, json{{"name", "F" + std::to_string(i)}}.dump(), "application/json");
        ASSERT_TRUE(r);
        if (r->status == 201) ++created;
        if (r->status == 429) {
            ++limited;
            retryAfter = r->get_header_value("Retry-After");
        }
    }
    // Two processes, each with its own burst of four, refilling at two a second for the run's time;
    // a forged address that counted would have let every attempt through.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int allowed = static_cast<int>(2 * (4 + 2 * seconds)) + 1;
    ASSERT_LT(allowed, kAttempts) << "the run took " << seconds << " s: too slow to tell";
    EXPECT_LE(created, allowed) << "forged addresses got past the limit";
    EXPECT_EQ(created + limited, kAttempts);
    EXPECT_FALSE(retryAfter.empty()) << "a refusal reached the client without Retry-After";
}

TEST(ProxyExamples, BehindNginxAForgedForwardedForGainsNothing) { ForgedHeadersGainNothing("nginx"); }
TEST(ProxyExamples, BehindHaproxyAForgedForwardedForGainsNothing) { ForgedHeadersGainNothing("haproxy"); }

// Each server in turn is stopped and started again on its port while players keep asking: HAProxy
// sees /readyz fail, sends the rest to the other, and no request goes unanswered.
TEST(ProxyExamples, ARollingRestartBehindHaproxyLosesNoRequest) {
    TempFolder folder;
    const std::string db = "sqlite:" + (folder / "service.db");
    const std::vector<std::string> flags = {"--trusted-proxy", "127.0.0.1", "--rate-limit", "0", "--token-rate-limit", "0",
                                            "--quiet"};
    auto a = std::make_unique<ServerProcess>(VELK_SERVER_BINARY, db, folder / "a.log", flags);
    auto b = std::make_unique<ServerProcess>(VELK_SERVER_BINARY, db, folder / "b.log", flags);
    ASSERT_TRUE(a->running() && b->running());
    const int portA = a->port(), portB = b->port();
    Proxy proxy;
    StartProxy("haproxy", folder, portA, portB, &proxy);
    if (proxy.program.empty()) GTEST_SKIP() << "haproxy is not installed (tools/deps.sh installs it)";
    auto signup = ClientFrom(proxy.port, "127.0.0.1")->Post("/v1/players", R"({"name":"Ann"})", "application/json");
    ASSERT_TRUE(signup);
    ASSERT_EQ(signup->status, 201);
    const std::string token = json::parse(signup->body)["token"];

    std::atomic<bool> stop{false};
    std::atomic<int> answered{0}, failed{0};
    std::vector<std::string> failures;
    std::mutex failuresMutex;
    std::vector<std::thread> players;
    for (int p = 0; p < 4; ++p) {
        players.emplace_back([&, p] {
            auto client = ClientFrom(proxy.port, "127.0.0.1");
            const httplib::Headers auth = {{"Authorization", "Bearer " + token}};
            for (int64_t i = 0; !stop; ++i) {
                auto r = p % 2 ? client->Get("/v1/me", auth)
                               : client->Post("/v1/leaderboards/main/scores", auth, json{{"score", i}}.dump(), "application/json");
                if (r && r->status == 200) {
                    ++answered;
                    continue;
                }
                ++failed;
                std::lock_guard lock(failuresMutex);
                failures.push_back(r ? std::to_string(r->status) + " " + r->body : httplib::to_string(r.error()));
            }
        });
    }
    const auto waitFor = [&](int count) {
        const int target = answered + count;
        for (int i = 0; i < 500 && answered < target; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    waitFor(100);
    for (auto* server : {&a, &b}) {
        const int port = server == &a ? portA : portB;
        const std::string log = folder / (server == &a ? "a2.log" : "b2.log");
        EXPECT_EQ((*server)->Stop(), 0);
        std::vector<std::string> again = flags;
        again.insert(again.end(), {"--listen", "127.0.0.1:" + std::to_string(port)});
        *server = std::make_unique<ServerProcess>(VELK_SERVER_BINARY, db, log, again);
        ASSERT_TRUE((*server)->running()) << ReadWholeFile(log);
        // Back in the rotation once the proxy sends it players' requests (a busy machine may take
        // more than one check for that), before the other one goes.
        httplib::Client direct("127.0.0.1", port);
        bool serving = false;
        for (int i = 0; i < 200 && !serving; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const auto m = direct.Get("/metrics");
            serving = m && m->body.find("velk_requests_total{route=\"GET /v1/me\",status=\"200\"}") != std::string::npos;
        }
        EXPECT_TRUE(serving) << "the restarted server never came back into the rotation";
        waitFor(100);
    }
    stop = true;
    for (auto& t : players) t.join();
    EXPECT_GE(answered, 300);  // a hundred before the first restart and after each
    EXPECT_EQ(failed, 0) << (failures.empty() ? "" : failures.front());
}

}  // namespace
}  // namespace velk::test
