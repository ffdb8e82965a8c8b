// Ready and alive told apart on the real process: /readyz follows the database and the stop,
// /healthz only the process; a stop lets the request in flight finish, closes idle keep-alive
// connections, and the process is gone soon after its last answer.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "server/Api.h"
#include "support/ServerClient.h"
#include "support/ServiceHarness.h"

namespace velk::test {
namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

// Gathers what the peer sends until it closes or stays silent for `waitMs`. The wait starts again
// after each chunk, so it bounds the silence and not the whole read. `closed` tells the two
// endings apart.
std::string ReadAnswer(int fd, int waitMs, bool* closed) {
    std::string got;
    char buf[4096];
    *closed = false;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // A timeout and a failed poll both end here with `closed` still false, and the caller gets
        // the bytes that had come so far.
        if (poll(&p, 1, waitMs) <= 0) return got;
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        // Zero is an orderly close and a negative value an error such as a reset; either way the
        // connection is over.
        if (n <= 0) {
            *closed = true;
            return got;
        }
        got.append(buf, static_cast<size_t>(n));
    }
}

// Polls for the child's end without blocking. Success reaps the child, so its status can be
// collected only once, and a death by signal is reported as -1 to keep it apart from exit code 0.
// On a timeout `code` is left as it was.
bool Exited(pid_t pid, int waitMs, int* code) {
    const auto end = Clock::now() + std::chrono::milliseconds(waitMs);
    while (Clock::now() < end) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return true;
        }
        // The step is short because the caller measures the exit against a bound of 200 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(Readiness, AStopTurnsReadyzAwayWhileTheRequestInFlightFinishesThenExitsPromptly) {
    TempFolder folder;
    // The 5 second timeout has to outlast the pause this test makes in the middle of a body, which
    // is a little over a second at worst.
    ServerProcess server(VELK_SERVER_BINARY, "sqlite:" + (folder / "service.db"), folder / "server.log",
                         {"--drain-seconds", "10", "--timeout", "5"});
    ASSERT_TRUE(server.running()) << ReadWholeFile(folder / "server.log");
    httplib::Client keptAlive(server.url());
    auto ready = keptAlive.Get("/readyz");
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->status, 200) << ready->body;
    EXPECT_EQ(json::parse(ready->body, nullptr, false)["status"], "ready");

    // An idle keep-alive connection, and a request whose body is still on its way.
    int idle = ConnectTo(server.port());
    // 34 is the exact length of the request: 23 bytes of request line, 9 of Host header and 2 for
    // the blank line.
    ASSERT_TRUE(send(idle, "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n", 34, MSG_NOSIGNAL) == 34);
    bool closed = false;
    // The answer does not end the read; 300 ms of silence does, which leaves the connection open
    // and idle for the stop to close. rfind at position 0 serves as a "starts with" test.
    EXPECT_EQ(ReadAnswer(idle, 300, &closed).rfind("HTTP/1.1 200", 0), 0u);
    int inFlight = ConnectTo(server.port());
    // The body is 14 bytes long: 8 go out here and the 6 that complete the JSON follow after the
    // signal.
    const std::string head = "POST /v1/players HTTP/1.1\r\nHost: x\r\nContent-Length: 14\r\n\r\n{\"name\":";
    ASSERT_EQ(send(inFlight, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
    // Gives the server time to accept the connection and start on the request, so that the signal
    // finds it in flight.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    kill(server.pid(), SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Only `closed` matters here, as the healthz answer was already read above.
    ReadAnswer(idle, 1000, &closed);
    EXPECT_TRUE(closed) << "an idle keep-alive connection stays open through a stop";
    close(idle);
    // A new client means a new connection, which shows that the listener still accepts after
    // SIGTERM.
    httplib::Client probe(server.url());
    auto notReady = probe.Get("/readyz");
    ASSERT_TRUE(notReady) << "the server stopped listening before its grace period";
    EXPECT_EQ(notReady->status, 503);
    EXPECT_EQ(notReady->get_header_value("Retry-After"), "1");
    EXPECT_EQ(notReady->get_header_value("Connection"), "close");
    auto alive = probe.Get("/healthz");
    ASSERT_TRUE(alive);
    EXPECT_EQ(alive->status, 200) << "a stopping process is still alive";

    ASSERT_EQ(send(inFlight, "\"Ann\"}", 6, MSG_NOSIGNAL), 6);
    const std::string answer = ReadAnswer(inFlight, 3000, &closed);
    // The answer carries Connection: close, so ReadAnswer returns at the close and the clock
    // starts there, not 3 seconds later.
    const auto answered = Clock::now();
    EXPECT_EQ(answer.rfind("HTTP/1.1 201", 0), 0u) << answer;
    EXPECT_NE(answer.find("Connection: close"), std::string::npos) << answer;
    close(inFlight);
    int code = -1;
    ASSERT_TRUE(Exited(server.pid(), 3000, &code)) << "still running after its last request";
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - answered).count();
    // Far below the 10 seconds of drain: with no request left, the process does not sit out its
    // grace period.
    EXPECT_LT(ms, 200.0) << "from its last answer to its exit";
    EXPECT_EQ(code, 0);
    const std::string log = ReadWholeFile(folder / "server.log");
    EXPECT_NE(log.find("stopped"), std::string::npos) << log;
    // The harness's own stop finds it gone.
    server.Stop();
}

