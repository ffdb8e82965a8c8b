// The real velk-server process on a loopback port: what only sockets show (oversized, malformed
// and slow requests, logs without secrets), SIGTERM in a burst of scores, and two processes on one
// database agreeing on one board.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/services/gameservice/HttpWire.h"
#include "support/ServerClient.h"
#include "support/ServiceHarness.h"

namespace velk::test {
namespace {

using nlohmann::json;

// Raw bytes to the port, then whatever comes back until the server closes (or `waitMs` passes).
std::string RawExchange(int port, const std::string& bytes, int waitMs) {
    const int fd = ConnectTo(port);
    if (fd < 0) return "<no connection>";
    // Splits the wait into seconds and microseconds: 1500 ms gives 1 and 500,000. The limit
    // applies to each recv, not to the whole exchange.
    timeval tv{waitMs / 1000, (waitMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    // A failed send is not the end: the server may have answered and closed early, and that answer
    // is still worth reading. MSG_NOSIGNAL turns a write to a closed connection into an error
    // instead of a SIGPIPE that would kill the test.
    if (!bytes.empty() && send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) {}
    std::string got;
    char buf[4096];
    for (;;) {
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            // Zero means that the server closed and adds nothing. An expired receive timeout gives
            // a negative value, which leaves the marker that callers search for.
            if (n < 0) got += "<timeout>";
            break;
        }
        got.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return got;
}

// One process takes all the bad requests in turn, so the ordinary ones at the end show that none
// of them brought it down or used it up.
TEST(ServerProcess, RefusesOversizedMalformedAndSlowRequestsAndKeepsServing) {
    TempFolder folder;
    ServerProcess server(VELK_SERVER_BINARY, "sqlite:" + (folder / "service.db"), folder / "server.log",
                         {"--timeout", "1"});
    ASSERT_TRUE(server.running()) << ReadWholeFile(folder / "server.log");
    const std::string token = SignUp(server.url(), "Ann");

    // The body is 70 KiB of blanks and no JSON, so a 413 shows that its size is judged before its
    // content.
    Reply big = Send(server.url(), "PUT", "/v1/saved-games/Velk_UserData", std::string(70 * 1024, ' '), token);
    EXPECT_EQ(big.status, 413);
    EXPECT_EQ(big.body["error"], "too_large");

    const std::string garbage = RawExchange(server.port(), "THIS IS NOT HTTP\r\n\r\n", 3000);
    EXPECT_EQ(garbage.rfind("HTTP/1.1 400", 0), 0u) << garbage;
    EXPECT_NE(garbage.find("\"error\""), std::string::npos) << garbage;

    // A client that promises a body and never sends it is cut off after the read timeout.
    const auto start = std::chrono::steady_clock::now();
    // Promises 100 bytes and sends 4. The server's timeout is 1 second and the client waits for 4,
    // so the server has to be the one that gives up.
    const std::string slow = RawExchange(
        server.port(), "POST /v1/players HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{\"na", 4000);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(slow.find("<timeout>"), std::string::npos) << "the server held the connection open";
    // Just under the client's own wait, with plenty of room above the server's 1 second for a busy
    // machine.
    EXPECT_LT(waited, 3.9);
    // And one that sends nothing at all.
    EXPECT_EQ(RawExchange(server.port(), "", 4000).find("<timeout>"), std::string::npos);

    Reply me = Send(server.url(), "GET", "/v1/me", "", token);
    EXPECT_EQ(me.status, 200);
    EXPECT_EQ(me.body["name"], "Ann");
    EXPECT_EQ(Send(server.url(), "GET", "/v1/me", "", "wrong").status, 401);
    EXPECT_EQ(Send(server.url(), "GET", "/healthz").status, 200);

    // The server is stopped before its log is read, so the log is complete when it is searched.
    EXPECT_EQ(server.Stop(), 0);
    const std::string log = ReadWholeFile(folder / "server.log");
    EXPECT_EQ(log.find(token), std::string::npos) << "the log holds a token";
    EXPECT_NE(log.find("route=GET /v1/me status=200"), std::string::npos) << log;
}

// At a rate of 1 per second the token may burst to 2. Both requests in the loop pass at once, and
// the third finds nothing left. The sign-up before them does not use up any of that allowance.
TEST(ServerProcess, ARateLimitedAnswerSaysWhenToRetry) {
    TempFolder folder;
    ServerProcess server(VELK_SERVER_BINARY, "sqlite:" + (folder / "service.db"), folder / "server.log",
                         {"--token-rate-limit", "1"});
    ASSERT_TRUE(server.running()) << ReadWholeFile(folder / "server.log");
    const std::string token = SignUp(server.url(), "Ann");
    httplib::Client client(server.url());
    const httplib::Headers auth = {{"Authorization", "Bearer " + token}};
    for (int i = 0; i < 2; ++i) {
        httplib::Result ok = client.Get("/v1/me", auth);
        ASSERT_TRUE(ok);
        EXPECT_EQ(ok->status, 200);
        EXPECT_FALSE(ok->has_header("Retry-After"));
    }
    httplib::Result r = client.Get("/v1/me", auth);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 429) << "a burst of two, then the third is refused";
    // One second at this rate earns one more request, so that is the wait the client is told.
    EXPECT_EQ(r->get_header_value("Retry-After"), "1");
    EXPECT_EQ(server.Stop(), 0);
}

TEST(ServerProcess, VerifiesReplaysWithTheGivenVerifierAndShowsOnlyVerifiedScoresWhenAsked) {
    TempFolder folder;
    // The CPU ceiling of 20 has to stay above the budget of 2 or the command line would be
    // refused. --require-verified is what keeps unverified scores off the board further down.
    ServerProcess server(VELK_SERVER_BINARY, "sqlite:" + (folder / "service.db"), folder / "server.log",
                         {"--verifier", VELK_VERIFIER_STANDIN, "--verifiers", "1", "--verifier-cpu", "2",
                          "--verifier-cpu-per-frame-ms", "0.5", "--verifier-cpu-ceiling", "20",
                          "--verifier-memory", "256", "--verifier-timeout", "5", "--require-verified"});
    ASSERT_TRUE(server.running()) << ReadWholeFile(folder / "server.log");
    const std::string ann = SignUp(server.url(), "Ann"), bob = SignUp(server.url(), "Bob");
    // Each game's score goes with its replay and the ticket it was played from.
    auto withReplay = [&](const std::string& token, int64_t score, const std::string& replay) {
        // Each score gets a ticket of its own, requested with the token of the player who will
        // submit it.
        Reply ticket = Send(server.url(), "POST", "/v1/games", json{{"board", "main"}}.dump(), token);
        EXPECT_EQ(ticket.status, 201) << ticket.body.dump();
        // If no ticket was issued, an empty string goes in: reading the missing field as a string
        // would throw, while the expectation above has already recorded the failure.
        return json{{"score", score},
                    {"replay", wire::Base64Encode(std::vector<uint8_t>(replay.begin(), replay.end()))},
                    {"ticket", ticket.status == 201 ? ticket.body["ticket"].get<std::string>() : ""}}
            .dump();
    };
    Reply verified =
        Send(server.url(), "POST", "/v1/leaderboards/main/scores", withReplay(ann, 300, "play 300 12"), ann);
    EXPECT_EQ(verified.status, 200) << verified.body.dump();
    EXPECT_EQ(verified.body["verified"], true);
    // A score without a replay is still accepted with 200; it is merely unverified, which the
    // board's total shows below.
    EXPECT_EQ(Send(server.url(), "POST", "/v1/leaderboards/main/scores", json{{"score", 900}}.dump(), bob).status, 200);
    // The claim is 900 but the replay plays to 800, so the server refuses the score as a mismatch.
    EXPECT_EQ(
        Send(server.url(), "POST", "/v1/leaderboards/main/scores", withReplay(bob, 900, "play 800 12"), bob).status,
        422);
    // Bob asks for the board himself, so his unverified score is hidden even from its owner.
    Reply board = Send(server.url(), "GET", "/v1/leaderboards/main?top=10", "", bob);
    EXPECT_EQ(board.body["total"], 1) << "Bob's score alone is not shown: " << board.body.dump();
    EXPECT_EQ(board.body["rows"][0]["name"], "Ann");
    // The larger body is the score route's alone.
    const std::string padded = withReplay(ann, 300, "play 300 12" + std::string(200 * 1024, ' '));
    // Base64 turns the 200 KiB of padding into about 267 KiB, which the score route still takes.
    // The next line's 600 KiB is too much even there, and 100 KiB is too much for a save.
    EXPECT_EQ(Send(server.url(), "POST", "/v1/leaderboards/main/scores", padded, ann).status, 200);
    EXPECT_EQ(Send(server.url(), "POST", "/v1/leaderboards/main/scores", std::string(600 * 1024, ' '), ann).status, 413);
    EXPECT_EQ(Send(server.url(), "PUT", "/v1/saved-games/Velk_UserData", std::string(100 * 1024, ' '), ann).status, 413);
    EXPECT_EQ(server.Stop(), 0);
    const std::string log = ReadWholeFile(folder / "server.log");
    EXPECT_NE(log.find("verifiers=1"), std::string::npos) << log;

    // An unusable verifier ends with 2, the same code as a malformed command line. Port 0 lets the
    // system pick a free port, so the run cannot fail on a port already taken.
    EXPECT_EQ(RunToEnd({VELK_SERVER_BINARY, "--listen", "127.0.0.1:0", "--db", "sqlite:" + (folder / "other.db"),
                        "--verifier", folder / "no-such-verifier"},
                       folder / "bad.log"),
              2)
        << "a verifier that cannot be run stops it before it listens";
}

TEST(ServerProcess, ServesHttpsWithTheGivenCertificate) {
    TempFolder folder;
    const std::string cert = folder / "cert.pem", key = folder / "key.pem";
    // Makes a throwaway self-signed certificate. -nodes leaves the key unencrypted, so the server
    // can load it without asking for a passphrase.
    ASSERT_EQ(RunToEnd({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                        "/CN=127.0.0.1", "-keyout", key, "-out", cert},
                       folder / "openssl.log"),
              0)
        << ReadWholeFile(folder / "openssl.log");
    ServerProcess server(VELK_SERVER_BINARY, "sqlite:" + (folder / "service.db"), folder / "server.log",
                         {"--tls-cert", cert, "--tls-key", key});
    ASSERT_TRUE(server.running()) << ReadWholeFile(folder / "server.log");
    httplib::SSLClient tls("127.0.0.1", server.port());
    // A self-signed certificate is its own authority, so naming it as the CA lets the client keep
    // verification on. Its common name is the address the client connects to.
    tls.set_ca_cert_path(cert.c_str());
    tls.enable_server_certificate_verification(true);
    auto r = tls.Post("/v1/players", "{\"name\":\"Ann\"}", "application/json");
    ASSERT_TRUE(r) << "no TLS answer";
    EXPECT_EQ(r->status, 201);
    // Plain HTTP to the TLS port gets nothing it could use.
    EXPECT_NE(Send(server.url(), "GET", "/healthz").status, 200);
    // The arguments are well formed here and only the file is absent, hence exit code 1 and not 2.
    EXPECT_EQ(RunToEnd({VELK_SERVER_BINARY, "--listen", "127.0.0.1:0", "--tls-cert", folder / "none.pem", "--tls-key", key},
                       folder / "bad.log"),
              1)
        << "a missing certificate stops it";
}

TEST(ServerProcess, JsonLogsAreOneObjectALine) {
    TempFolder folder;
    ServerProcess server(VELK_SERVER_BINARY, "sqlite:" + (folder / "service.db"), folder / "server.log",
                         {"--log-format", "json"});
    ASSERT_TRUE(server.running());
    // The quotes in the name would break any JSON line that included it unescaped.
    const std::string token = SignUp(server.url(), "Ann \"quoted\"");
    // The payload is a string that can be searched for in the log afterwards.
    Send(server.url(), "PUT", "/v1/saved-games/Velk_UserData", json{{"revision", 0}, {"playedTimeMs", 0}, {"data", "c2VjcmV0"}}.dump(), token);
    EXPECT_EQ(server.Stop(), 0);
    std::istringstream lines(ReadWholeFile(folder / "server.log"));
    int count = 0;
    for (std::string line; std::getline(lines, line);) {
        // A line that is not JSON parses to a discarded value instead of throwing, so the
        // assertion can print the line.
        json j = json::parse(line, nullptr, false);
        ASSERT_TRUE(j.is_object()) << line;
        EXPECT_TRUE(j.contains("time") && j.contains("level") && j.contains("message")) << line;
        EXPECT_EQ(line.find(token), std::string::npos);
        EXPECT_EQ(line.find("c2VjcmV0"), std::string::npos) << "a payload reached the log";
        ++count;
    }
    EXPECT_GE(count, 5);  // started, two requests and a player, stopping, stopped
}

// Exit codes tell the cases apart: 2 for a command line that makes no sense, such as a certificate
// without its key, 1 for a valid one whose database cannot be opened, and 0 for help.
TEST(ServerProcess, BadCommandLinesAndDatabasesStopItBeforeItListens) {
    TempFolder folder;
    EXPECT_EQ(RunToEnd({VELK_SERVER_BINARY, "--listen", "nowhere"}, folder / "a.log"), 2);
    EXPECT_EQ(RunToEnd({VELK_SERVER_BINARY, "--db"}, folder / "a.log"), 2);
    EXPECT_EQ(RunToEnd({VELK_SERVER_BINARY, "--tls-cert", "x.pem"}, folder / "a.log"), 2);
    EXPECT_EQ(RunToEnd({VELK_SERVER_BINARY, "--listen", "127.0.0.1:0", "--db", "sqlite:" + (folder / "no/such/dir.db")},
                       folder / "a.log"),
              1);
    EXPECT_EQ(RunToEnd({VELK_SERVER_BINARY, "--help"}, folder / "a.log"), 0);
}

// Players submit rising scores as fast as they can; SIGTERM comes in the middle. Every score the
// server answered 200 must be on the board when it starts again.
TEST(ServerProcess, SigtermDuringABurstLosesNoAnsweredScore) {
    TempFolder folder;
    const std::string db = "sqlite:" + (folder / "service.db");
    constexpr int kPlayers = 8;
    std::vector<std::string> tokens;
    // Each player's last answered score, read here while the players still play.
    std::vector<std::atomic<int64_t>> answered(kPlayers);
    // -1 stands for "no answer yet". Scores start at 1, so any value above 0 means that a score
    // was accepted.
    for (auto& a : answered) a = -1;
    {
        // The inner scope ends this server and its players before a second server opens the same
        // database.
        ServerProcess server(VELK_SERVER_BINARY, db, folder / "server.log", {"--quiet"});
        ASSERT_TRUE(server.running());
        // All tokens are in place before the first thread starts, so the threads can read the
        // vector without a lock.
        for (int i = 0; i < kPlayers; ++i) tokens.push_back(SignUp(server.url(), "P" + std::to_string(i)));
        std::atomic<int> total{0}, playing{kPlayers};
        std::vector<std::thread> players;
        for (int i = 0; i < kPlayers; ++i) {
            players.emplace_back([&, i] {
                // The destructor lowers the count however the player's loop ends, so the wait
                // below notices when nobody is playing any more.
                struct Done {
                    std::atomic<int>& playing;
                    ~Done() { --playing; }
                } done{playing};
                httplib::Client client(server.url());
                client.set_read_timeout(5);
                httplib::Headers auth = {{"Authorization", "Bearer " + tokens[i]}};
                for (int64_t score = 1; score < 1000000; ++score) {
                    auto r = client.Post("/v1/leaderboards/main/scores", auth, json{{"score", score}}.dump(),
                                         "application/json");
                    if (!r) break;  // the server has gone
                    // The score is noted only after its answer has arrived. The server may have
                    // stored a later one whose answer was lost, so the note can lag behind the
                    // board but not run ahead of it.
                    if (r->status == 200) {
                        answered[i] = score;
                        ++total;
                    }
                }
            });
        }
        // A server that takes no scores at all fails the test rather than hanging it. Every player has
        // had an answer before the stop: on a busy machine one thread may start late.
        auto everyone = [&] {
            // The wait below needs this and 200 answers in total, and gives up once no player is
            // left.
            return std::all_of(answered.begin(), answered.end(), [](const auto& a) { return a > 0; });
        };
        while ((total < 200 || !everyone()) && playing > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_GE(total, 200) << ReadWholeFile(folder / "server.log").substr(0, 2000);
        ASSERT_TRUE(everyone()) << "a player had no answer before the server stopped";
        // The stop comes before the joins because it is what ends the players: each one posts
        // until its request fails.
        EXPECT_EQ(server.Stop(), 0) << "SIGTERM ends the server cleanly";
        for (std::thread& t : players) t.join();
    }
    ServerProcess again(VELK_SERVER_BINARY, db, folder / "server.log", {"--quiet"});
    ASSERT_TRUE(again.running());
    for (int i = 0; i < kPlayers; ++i) {
        ASSERT_GT(answered[i], 0);
        // A score of 0 cannot beat an earlier one, so posting it reads the stored best back
        // without changing it.
        Reply best = Send(again.url(), "POST", "/v1/leaderboards/main/scores", json{{"score", 0}}.dump(), tokens[i]);
        ASSERT_EQ(best.status, 200);
        // Greater is fine: a score may have been stored just before the stop without its answer
        // getting through. Less would mean that an answered score was lost.
        EXPECT_GE(best.body["best"].get<int64_t>(), answered[i]) << "player " << i;
    }
}

// The shared body of the SQLite and PostgreSQL tests. It returns void because the ASSERT macros
// leave with a plain return.
void TwoProcessesAgree(const std::string& db, TempFolder& folder) {
    ServerProcess a(VELK_SERVER_BINARY, db, folder / "a.log", {"--quiet"});
    ServerProcess b(VELK_SERVER_BINARY, db, folder / "b.log", {"--quiet"});
    ASSERT_TRUE(a.running() && b.running());
    const std::string ann = SignUp(a.url(), "Ann");
    const std::string bob = SignUp(b.url(), "Bob");
    // Both posts report rank 1, each at its own moment: Ann is alone at first, then Bob's 20
    // passes her 10.
    EXPECT_EQ(Send(a.url(), "POST", "/v1/leaderboards/main/scores", json{{"score", 10}}.dump(), ann).body["rank"], 1);
    EXPECT_EQ(Send(b.url(), "POST", "/v1/leaderboards/main/scores", json{{"score", 20}}.dump(), bob).body["rank"], 1);
    // Each token works on either process; the board reads the same from both.
    EXPECT_EQ(Send(b.url(), "GET", "/v1/me", "", ann).body["name"], "Ann");
    // Both reads use Ann's token, because rows carry a `me` mark that depends on who asks; only
    // then can the bodies be compared whole.
    Reply fromA = Send(a.url(), "GET", "/v1/leaderboards/main?top=10", "", ann);
    Reply fromB = Send(b.url(), "GET", "/v1/leaderboards/main?top=10", "", ann);
    ASSERT_EQ(fromA.status, 200);
    EXPECT_EQ(fromA.body, fromB.body);
    EXPECT_EQ(fromA.body["total"], 2);
    EXPECT_EQ(fromA.body["rows"][0]["name"], "Bob");
    EXPECT_EQ(fromA.body["rows"][1]["me"], true);
    // A stale write through one process is seen as stale by the other.
    const std::string put = json{{"revision", 0}, {"playedTimeMs", 0}, {"data", ""}}.dump();
    // The first write creates the save and moves its revision on, so the same body sent through
    // the other process still names revision 0 and gets a 409.
    EXPECT_EQ(Send(a.url(), "PUT", "/v1/saved-games/Velk_UserData", put, ann).status, 200);
    EXPECT_EQ(Send(b.url(), "PUT", "/v1/saved-games/Velk_UserData", put, ann).status, 409);
    // Concurrent first scores from both: the player count stays exact.
    std::vector<std::thread> burst;
    // Odd numbers go to one process and even ones to the other, ten each, all at the same time.
    for (int i = 0; i < 20; ++i) {
        burst.emplace_back([&, i] {
            const std::string& url = i % 2 ? a.url() : b.url();
            // A new player for every thread, so each score is a first one and has to raise the
            // player count.
            const std::string t = SignUp(url, "Q" + std::to_string(i));
            Send(url, "POST", "/v1/leaderboards/main/scores", json{{"score", i}}.dump(), t);
        });
    }
    for (auto& t : burst) t.join();
    // Ann and Bob plus the 20 new players make 22; the player whose score is 0 counts too.
    EXPECT_EQ(Send(b.url(), "GET", "/v1/leaderboards/main", "", ann).body["total"], 22);
}

TEST(ServerProcess, TwoProcessesOnOneSqliteFileAgree) {
    TempFolder folder;
    // The two processes share nothing but this file, so their agreement has to come through the
    // database.
    TwoProcessesAgree("sqlite:" + (folder / "service.db"), folder);
}

TEST(ServerProcess, TwoProcessesOnOnePostgresDatabaseAgree) {
    TempFolder folder;
    PostgresCluster cluster;
    ASSERT_TRUE(cluster.started()) << cluster.error();
    // Both servers live inside this call, so they have stopped before the cluster is destroyed at
    // the end of the test.
    TwoProcessesAgree(cluster.NewDatabase("velk"), folder);
}

}  // namespace
}  // namespace velk::test
