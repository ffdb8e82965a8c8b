// The HTTP game service against a real velk-server on loopback: the account file, scores queued
// while the server is away, saves across two devices of one player with a stale write settled by
// the strategy, another player's save, a token the server no longer knows, and a server that is
// missing, silent or talking nonsense; scores sent with their game's replay to a server that
// verifies them, one that verifies none, and one that is busy.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/automation/ReplayFile.h"
#include "platform/io/AtomicFile.h"
#include "platform/io/Compression.h"
#include "platform/services/gameservice/HttpGameService.h"
#include "platform/services/gameservice/HttpServiceClient.h"
#include "platform/services/gameservice/HttpWire.h"
#include "platform/services/LocalHttpServer.h"
#include "support/LogCapture.h"
#include "support/ServiceHarness.h"

namespace velk {
namespace {

using nlohmann::json;
using test::ServerProcess;
using test::TempFolder;

// One device: a service on its own data folder, with a frame counter of its own.
struct Device {
    Device(const std::string& url, const std::string& folder, const std::string& name, std::string linkCode = "",
           long timeoutMs = 5000) {
        HttpGameServiceConfig c;
        c.url = url;
        c.dataFolder = folder;
        c.playerName = name;
        c.linkCode = std::move(linkCode);
        c.timeoutMs = timeoutMs;
        c.waitForResults = true;
        c.frameNow = [this] { return frame; };
        c.clockNow = [this] { return clock; };
        service = std::make_unique<HttpGameService>(c);
        service->Initialize({true});
    }
    // Two frames: the call's answer arrives in the next one.
    void Settle() {
        for (int i = 0; i < 2; ++i) {
            ++frame;
            service->Tick();
        }
    }
    bool SignIn() {
        bool result = false;
        service->Authenticate([&](bool ok) { result = ok; });
        Settle();
        return result;
    }
    bool Report(int64_t score) {
        bool sent = false;
        service->ReportScore(score, "main", [&](bool ok) { sent = ok; });
        Settle();
        return sent;
    }
    std::pair<SavedGameRequestStatus, SavedGameMetadata> Open(
        ConflictResolutionStrategy strategy = ConflictResolutionStrategy::UseLongestPlaytime) {
        std::pair<SavedGameRequestStatus, SavedGameMetadata> out{SavedGameRequestStatus::InternalError, {}};
        service->OpenWithAutomaticConflictResolution("Velk_UserData", DataSource::ReadCacheOrNetwork, strategy,
                                                     [&](SavedGameRequestStatus s, const SavedGameMetadata& m) {
                                                         out = {s, m};
                                                     });
        Settle();
        return out;
    }
    std::pair<SavedGameRequestStatus, SavedGameMetadata> Commit(const SavedGameMetadata& game, const std::string& text,
                                                                SavedGameMetadataUpdate update = {}) {
        std::pair<SavedGameRequestStatus, SavedGameMetadata> out{SavedGameRequestStatus::InternalError, {}};
        service->CommitUpdate(game, update, std::vector<uint8_t>(text.begin(), text.end()),
                              [&](SavedGameRequestStatus s, const SavedGameMetadata& m) { out = {s, m}; });
        Settle();
        return out;
    }
    std::pair<SavedGameRequestStatus, std::string> Read(const SavedGameMetadata& game) {
        std::pair<SavedGameRequestStatus, std::string> out{SavedGameRequestStatus::InternalError, ""};
        service->ReadBinaryData(game, [&](SavedGameRequestStatus s, const std::vector<uint8_t>& d) {
            out = {s, std::string(d.begin(), d.end())};
        });
        Settle();
        return out;
    }
    std::string LinkCode() {
        std::string code;
        service->RequestLinkCode([&](bool ok, const std::string& c) { code = ok ? c : ""; });
        Settle();
        return code;
    }

    bool ReportWithProof(int64_t score, GameProof proof) {
        bool sent = false;
        service->ReportScore(score, "main", [&](bool ok) { sent = ok; }, std::move(proof));
        Settle();
        return sent;
    }
    // A ticket for a game of a fresh record (stage 0, the first ball owned), as the game asks.
    std::optional<GameTicket> Ticket() {
        service->WantTicket("main", 0, 1);
        for (int i = 0; i < 10; ++i) {
            Settle();
            if (auto t = service->TakeTicket("main", 0, 1)) return t;
        }
        return std::nullopt;
    }