TEST(Readiness, ADatabaseThatIsDownIsNotReadyAndEveryRefusalSaysWhenToRetry) {
    TempFolder folder;
    // Held by pointer so that the database can be destroyed halfway through while the server keeps
    // running.
    auto cluster = std::make_unique<PostgresCluster>();
    ASSERT_TRUE(cluster->started()) << cluster->error();
    ServerProcess server(VELK_SERVER_BINARY, cluster->NewDatabase("velk"), folder / "server.log", {"--db-connections", "2"});
    ASSERT_TRUE(server.running()) << ReadWholeFile(folder / "server.log");
    httplib::Client client(server.url());
    auto created = client.Post("/v1/players", R"({"name":"Ann"})", "application/json");
    ASSERT_TRUE(created);
    ASSERT_EQ(created->status, 201);
    const std::string token = json::parse(created->body)["token"];
    auto ready = client.Get("/readyz");
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->status, 200) << ready->body;

    cluster.reset();  // PostgreSQL stops
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto notReady = client.Get("/readyz");
    ASSERT_TRUE(notReady);
    EXPECT_EQ(notReady->status, 503);
    EXPECT_FALSE(notReady->get_header_value("Retry-After").empty());
    EXPECT_EQ(notReady->body.find(folder.path()), std::string::npos);
    auto alive = client.Get("/healthz");
    ASSERT_TRUE(alive);
    EXPECT_EQ(alive->status, 200);
    // The token was issued while the database was up, so a 503 and not a 401 shows that an outage
    // is not taken for a bad token.
    auto me = client.Get("/v1/me", {{"Authorization", "Bearer " + token}});
    ASSERT_TRUE(me);
    EXPECT_EQ(me->status, 503) << me->body;
    EXPECT_FALSE(me->get_header_value("Retry-After").empty()) << "a 503 without Retry-After";
    EXPECT_EQ(me->body.find("/tmp"), std::string::npos) << me->body;
    const int code = server.Stop();
    const std::string log = ReadWholeFile(folder / "server.log");
    // Prints at most the last 3000 characters; the size test keeps the unsigned subtraction from
    // wrapping on a shorter log.
    EXPECT_EQ(code, 0) << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    EXPECT_NE(log.find("route=GET /v1/me status=503"), std::string::npos) << log;
    EXPECT_EQ(log.find("route=unmatched"), std::string::npos) << log;
}

// One answer to pass through HideServerPaths. With `hidden` set, the path must be gone and the
// body must still be JSON; otherwise the body must come back byte for byte.
struct PathCase {
    int status;
    std::string body;
    bool hidden;  // a path of this machine was in it
};

TEST(Readiness, NoAnswerNamesAPathOfTheServer) {
    TempFolder folder;
    const std::string file = folder / "replay.bin";
    // The path is hidden in `message` and `reason`, but kept in a stored save's data and in a
    // player's name. The 405 row holds a route, whose slashes must not make it count as a path.
    const std::vector<PathCase> cases = {
        {422, json{{"error", "replay_mismatch"}, {"message", "cannot read " + file}}.dump(), true},
        {200, json{{"best", 1}, {"reason", "the replay does not play through: " + file + ": no such file"}}.dump(), true},
        {503, json{{"error", "unavailable"}, {"message", "database (" + folder.path() + ") is locked"}}.dump(), true},
        {405, json{{"error", "method_not_allowed"}, {"message", "/v1/leaderboards/{board}/scores takes POST"}}.dump(), false},
        // A payload is the player's own: a conflict's stored copy is never touched.
        {409, json{{"error", "stale_revision"}, {"message", "moved on"}, {"stored", {{"data", file}}}}.dump(), false},
        {200, json{{"rows", {{{"name", file}}}}}.dump(), false},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.body);
        server::ApiResponse r;
        r.status = c.status;
        r.body = c.body;
        server::Api::HideServerPaths(r);
        if (c.hidden) {
            EXPECT_EQ(r.body.find(folder.path()), std::string::npos) << r.body;
            // Parsing without exceptions yields a discarded value for broken JSON, and that is not
            // an object, so a replacement that damaged the quoting fails here.
            EXPECT_TRUE(json::parse(r.body, nullptr, false).is_object());
        } else {
            EXPECT_EQ(r.body, c.body);
        }
    }
}

}  // namespace
}  // namespace velk::test
