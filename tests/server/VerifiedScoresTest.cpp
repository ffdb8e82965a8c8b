// Scores that carry their game's replay, through the API with the stand-in verifier, on both
// back ends: verified and shown, refused and not kept, held while every verifier is busy and
// settled later, a board of verified scores only, and the replays themselves.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "ApiSuite.h"
#include "platform/services/gameservice/HttpWire.h"
#include "support/ServiceHarness.h"

namespace velk::test {
namespace {

using nlohmann::json;

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }
std::string B64(const std::string& text) { return wire::Base64Encode(Bytes(text)); }

ApiReply ScoreWithReplay(ApiHarness& h, const std::string& token, int64_t score, const std::string& replay,
                         const std::string& board = "main") {
    return h.Call("POST", "/v1/leaderboards/" + board + "/scores",
                  json{{"score", score}, {"replay", B64(replay)}}.dump(), token);
}

json Top(ApiHarness& h, const std::string& token, const std::string& board = "main") {
    return h.Call("GET", "/v1/leaderboards/" + board, "", token, {{"top", "10"}}).body;
}

// Keeps the one verifier of a harness busy until Open(), so that scores meet a full pool.
class BusyVerifier {
  public:
    BusyVerifier(ApiHarness& h, const std::string& folder, const std::string& name = "gate")
        : m_gate(folder + "/" + name) {
        m_run = std::async(std::launch::async,
                           [&h, gate = m_gate] { return h.pool()->Verify(Bytes("wait " + gate + " 1 1")); });
        for (int i = 0; i < 1000 && !std::filesystem::exists(m_gate + ".started"); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~BusyVerifier() { Open(); }
    void Open() {
        if (!m_run.valid()) return;
        std::ofstream(m_gate) << "open";
        m_run.get();
    }

  private:
    std::string m_gate;
    std::future<server::Verdict> m_run;
};

struct VerifiedCase {
    const char* name;
    std::function<void(ApiHarness&, const std::string& folder)> run;
    bool verifier = true;
    bool requireVerified = false;
};

void AReplayThatPlaysToTheScoreIsVerifiedAndShown(ApiHarness& h, const std::string&) {
    auto [ann, a] = h.SignUp("Ann");
    auto [bob, b] = h.SignUp("Bob");
    ApiReply verified = ScoreWithReplay(h, a, 500, "play 500 20");
    ASSERT_EQ(verified.status, 200) << verified.body.dump();
    EXPECT_EQ(verified.body, (json{{"best", 500}, {"rank", 1}, {"verified", true}}));
    EXPECT_EQ(h.Score(b, 300).body, (json{{"best", 300}, {"rank", 2}})) << "a score alone is taken as before";
    json top = Top(h, a);
    EXPECT_EQ(top["total"], 2);
    EXPECT_EQ(top["rows"][0],
              (json{{"rank", 1}, {"name", "Ann"}, {"score", 500}, {"me", true}, {"verified", true}}));
    EXPECT_EQ(top["rows"][1]["verified"], false);
    ApiReply around = h.Call("GET", "/v1/leaderboards/main", "", b, {{"around", "me"}, {"radius", "1"}});
    EXPECT_EQ(around.body["rows"][0]["verified"], true);
    EXPECT_EQ(around.body["rows"][1]["verified"], false);

    // The replay can be fetched to be watched; only a verified score has one.
    const std::string path = "/v1/leaderboards/main/replays/";
    ApiReply replay = h.Call("GET", path + std::to_string(ann), "", b);
    ASSERT_EQ(replay.status, 200);
    EXPECT_EQ(replay.body.get<std::string>(), "play 500 20");
    EXPECT_EQ(h.Call("GET", path + std::to_string(bob), "", a).status, 404);
    EXPECT_EQ(h.Call("GET", "/v1/leaderboards/other/replays/" + std::to_string(ann), "", a).status, 404);
    for (const char* bad : {"abc", "0", "-1", "1x", "99999999999999999999"}) {
        EXPECT_EQ(h.Call("GET", path + bad, "", a).status, 400) << bad;
    }
    EXPECT_EQ(h.Call("GET", path + std::to_string(ann)).status, 401) << "a signed-in player's";
    EXPECT_EQ(h.Call("POST", path + std::to_string(ann), "{}", a).status, 405);

    // A higher score alone is best but unverified; the verified replay stays until a better one.
    h.Score(a, 600);
    EXPECT_EQ(Top(h, a)["rows"][0]["verified"], false);
    EXPECT_EQ(h.Call("GET", path + std::to_string(ann), "", a).body.get<std::string>(), "play 500 20");
    ASSERT_EQ(ScoreWithReplay(h, a, 600, "play 600 30").status, 200);
    EXPECT_EQ(Top(h, a)["rows"][0]["verified"], true) << "the same score verified marks the row";
    EXPECT_EQ(h.Call("GET", path + std::to_string(ann), "", a).body.get<std::string>(), "play 600 30");
    ASSERT_EQ(ScoreWithReplay(h, a, 550, "play 550 25").status, 200);
    EXPECT_EQ(h.Call("GET", path + std::to_string(ann), "", a).body.get<std::string>(), "play 600 30")
        << "a lower verified score keeps the best replay";
}

void AReplayThatDoesNotReachTheScoreIsRefusedAndNothingKept(ApiHarness& h, const std::string&) {
    auto [ann, a] = h.SignUp("Ann");
    struct Bad {
        std::string body;
        int status;
        const char* error;
    };
    const std::vector<Bad> cases = {
        {json{{"score", 500}, {"replay", B64("play 400 20")}}.dump(), 422, wire::kReplayMismatch},
        {json{{"score", 500}, {"replay", B64("play 600 20")}}.dump(), 422, wire::kReplayMismatch},
        {json{{"score", 500}, {"replay", B64("refuse the game does not end")}}.dump(), 422,
         wire::kReplayInvalid},
        {json{{"score", 500}, {"replay", B64("spin")}}.dump(), 422, wire::kReplayTooCostly},
        {json{{"score", 500}, {"replay", B64("chatter")}}.dump(), 503, wire::kUnavailable},
        {json{{"score", 500}, {"replay", "!!!"}}.dump(), 400, wire::kBadRequest},
        {json{{"score", 500}, {"replay", 5}}.dump(), 400, wire::kBadRequest},
        {json{{"score", "500"}, {"replay", B64("play 500 20")}}.dump(), 400, wire::kBadRequest},
        {json{{"score", 500},
              {"replay", wire::Base64Encode(std::vector<uint8_t>(wire::kMaxReplayBytes + 1, 'p'))}}
             .dump(),
         413, wire::kTooLarge},
        {json{{"score", 500}, {"replay", std::string(wire::kMaxScoreBodyBytes, 'A')}}.dump(), 413,
         wire::kTooLarge},
    };
    for (const Bad& bad : cases) {
        ApiReply r = h.Call("POST", "/v1/leaderboards/main/scores", bad.body, a);
        EXPECT_EQ(r.status, bad.status) << bad.body.substr(0, 80);
        EXPECT_EQ(r.body["error"], bad.error) << bad.body.substr(0, 80);
    }
    ApiReply refused = ScoreWithReplay(h, a, 500, "refuse the seed is not one of ours");
    EXPECT_NE(refused.body["message"].get<std::string>().find("the seed is not one of ours"),
              std::string::npos)
        << "the verifier's reason reaches the player";
    EXPECT_EQ(Top(h, a)["total"], 0) << "nothing refused was kept";
    EXPECT_EQ(h.Call("GET", "/v1/leaderboards/main/replays/" + std::to_string(ann), "", a).status, 404);
    EXPECT_TRUE(h.store().PendingScoreIds().empty());
    // A score with a replay of up to the cap is taken; other requests keep the smaller body.
    EXPECT_EQ(ScoreWithReplay(h, a, 5, "play 5 1" + std::string(200 * 1024, ' ')).status, 200);
    const std::string big =
        json{{"revision", 0}, {"playedTimeMs", 0}, {"data", std::string(70 * 1024, 'A')}}.dump();
    EXPECT_EQ(h.Call("PUT", "/v1/saved-games/Velk_UserData", big, a).status, 413);
}

void WhenEveryVerifierIsBusyTheScoreIsHeldAndSettledLater(ApiHarness& h, const std::string& folder) {
    auto [ann, a] = h.SignUp("Ann");
    auto [bob, b] = h.SignUp("Bob");
    auto [cat, c] = h.SignUp("Cat");
    {
        BusyVerifier busy(h, folder);
        ApiReply held = ScoreWithReplay(h, a, 700, "play 700 40");
        ASSERT_EQ(held.status, 202) << held.body.dump();
        EXPECT_EQ(held.body, (json{{"pending", true}, {"score", 700}}));
        ApiReply full = ScoreWithReplay(h, b, 800, "play 800 40");
        EXPECT_EQ(full.status, 503) << "the queue holds one: " << full.body.dump();
        EXPECT_GE(full.retryAfterSeconds, 1);
        EXPECT_EQ(Top(h, a)["total"], 0) << "a held score is not on the board";
        EXPECT_EQ(h.Call("GET", "/v1/leaderboards/main", "", a, {{"around", "me"}}).body["rows"].size(), 0u);
        EXPECT_EQ(h.store().PendingScoreIds().size(), 1u);
    }
    h.queue()->Drain();
    json top = Top(h, a);
    ASSERT_EQ(top["total"], 1);
    EXPECT_EQ(top["rows"][0],
              (json{{"rank", 1}, {"name", "Ann"}, {"score", 700}, {"me", true}, {"verified", true}}));
    EXPECT_EQ(
        h.Call("GET", "/v1/leaderboards/main/replays/" + std::to_string(ann), "", b).body.get<std::string>(),
        "play 700 40");

    // Held scores whose replay fails, or ends elsewhere, are dropped.
    for (const auto& [token, replay] :
         {std::pair{b, std::string("refuse broken")}, std::pair{c, std::string("play 1 1")}}) {
        BusyVerifier busy(h, folder, "gate-" + replay.substr(0, 4));
        ApiReply held = ScoreWithReplay(h, token, 900, replay);
        EXPECT_EQ(held.status, 202) << held.body.dump();
        busy.Open();
        h.queue()->Drain();
    }
    EXPECT_EQ(Top(h, a)["total"], 1) << "only Ann's verified score";
    EXPECT_TRUE(h.store().PendingScoreIds().empty());

    // A replay of another version, or one too long to verify within the limits (as a very long
    // game's may be), proves nothing either way: at once it is a 422 of its own (the game then
    // sends the score alone); held, the score was already taken, so it stays, unverified.
    struct NoProof {
        const char* name;
        const char* replay;
        int64_t score;
        const char* error;
    };
    const NoProof cases[] = {{"Dan", "old", 600, wire::kReplayOtherVersion}, {"Eve", "spin", 650, wire::kReplayTooCostly}};
    int players = 1;
    for (const NoProof& c : cases) {
        SCOPED_TRACE(c.replay);
        auto [id, token] = h.SignUp(c.name);
        ApiReply now = ScoreWithReplay(h, token, c.score, c.replay);
        EXPECT_EQ(now.status, 422);
        EXPECT_EQ(now.body["error"], c.error) << now.body.dump();
        {
            BusyVerifier busy(h, folder, std::string("gate-") + c.replay);
            EXPECT_EQ(ScoreWithReplay(h, token, c.score, c.replay).status, 202);
            busy.Open();
            h.queue()->Drain();
        }
        top = Top(h, a);
        ASSERT_EQ(top["total"], ++players) << top.dump();
        EXPECT_EQ(top["rows"][1],
                  (json{{"rank", 2}, {"name", c.name}, {"score", c.score}, {"me", false}, {"verified", false}}));
        EXPECT_TRUE(h.store().PendingScoreIds().empty());
    }
}

void ABoardOfVerifiedScoresOnlyRanksWhatItShows(ApiHarness& h, const std::string&) {
    auto [ann, a] = h.SignUp("Ann");
    auto [bob, b] = h.SignUp("Bob");
    auto [cat, c] = h.SignUp("Cat");
    auto [dan, d] = h.SignUp("Dan");
    EXPECT_EQ(h.Score(a, 900).status, 200) << "a score alone is still taken";
    EXPECT_EQ(ScoreWithReplay(h, b, 500, "play 500 30").body,
              (json{{"best", 500}, {"rank", 1}, {"verified", true}}));
    ScoreWithReplay(h, c, 300, "play 300 20");
    EXPECT_EQ(ScoreWithReplay(h, a, 200, "play 200 10").body,
              (json{{"best", 200}, {"rank", 3}, {"verified", true}}))
        << "ranked among the verified";
    h.Score(d, 1000);
    json top = Top(h, a);
    EXPECT_EQ(top["total"], 3) << "Dan has no verified score";
    ASSERT_EQ(top["rows"].size(), 3u);
    const char* names[] = {"Bob", "Cat", "Ann"};
    const int64_t scores[] = {500, 300, 200};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(top["rows"][i]["name"], names[i]);
        EXPECT_EQ(top["rows"][i]["score"], scores[i]);
        EXPECT_EQ(top["rows"][i]["rank"], i + 1);
        EXPECT_EQ(top["rows"][i]["verified"], true);
    }
    ApiReply around = h.Call("GET", "/v1/leaderboards/main", "", a, {{"around", "me"}, {"radius", "1"}});
    ASSERT_EQ(around.body["rows"].size(), 2u);
    EXPECT_EQ(around.body["rows"][1],
              (json{{"rank", 3}, {"name", "Ann"}, {"score", 200}, {"me", true}, {"verified", true}}));
    EXPECT_EQ(around.body["total"], 3);
    EXPECT_EQ(h.Call("GET", "/v1/leaderboards/main", "", d, {{"around", "me"}}).body["rows"].size(), 0u);
}

void WithoutAVerifierAReplayIsRefusedNotTakenOnTrust(ApiHarness& h, const std::string&) {
    auto [ann, a] = h.SignUp("Ann");
    ApiReply r = ScoreWithReplay(h, a, 500, "play 500 20");
    EXPECT_EQ(r.status, 501);
    EXPECT_EQ(r.body["error"], wire::kReplaysNotAccepted);
    EXPECT_EQ(Top(h, a)["total"], 0);
    EXPECT_EQ(h.Score(a, 500).status, 200);
    EXPECT_EQ(Top(h, a)["rows"][0]["verified"], false);
}

const std::vector<VerifiedCase>& VerifiedCases() {
    static const std::vector<VerifiedCase> cases = {
        {"AReplayThatPlaysToTheScoreIsVerifiedAndShown", AReplayThatPlaysToTheScoreIsVerifiedAndShown},
        {"AReplayThatDoesNotReachTheScoreIsRefusedAndNothingKept",
         AReplayThatDoesNotReachTheScoreIsRefusedAndNothingKept},
        {"WhenEveryVerifierIsBusyTheScoreIsHeldAndSettledLater",
         WhenEveryVerifierIsBusyTheScoreIsHeldAndSettledLater},
        {"ABoardOfVerifiedScoresOnlyRanksWhatItShows", ABoardOfVerifiedScoresOnlyRanksWhatItShows, true,
         true},
        {"WithoutAVerifierAReplayIsRefusedNotTakenOnTrust", WithoutAVerifierAReplayIsRefusedNotTakenOnTrust,
         false},
    };
    return cases;
}

// One verifier, a queue of one, short limits.
std::optional<server::VerifierSettings> Verifier(const VerifiedCase& c, const std::string& folder) {
    if (!c.verifier) return std::nullopt;
    server::VerifierSettings s;
    s.program = VELK_VERIFIER_STANDIN;
    s.workers = 1;
    s.queue = 1;
    s.cpuSeconds = 1;
    s.memoryBytes = int64_t{256} << 20;
    s.wallSeconds = 10;
    s.tempRoot = folder;
    return s;
}

class SqliteVerified : public ::testing::TestWithParam<VerifiedCase> {};

TEST_P(SqliteVerified, Case) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "work");
    ApiHarness h(server::OpenStore("sqlite:" + (folder / "service.db"), 2), ApiHarness::Unlimited(),
                 Verifier(GetParam(), folder / "work"), GetParam().requireVerified);
    GetParam().run(h, folder.path());
}