    long frame = 0;
    double clock = 0;
    std::unique_ptr<HttpGameService> service;
};

json PendingScores(const std::string& folder) {
    auto text = ReadFileText(folder + "/" + HttpGameService::kPendingScoresFile);
    return text ? json::parse(*text, nullptr, false) : json();
}

std::string TokenOf(const std::string& url, const std::string& folder) {
    auto text = ReadFileText(folder + "/" + HttpGameService::kAccountFile);
    return text ? json::parse(*text)["servers"][url]["token"].get<std::string>() : "";
}

// One game played to its end by the autoplay bot from a ticket: the replay it kept and the score
// that replay plays through to from that ticket, as the verifier itself reads it.
struct PlayedGame {
    GameProof proof;
    int64_t score = -1;
};

PlayedGame PlayOneGame(const TempFolder& folder, const GameTicket& ticket) {
    PlayedGame g;
    const std::string dir = folder / "played";
    const std::vector<std::string> start = {"--ticket-seed", std::to_string(ticket.seed), "--ticket-stage",
                                            std::to_string(ticket.stage), "--ticket-balls", std::to_string(ticket.balls)};
    // The server draws the seed, so the game's length is not known: the run ends with the game.
    std::vector<std::string> play = {VELK_BINARY, "--headless",      "--autoplay", "--seed", "7", "--frames",
                                     "30000",     "--autoplay-games", "1",          "--data-dir", dir, "--ticket",
                                     ticket.id};
    play.insert(play.end(), start.begin(), start.end());
    if (test::RunToEnd(play, folder / "played.log") != 0) return g;
    const std::string file = dir + "/replays/000001.velkreplay";
    if (auto bytes = ReadFileBytes(file)) g.proof.replay = *bytes;
    g.proof.ticket = ticket;
    const std::string verdict = folder / "verdict.log";
    std::vector<std::string> verify = {VELK_BINARY, "--headless", "--verify-replay", file, "--data-dir", folder / "verify"};
    verify.insert(verify.end(), start.begin(), start.end());
    test::RunToEnd(verify, verdict);
    const std::string text = test::ReadWholeFile(verdict);
    const std::string said = "\"verified\":true,\"score\":";
    const size_t at = text.find(said);
    if (at != std::string::npos) g.score = std::atoll(text.c_str() + at + said.size());
    return g;
}

// The board as the server has it, read with a token of the given data folder.
json Board(const std::string& url, const std::string& folder, const std::string& query = "?top=100") {
    // The token is looked up by url in the folder's account file, and the request then goes out
    // through a separate client, past the Device's own service. Without an account file the result
    // is a null json.
    auto text = ReadFileText(folder + "/" + HttpGameService::kAccountFile);
    if (!text) return {};
    const std::string token = json::parse(*text)["servers"][url]["token"];
    HttpServiceClient client(url);
    // With exceptions turned off, a body that is not JSON comes back as a discarded value instead
    // of throwing here.
    return json::parse(client.Send("GET", "/v1/leaderboards/main" + query, "", token).body, nullptr, false);
}

// A stop signal reaches each thread of a process on its own: a busy machine can leave one
// answering for a moment after kill() returns.
bool AllThreadsStopped(pid_t pid) {
    for (int tries = 0; tries < 500; ++tries) {
        bool all = true, any = false;
        std::error_code ec;
        for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
            const std::string stat = ReadFileText(task.path().string() + "/stat").value_or("");
            const size_t close = stat.rfind(')');
            any = true;
            if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'T') all = false;
        }
        if (any && all) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

struct ServerFixture : ::testing::Test {
    void SetUp() override {
        server = std::make_unique<ServerProcess>(VELK_SERVER_BINARY, "sqlite:" + (folder / "service.db"),
                                                 folder / "server.log", ServerArguments());
        ASSERT_TRUE(server->running()) << test::ReadWholeFile(folder / "server.log");
        url = server->url();
    }
    virtual std::vector<std::string> ServerArguments() const { return {"--quiet"}; }
    // The same server back on the same port, after a Stop.
    bool Restart() {
        std::vector<std::string> args = ServerArguments();
        args.insert(args.end(), {"--listen", "127.0.0.1:" + std::to_string(server->port())});
        server = std::make_unique<ServerProcess>(VELK_SERVER_BINARY, "sqlite:" + (folder / "service.db"),
                                                 folder / "server.log", args);
        return server->running() && server->url() == url;
    }
    std::string DataFolder(const std::string& name) {
        const std::string path = folder / name;
        std::filesystem::create_directories(path);
        return path;
    }
    TempFolder folder;
    std::unique_ptr<ServerProcess> server;
    std::string url;
};

TEST_F(ServerFixture, SignInMakesTheAccountOnceAndKeepsItsTokenPrivate) {
    const std::string phone = DataFolder("phone");
    test::LogCapture log;
    int64_t id = 0;
    std::string token;
    {
        // The block ends the first launch, so the second one below has only the files in the
        // folder to go by.
        Device d(url, phone, "Ana");
        ASSERT_TRUE(d.SignIn());
        EXPECT_TRUE(d.service->IsSignedIn());
        id = d.service->playerId();
        EXPECT_GT(id, 0);
        const std::string path = phone + "/" + HttpGameService::kAccountFile;
        struct stat st{};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "only the player may read the token";
        token = json::parse(*ReadFileText(path))["servers"][url]["token"];
        EXPECT_EQ(token.size(), 64u);
        EXPECT_TRUE(d.Report(120));
    }
    Device again(url, phone, "Ana");
    ASSERT_TRUE(again.SignIn());
    EXPECT_EQ(again.service->playerId(), id) << "the kept account, not a new one";
    EXPECT_EQ(Board(url, phone)["total"], 1);
    // The capture began before the first launch, so this goes through the lines of both sign-ins
    // and of the report.
    for (const auto& line : log.lines) EXPECT_EQ(line.text.find(token), std::string::npos) << line.text;
}

TEST_F(ServerFixture, TwoPlayersSeeEachOtherRankedOnOneBoard) {
    const std::string ana = DataFolder("ana"), ben = DataFolder("ben");
    Device a(url, ana, "Ana"), b(url, ben, "Ben");
    ASSERT_TRUE(a.SignIn() && b.SignIn());
    EXPECT_TRUE(a.Report(500));
    EXPECT_TRUE(b.Report(700));
    EXPECT_TRUE(a.Report(100)) << "a lower score is taken and changes nothing";
    const json board = Board(url, ben);
    ASSERT_EQ(board["rows"].size(), 2u);
    EXPECT_EQ(board["rows"][0], (json{{"rank", 1}, {"name", "Ben"}, {"score", 700}, {"me", true}, {"verified", false},
                                      {"stage", 0}, {"balls", 0}}));
    EXPECT_EQ(board["rows"][1], (json{{"rank", 2}, {"name", "Ana"}, {"score", 500}, {"me", false}, {"verified", false},
                                      {"stage", 0}, {"balls", 0}}));
}

TEST_F(ServerFixture, AScoreSetWhileTheServerIsAwayReachesTheBoardLater) {
    const std::string phone = DataFolder("phone");
    // Noted before the server stops, because its replacement must listen on the same port: the
    // url, port included, is the key of both the account and the queued score.
    const int port = server->port();
    {
        Device d(url, phone, "Ana");
        ASSERT_TRUE(d.SignIn());
        ASSERT_EQ(server->Stop(), 0);
        EXPECT_FALSE(d.Report(900)) << "no server: not sent";
        // The queue holds one number per board, so 300 after 900 leaves 900 in the file.
        EXPECT_FALSE(d.Report(300));
    }
    const json queued = json::parse(*ReadFileText(phone + "/" + HttpGameService::kPendingScoresFile));
    EXPECT_EQ(queued["servers"][url]["main"], 900) << "the best waits on disk";
    // The same server comes back; the next launch sends what waited.
    server = std::make_unique<ServerProcess>(VELK_SERVER_BINARY, "sqlite:" + (folder / "service.db"),
                                             folder / "server.log",
                                             std::vector<std::string>{"--quiet", "--listen", "127.0.0.1:" + std::to_string(port)});
    ASSERT_TRUE(server->running()) << "port " << port << " was taken meanwhile";
    Device later(url, phone, "Ana");
    // This launch reports no score itself. Signing in is enough to send the waiting 900, within
    // the two frames of Settle.
    ASSERT_TRUE(later.SignIn());
    EXPECT_EQ(Board(url, phone)["rows"][0]["score"], 900);
    const json after = json::parse(*ReadFileText(phone + "/" + HttpGameService::kPendingScoresFile));
    EXPECT_FALSE(after["servers"].contains(url)) << "nothing waits any more";
}

TEST_F(ServerFixture, ALinkCodeSignsASecondDeviceInAsTheSamePlayerAndItsSavesMeet) {
    Device phone(url, DataFolder("phone"), "Ana");
    ASSERT_TRUE(phone.SignIn());
    auto [st, game] = phone.Open();
    ASSERT_EQ(st, SavedGameRequestStatus::Success);
    // A save that does not exist yet still opens with Success, at revision 0, and the first commit
    // makes it revision 1.
    EXPECT_EQ(game.revision, 0);
    auto [cst, committed] = phone.Commit(game, "from the phone");
    ASSERT_EQ(cst, SavedGameRequestStatus::Success);
    EXPECT_EQ(committed.revision, 1);

    const std::string code = phone.LinkCode();
    ASSERT_EQ(code.size(), 8u);
    // The tablet has an empty folder and another name, so only the code can make it the same
    // player.
    Device tablet(url, DataFolder("tablet"), "Someone else", code);
    ASSERT_TRUE(tablet.SignIn());
    EXPECT_EQ(tablet.service->playerId(), phone.service->playerId());
    auto [tst, tgame] = tablet.Open();
    ASSERT_EQ(tst, SavedGameRequestStatus::Success);
    EXPECT_EQ(tgame.revision, 1);
    EXPECT_EQ(tablet.Read(tgame).second, "from the phone");

    // Both hold revision 1; the phone writes first, so the tablet's handle is stale. Equal played
    // times: the later commit, the tablet's, wins.
    auto [p2, phoneGame] = phone.Commit(committed, "phone again");
    EXPECT_EQ(phoneGame.revision, 2);
    auto [t2, tabletGame] = tablet.Commit(tgame, "tablet wins");
    ASSERT_EQ(t2, SavedGameRequestStatus::Success);
    EXPECT_EQ(tabletGame.revision, 3);
    // The phone opens the save again because its own handle stops at revision 2, while the
    // tablet's commit made 3.
    EXPECT_EQ(phone.Read(phone.Open().second).second, "tablet wins");

    // A longer played time in the cloud beats a stale commit with a shorter one.
    auto [p3, longer] = phone.Commit(phone.Open().second, "played longer", {std::nullopt, 60000});
    EXPECT_EQ(longer.revision, 4);
    // The tablet's handle is at 3 and the server at 4, so the strategy decides: 10 ms against
    // 60000 ms keeps the cloud's save. The call still reports Success, with revision 4 and no new
    // one.
    auto [t3, kept] = tablet.Commit(tabletGame, "played less", {std::nullopt, 10});
    ASSERT_EQ(t3, SavedGameRequestStatus::Success);
    EXPECT_EQ(kept.revision, 4);
    EXPECT_EQ(kept.playedTimeMs, 60000);
    EXPECT_EQ(tablet.Read(kept).second, "played longer");
    // Unless the handle asks for the most recent save.
    auto [ost, recentHandle] = tablet.Open(ConflictResolutionStrategy::UseMostRecentlySaved);
    // Open gave revision 4, which would match the server. Setting it back to 1 makes the commit a
    // conflict, so that the strategy has something to decide.
    recentHandle.revision = 1;  // stale on purpose
    auto [t4, recent] = tablet.Commit(recentHandle, "most recent");
    EXPECT_EQ(recent.revision, 5);
    EXPECT_EQ(phone.Read(phone.Open().second).second, "most recent");

    // The server kept what was replaced.
    auto text = ReadFileText(folder / "phone/" + std::string(HttpGameService::kAccountFile));
    HttpServiceClient client(url);
    json history = json::parse(client.Send("GET", "/v1/saved-games/Velk_UserData/history", "",
                                           json::parse(*text)["servers"][url]["token"])
                                   .body);
    // Five commits were stored, "played less" not among them. Revision 5 is the current save, so
    // the history holds the four before it, with revision 4 in front.
    ASSERT_EQ(history["history"].size(), 4u);
    EXPECT_EQ(history["history"][0]["revision"], 4);

    // A code is spent once: a third device with the same code signs in as a player of its own.
    Device third(url, DataFolder("third"), "Cat", code);
    ASSERT_TRUE(third.SignIn());
    EXPECT_NE(third.service->playerId(), phone.service->playerId());
    auto [ost3, other] = third.Open();
    EXPECT_EQ(other.revision, 0) << "another player reading the same name finds only its own (none)";
    // Reading a handle at revision 0 is no error: it succeeds with no bytes.
    auto [rst, bytes] = third.Read(other);
    EXPECT_EQ(rst, SavedGameRequestStatus::Success);
    EXPECT_EQ(bytes, "");
}

TEST_F(ServerFixture, ATokenTheServerNoLongerKnowsMakesANewAccountAndSaysWhy) {
    const std::string phone = DataFolder("phone");
    // The file is well formed and its token has the usual 64 characters, so it is the server's
    // refusal that is put to the test and not a damaged file.
    ASSERT_TRUE(WriteFileAtomic(phone + "/" + HttpGameService::kAccountFile,
                                json{{"servers", {{url, {{"playerId", 77}, {"token", std::string(64, 'a')}}}}}}.dump(),
                                0600));
    test::LogCapture log;
    Device d(url, phone, "Ana");
    ASSERT_TRUE(d.SignIn());
    EXPECT_NE(d.service->playerId(), 77);
    EXPECT_TRUE(log.Has("no longer knows this device's account"));
    EXPECT_NE(json::parse(*ReadFileText(phone + "/" + HttpGameService::kAccountFile))["servers"][url]["token"],
              std::string(64, 'a'));
    // A wrong link code falls back to the kept account.
    Device linked(url, phone, "Ana", "AAAA-AAAA");
    ASSERT_TRUE(linked.SignIn());
    EXPECT_EQ(linked.service->playerId(), d.service->playerId());
    EXPECT_TRUE(log.Has("the link code was not accepted"));
}

TEST_F(ServerFixture, AServerThatStopsAnsweringTimesOutAndTheQueueKeepsTheScore) {
    const std::string phone = DataFolder("phone");
    // Short enough to keep the test quick, long enough for a loaded machine to answer in time.
    Device d(url, phone, "Ana", "", 1500);
    ASSERT_TRUE(d.SignIn());
    kill(server->pid(), SIGSTOP);
    ASSERT_TRUE(AllThreadsStopped(server->pid())) << "the server did not stop";
    auto [st, game] = d.Open();
    EXPECT_EQ(st, SavedGameRequestStatus::TimeoutError);
    EXPECT_FALSE(d.Report(40));
    kill(server->pid(), SIGCONT);
    // The stopped server first works off what queued up meanwhile; on a loaded machine that can take
    // longer than the device's short limit, which is not what this test is about.
    HttpServiceClient patient(url, 30000);
    for (int i = 0; i < 30 && patient.Send("GET", "/healthz", "", "").status != 200; ++i) {
    }
    EXPECT_TRUE(d.Report(10)) << "the queued 40 goes first, then this";
    EXPECT_EQ(Board(url, phone)["rows"][0]["score"], 40);
}

TEST(HttpGameService, NoServerOrANonsenseOneFailsSignInWithoutHanging) {
    // All three devices below share this folder, so the one check at the end covers each of them.
    TempFolder folder;
    test::LogCapture log;
    {
        // A port nothing listens on.
        Device d("http://127.0.0.1:1", folder.path(), "Ana");
        EXPECT_FALSE(d.SignIn());
        EXPECT_FALSE(d.service->IsSignedIn());
        EXPECT_FALSE(d.Report(5));
        auto [st, meta] = d.Open();
        // Without a sign-in, Open reports AuthenticationError, although the cause here is that
        // nothing listens on the port.
        EXPECT_EQ(st, SavedGameRequestStatus::AuthenticationError);
        EXPECT_TRUE(log.Has("sign-in to http://127.0.0.1:1 failed"));
    }
    test::LocalHttpServer silent;
    test::LocalHttpServer::Response never;
    // The server is there but leaves the request open, so only the 300 ms given to the device
    // below ends the wait.
    never.neverAnswer = true;
    silent.Route("/v1/players", never);
    {
        Device d("http://127.0.0.1:" + std::to_string(silent.port()), folder.path(), "Ana", "", 300);
        EXPECT_FALSE(d.SignIn());
        EXPECT_TRUE(log.Has("no answer within 300 ms"));
    }
    test::LocalHttpServer nonsense;
    test::LocalHttpServer::Response html;
    // 201 is a success status, so the sign-in has to fail on the body, which is not JSON and holds
    // no token.
    html.status = 201;
    html.body = "<html>not the service</html>";
    nonsense.Route("/v1/players", html);
    {
        Device d("http://127.0.0.1:" + std::to_string(nonsense.port()), folder.path(), "Ana");
        EXPECT_FALSE(d.SignIn());
        EXPECT_TRUE(log.Has("holds no token"));
    }
    EXPECT_FALSE(FileExists(folder / HttpGameService::kAccountFile)) << "no account was kept from any of them";
}

// 100,000 nested arrays fit under the reply cap; walking or copying such a tree would take the
// service thread's stack.
TEST(HttpGameService, DeeplyNestedJsonFromTheServerOrTheDiskIsRefused) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    ASSERT_LT(deep.size(), HttpServiceClient::kMaxReplyBytes);
    TempFolder folder;
    test::LogCapture log;
    test::LocalHttpServer hostile;
    hostile.Route("/v1/players", test::LocalHttpServer::Response(201, deep));
    {
        Device d("http://127.0.0.1:" + std::to_string(hostile.port()), folder.path(), "Ana");
        EXPECT_FALSE(d.SignIn());
        EXPECT_TRUE(log.Has("holds no token"));
    }
    EXPECT_FALSE(FileExists(folder / HttpGameService::kAccountFile));
    // The same nesting in the account and score files: read as damaged, and replaced when saved.
    ASSERT_TRUE(WriteFileAtomic(folder / HttpGameService::kAccountFile, "{\"servers\": " + deep + "}"));
    ASSERT_TRUE(WriteFileAtomic(folder / HttpGameService::kPendingScoresFile, "{\"servers\": " + deep + "}"));
    {
        Device d("http://127.0.0.1:1", folder.path(), "Ana");
        EXPECT_FALSE(d.SignIn());
        EXPECT_FALSE(d.Report(7));
    }
    EXPECT_EQ(PendingScores(folder.path())["servers"]["http://127.0.0.1:1"]["main"], 7);
}

}  // namespace
}  // namespace velk

namespace velk {
namespace {

// A server that verifies replays with the real game, a player signed in on it, and one game that
// player played from a ticket of the server's.
struct VerifyingServer : ServerFixture {
    void SetUp() override {
        ServerFixture::SetUp();
        phone = DataFolder("phone");
        device = std::make_unique<Device>(url, phone, "Ana");
        ASSERT_TRUE(device->SignIn());
        std::optional<GameTicket> ticket = device->Ticket();
        if (!ticket) GTEST_SKIP() << "this velk-server issues no game tickets";
        game = PlayOneGame(played, *ticket);
        ASSERT_FALSE(game.proof.replay.empty()) << test::ReadWholeFile(played / "played.log");
        ASSERT_GT(game.score, 0) << test::ReadWholeFile(played / "verdict.log");
    }
    std::vector<std::string> ServerArguments() const override {
        std::vector<std::string> args = {"--quiet", "--verifier", VELK_BINARY, "--verifiers", "1"};
#if defined(__SANITIZE_ADDRESS__)
        args.insert(args.end(), {"--verifier-memory", "0"});  // the sanitizer reserves far more than any cap
#endif
        return args;
    }
    TempFolder played;
    std::string phone;
    std::unique_ptr<Device> device;
    PlayedGame game;
};

TEST_F(VerifyingServer, AScoreSentWithItsTicketAndReplayIsVerifiedAndTheReplayKept) {
    Device& d = *device;
    EXPECT_TRUE(d.ReportWithProof(game.score, game.proof));
    const json board = Board(url, phone);
    ASSERT_EQ(board["rows"].size(), 1u) << board.dump();
    EXPECT_EQ(board["rows"][0]["score"], game.score);
    EXPECT_EQ(board["rows"][0]["verified"], true);
    HttpServiceClient client(url);
    HttpReply kept = client.Send("GET", "/v1/leaderboards/main/replays/" + std::to_string(d.service->playerId()), "",
                                 TokenOf(url, phone));
    ASSERT_EQ(kept.status, 200);
    EXPECT_TRUE(kept.body == std::string(game.proof.replay.begin(), game.proof.replay.end()))
        << "the bytes as the game kept them";
}

// A ticket scores once: after the honest score, the same proof with a higher score is refused.
TEST_F(VerifyingServer, ATicketScoresOnceAndARaisedScoreIsRefused) {
    Device& d = *device;
    test::LogCapture log;
    EXPECT_FALSE(d.ReportWithProof(game.score + 1, game.proof)) << "its replay plays to another score";
    EXPECT_FALSE(d.ReportWithProof(game.score, game.proof)) << "the ticket has been spent";
    EXPECT_EQ(Board(url, phone)["total"], 0) << "nothing of it was kept";
    int refusals = 0;
    for (const auto& line : log.lines) refusals += line.text.find("was refused and is dropped") != std::string::npos;
    EXPECT_EQ(refusals, 2);
}

TEST_F(VerifyingServer, AQueuedBestKeepsItsReplayAndTicketAndIsVerifiedWhenTheServerIsBack) {
    {
        Device& d = *device;
        ASSERT_EQ(server->Stop(), 0);
        EXPECT_FALSE(d.ReportWithProof(game.score, game.proof));
        GameProof other = game.proof;
        other.replay = {'V', 'E', 'L', 'K'};
        EXPECT_FALSE(d.ReportWithProof(game.score - 1, other)) << "a lower score and its replay are not kept";
        EXPECT_FALSE(d.Report(game.score)) << "the same score alone leaves the replay it has";
        device.reset();
    }
    const json queued = PendingScores(phone)["servers"][url]["main"];
    EXPECT_EQ(queued["score"], game.score);
    EXPECT_EQ(queued["replay"], wire::Base64Encode(game.proof.replay));
    EXPECT_EQ(queued["ticket"]["ticket"], game.proof.ticket->id);
    ASSERT_TRUE(Restart());
    test::LogCapture log;
    Device later(url, phone, "Ana");
    ASSERT_TRUE(later.SignIn());
    const json board = Board(url, phone);
    ASSERT_EQ(board["rows"].size(), 1u);
    EXPECT_EQ(board["rows"][0]["score"], game.score);
    EXPECT_EQ(board["rows"][0]["verified"], true);
    EXPECT_TRUE(log.Has("verified by its replay"));
    EXPECT_FALSE(PendingScores(phone)["servers"].contains(url)) << "nothing waits any more";
}

// A replay of another version proves nothing either way: the server keeps the score unverified
// in the same answer, rather than losing it for every player whose game and server differ.
TEST_F(VerifyingServer, AReplayOfAnotherVersionCostsOnlyTheMark) {
    const std::string bytes(game.proof.replay.begin(), game.proof.replay.end());
    std::string text = Inflate(bytes.substr(9), kReplayMaxTextBytes).value_or("");
    const size_t at = text.find("0 setup version ");
    ASSERT_NE(at, std::string::npos);
    text.insert(at + 16, "0.0.1-");
    const std::string other = EncodeReplay(text);
    GameProof proof = game.proof;
    proof.replay.assign(other.begin(), other.end());
    test::LogCapture log;
    EXPECT_TRUE(device->ReportWithProof(game.score, proof));
    EXPECT_TRUE(log.Has("unverified")) << "the server says why";
    const json board = Board(url, phone);
    ASSERT_EQ(board["rows"].size(), 1u) << board.dump();
    EXPECT_EQ(board["rows"][0]["score"], game.score);
    EXPECT_EQ(board["rows"][0]["verified"], false);
}

// A server whose verifier runs past its CPU limit (the stand-in burns CPU when the replay says
// "spin"), as a very long game's would: the score goes alone, unverified, and is not lost.
struct CostlyVerifier : ServerFixture {
    std::vector<std::string> ServerArguments() const override {
        return {"--quiet", "--verifier", VELK_VERIFIER_STANDIN, "--verifiers", "1", "--verifier-cpu", "1"};
    }
};

TEST_F(CostlyVerifier, AReplayTooLongToVerifyCostsOnlyTheMark) {
    const std::string phone = DataFolder("phone");
    Device d(url, phone, "Ana");
    ASSERT_TRUE(d.SignIn());
    std::optional<GameTicket> ticket = d.Ticket();
    if (!ticket) GTEST_SKIP() << "this velk-server issues no game tickets";
    test::LogCapture log;
    EXPECT_TRUE(d.ReportWithProof(700, GameProof{ticket, {'s', 'p', 'i', 'n'}}));
    EXPECT_TRUE(log.Has("s of CPU")) << "the server says why";
    const json board = Board(url, phone);
    ASSERT_EQ(board["rows"].size(), 1u) << board.dump();
    EXPECT_EQ(board["rows"][0]["score"], 700);
    EXPECT_EQ(board["rows"][0]["verified"], false);
}

TEST_F(ServerFixture, AServerThatVerifiesNoReplaysTakesTheScoreUnverifiedInOneAnswer) {
    const std::string phone = DataFolder("phone");
    test::LogCapture log;
    Device d(url, phone, "Ana");
    ASSERT_TRUE(d.SignIn());
    std::optional<GameTicket> ticket = d.Ticket();
    if (!ticket) GTEST_SKIP() << "this velk-server issues no game tickets";
    const std::vector<uint8_t> replay = {'V', 'E', 'L', 'K', 'R', 'P', 'L', 'Y', 1, 2, 3};
    GameProof proof{ticket, replay};
    EXPECT_TRUE(d.ReportWithProof(400, proof));
    const json board = Board(url, phone);
    ASSERT_EQ(board["rows"].size(), 1u);
    EXPECT_EQ(board["rows"][0]["score"], 400);
    EXPECT_EQ(board["rows"][0]["verified"], false);
}

TEST_F(ServerFixture, AQueueFileOfTheEarlierFormLoadsAndADamagedReplayCostsOnlyTheReplay) {
    const std::string phone = DataFolder("phone");
    {
        Device d(url, phone, "Ana");
        ASSERT_TRUE(d.SignIn());
    }
    ASSERT_TRUE(WriteFileAtomic(phone + "/" + HttpGameService::kPendingScoresFile,
                                json{{"servers", {{url, {{"main", 70}, {"other", {{"score", 9}, {"replay", "not*base64"}}}}},
                                                  {"http://elsewhere", {{"main", 5}}}}}}
                                    .dump()));
    test::LogCapture log;
    Device d(url, phone, "Ana");
    EXPECT_TRUE(log.Has("is damaged; the score goes without it"));
    ASSERT_TRUE(d.SignIn());
    EXPECT_EQ(Board(url, phone)["rows"][0]["score"], 70);
    HttpServiceClient client(url);
    const json other = json::parse(client.Send("GET", "/v1/leaderboards/other", "", TokenOf(url, phone)).body);
    EXPECT_EQ(other["rows"][0]["score"], 9);
    const json after = PendingScores(phone);
    EXPECT_FALSE(after["servers"].contains(url));
    EXPECT_EQ(after["servers"]["http://elsewhere"]["main"], 5) << "another server's queue is left as it was";
}

// A stand-in server: a verdict that waits counts as sent; a busy one keeps the score queued, sends
// nothing before its Retry-After, and the queue goes by itself once that has passed.
TEST(HttpGameService, AHeldScoreCountsAsSentAndABusyServerIsTriedAgainAfterItsRetryAfter) {
    TempFolder folder;
    test::LocalHttpServer server;
    ASSERT_TRUE(server.ok());
    server.Route("/v1/players", {201, R"({"playerId": 1, "token": "t0ken"})"});
    const std::string scores = "/v1/leaderboards/main/scores";
    server.Route(scores, {202, R"({"pending": true, "score": 5})"});
    const std::vector<uint8_t> replay = {'V', 'E', 'L', 'K'};
    test::LogCapture log;
    Device d("http://127.0.0.1:" + std::to_string(server.port()), folder.path(), "Ana");
    ASSERT_TRUE(d.SignIn());
    const GameTicket ticket{"0123456789abcdef0123456789abcdef", "main", 5, 0, 1};
    EXPECT_TRUE(d.ReportWithProof(5, GameProof{ticket, replay}));
    EXPECT_TRUE(log.Has("the server verifies its replay later"));
    EXPECT_TRUE(PendingScores(folder.path()).is_null()) << "nothing queued";

    test::LocalHttpServer::Response busy{503, R"({"error": "unavailable", "message": "busy"})"};
    busy.retryAfter = 7;
    server.Route(scores, busy);
    EXPECT_FALSE(d.ReportWithProof(8, GameProof{ticket, replay}));
    EXPECT_EQ(server.Requests(scores), 2);
    EXPECT_FALSE(d.Report(6)) << "asked to wait: queued without a try";
    EXPECT_EQ(server.Requests(scores), 2);
    server.Route(scores, {200, R"({"best": 8, "rank": 1, "verified": true})"});
    d.clock = 6.5;
    d.Settle();
    EXPECT_EQ(server.Requests(scores), 2) << "not before the seven seconds";
    d.clock = 7.5;
    d.Settle();
    EXPECT_EQ(server.Requests(scores), 3) << "then by itself";
    EXPECT_TRUE(PendingScores(folder.path())["servers"].empty());
}

}  // namespace
}  // namespace velk