INSTANTIATE_TEST_SUITE_P(Verified, SqliteVerified, ::testing::ValuesIn(VerifiedCases()),
                         [](const ::testing::TestParamInfo<VerifiedCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(PostgresVerified, EveryCase) {
    PostgresCluster cluster;
    ASSERT_TRUE(cluster.started()) << cluster.error();
    int n = 0;
    for (const VerifiedCase& c : VerifiedCases()) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        std::filesystem::create_directory(folder / "work");
        const std::string url = cluster.NewDatabase("verified" + std::to_string(++n));
        ASSERT_FALSE(url.empty());
        ApiHarness h(server::OpenStore(url, 2), ApiHarness::Unlimited(), Verifier(c, folder / "work"),
                     c.requireVerified);
        c.run(h, folder.path());
    }
}

TEST(VerifiedScores, AHeldScoreOutlivesARestartAndIsSettledAfter) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "work");
    const std::string db = "sqlite:" + (folder / "service.db");
    const VerifiedCase plain{"restart", nullptr};
    std::string token;
    {
        auto h = std::make_unique<ApiHarness>(server::OpenStore(db, 2), ApiHarness::Unlimited(),
                                              Verifier(plain, folder / "work"));
        token = h->SignUp("Ann").second;
        BusyVerifier busy(*h, folder.path());
        ASSERT_EQ(ScoreWithReplay(*h, token, 400, "play 400 20").status, 202);
        // The server stops while the verifier is busy: the run is cut short, the score stays held.
        h->pool()->Cancel();
        busy.Open();
        h.reset();
    }
    EXPECT_EQ(server::OpenStore(db, 1)->PendingScoreIds().size(), 1u);
    ApiHarness again(server::OpenStore(db, 2), ApiHarness::Unlimited(), Verifier(plain, folder / "work"));
    again.queue()->Drain();
    json top = Top(again, token);
    ASSERT_EQ(top["total"], 1);
    EXPECT_EQ(top["rows"][0]["verified"], true);
    EXPECT_TRUE(again.store().PendingScoreIds().empty());
    EXPECT_TRUE(std::filesystem::is_empty(folder / "work")) << "no run leaves its folder behind";
}

}  // namespace
}  // namespace velk::test
