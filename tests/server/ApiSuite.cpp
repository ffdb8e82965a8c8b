// The cases of the API suite: sign-in, link codes, scores and ranks, saved games, ownership,
// malformed input, rate limits, the boards kept, quotas, token lifetimes and the held scores' table.
#include "ApiSuite.h"

#include "platform/services/gameservice/HttpWire.h"
#include "server/ServerLog.h"

namespace velk::test {
namespace {

// Test output keeps to warnings and errors.
const bool g_quiet = (server::ServerLog::SetQuiet(true), true);

using nlohmann::json;

// A JSON string of `bytes` as they are: only quotes, backslashes and control bytes escaped, so
// that bytes which are not UTF-8 reach the server unchanged.
std::string RawJsonString(const std::string& bytes) {
    std::string out = "\"";
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

std::string B64(const std::string& text) { return wire::Base64Encode(std::vector<uint8_t>(text.begin(), text.end())); }

void SignUpGivesATokenThatOnlyItsPlayerHolds(ApiHarness& h) {
    auto [ann, annToken] = h.SignUp("Ann");
    auto [bob, bobToken] = h.SignUp("Bob");
    EXPECT_NE(ann, bob);
    EXPECT_EQ(annToken.size(), 64u);
    EXPECT_NE(annToken, bobToken);
    ApiReply me = h.Call("GET", "/v1/me", "", annToken);
    ASSERT_EQ(me.status, 200);
    EXPECT_EQ(me.body["playerId"], ann);
    EXPECT_EQ(me.body["name"], "Ann");
    EXPECT_EQ(h.Call("GET", "/v1/me", "", bobToken).body["name"], "Bob");

    // No token, a wrong one, another scheme: all 401.
    EXPECT_EQ(h.Call("GET", "/v1/me").status, 401);
    EXPECT_EQ(h.Call("GET", "/v1/me", "", std::string(64, '0')).status, 401);
    std::string altered = annToken;
    altered[10] = altered[10] == 'a' ? 'b' : 'a';
    EXPECT_EQ(h.Call("GET", "/v1/me", "", altered).status, 401);
    EXPECT_EQ(h.Call("GET", "/v1/me", "", annToken + "0").status, 401);
}

void PlayerNamesAreChecked(ApiHarness& h) {
    const std::vector<std::pair<std::string, bool>> names = {
        {"Ann", true},
        {"Zo\xc3\xab", true},                    // Zoë
        {"\xe6\x9d\x8e\xe5\xb0\x8f\xe9\xbe\x99", true},  // three CJK characters
        {std::string(24, 'x'), true},
        {"Ann Lee", true},
        {"", false},
        {std::string(25, 'x'), false},
        {" Ann", false},
        {"Ann ", false},
        {"A\nB", false},
        {"A\tB", false},
        {std::string("A\0B", 3), false},
        {"\xc3", false},              // cut sequence
        {"\xc0\xaf", false},          // overlong
        {"\xed\xa0\x80", false},      // a surrogate
        {"A\xe2\x80\xae" "B", false},    // right-to-left override
    };
    int created = 0;
    for (const auto& [name, good] : names) {
        ApiReply r = h.Call("POST", "/v1/players", "{\"name\":" + RawJsonString(name) + "}");
        if (good) {
            EXPECT_EQ(r.status, 201) << name;
            ++created;
        } else {
            EXPECT_EQ(r.status, 400) << json(name).dump(-1, ' ', true, json::error_handler_t::replace);
        }
    }
    // Raw bytes that are not UTF-8, inside a JSON string.
    EXPECT_EQ(h.Call("POST", "/v1/players", "{\"name\":\"A\xff" "B\"}").status, 400);
    for (const char* body : {"{\"name\":5}", "{\"name\":null}", "{}", "[\"Ann\"]", "Ann", ""}) {
        EXPECT_EQ(h.Call("POST", "/v1/players", body).status, 400) << body;
    }
    // Nothing refused was stored: the next player's id follows the good ones.
    auto [id, token] = h.SignUp("Last");
    EXPECT_EQ(id, created + 1);
}

void LinkCodesSignInOnceAsTheSamePlayer(ApiHarness& h) {
    auto [ann, annToken] = h.SignUp("Ann");
    ApiReply code = h.Call("POST", "/v1/link-codes", "", annToken);
    ASSERT_EQ(code.status, 201);
    const std::string c = code.body["code"];
    ASSERT_EQ(c.size(), 8u);
    EXPECT_TRUE(wire::NormalizeLinkCode(c).has_value());
    EXPECT_EQ(code.body["expires"], h.nowMs() + 10 * 60 * 1000);

    // Typed in lower case with a dash: the same code.
    std::string typed = c.substr(0, 4) + "-" + c.substr(4);
    for (char& ch : typed) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    ApiReply session = h.Call("POST", "/v1/sessions", json{{"linkCode", typed}}.dump());
    ASSERT_EQ(session.status, 201) << session.body.dump();
    EXPECT_EQ(session.body["playerId"], ann);
    const std::string second = session.body["token"];
    EXPECT_NE(second, annToken);
    EXPECT_EQ(h.Call("GET", "/v1/me", "", second).body["playerId"], ann);
    EXPECT_EQ(h.Call("GET", "/v1/me", "", annToken).body["playerId"], ann) << "the first device stays signed in";

    EXPECT_EQ(h.Call("POST", "/v1/sessions", json{{"linkCode", c}}.dump()).status, 401) << "a code works once";
    ApiReply late = h.Call("POST", "/v1/link-codes", "{}", annToken);
    h.nowMs() += 10 * 60 * 1000;
    EXPECT_EQ(h.Call("POST", "/v1/sessions", json{{"linkCode", late.body["code"]}}.dump()).status, 401)
        << "a code lasts ten minutes";
    ApiReply fresh = h.Call("POST", "/v1/link-codes", "{}", annToken);
    h.nowMs() += 10 * 60 * 1000 - 1;
    EXPECT_EQ(h.Call("POST", "/v1/sessions", json{{"linkCode", fresh.body["code"]}}.dump()).status, 201);
    for (const char* bad : {"\"ABC\"", "\"ABCDEFGHJ\"", "\"ABCDEFG0\"", "12345678", "null"}) {
        EXPECT_EQ(h.Call("POST", "/v1/sessions", std::string("{\"linkCode\":") + bad + "}").status, 400) << bad;
    }
    EXPECT_EQ(h.Call("POST", "/v1/link-codes", "{}").status, 401) << "a code is only made for a signed-in player";
}

void ScoresKeepEachPlayersBestAndRankIt(ApiHarness& h) {
    auto [ann, a] = h.SignUp("Ann");
    auto [bob, b] = h.SignUp("Bob");
    auto [cat, c] = h.SignUp("Cat");
    ApiReply first = h.Score(a, 100);
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(first.body, (json{{"best", 100}, {"rank", 1}}));
    EXPECT_EQ(h.Score(b, 300).body, (json{{"best", 300}, {"rank", 1}}));
    EXPECT_EQ(h.Score(a, 50).body, (json{{"best", 100}, {"rank", 2}})) << "a lower score changes nothing";
    EXPECT_EQ(h.Score(c, 100).body, (json{{"best", 100}, {"rank", 2}})) << "equal scores share a rank";
    EXPECT_EQ(h.Score(a, 0, "other").body, (json{{"best", 0}, {"rank", 1}})) << "boards are apart";

    ApiReply top = h.Call("GET", "/v1/leaderboards/main", "", a, {{"top", "10"}});
    ASSERT_EQ(top.status, 200);
    EXPECT_EQ(top.body["total"], 3);
    ASSERT_EQ(top.body["rows"].size(), 3u);
    EXPECT_EQ(top.body["rows"][0],
              (json{{"rank", 1}, {"name", "Bob"}, {"score", 300}, {"me", false}, {"verified", false}, {"stage", 0},
                    {"balls", 0}}));
    EXPECT_EQ(top.body["rows"][1]["rank"], 2);
    EXPECT_EQ(top.body["rows"][2]["rank"], 2);
    int mine = 0;
    for (const json& row : top.body["rows"]) mine += row["me"].get<bool>() ? 1 : 0;
    EXPECT_EQ(mine, 1);
    EXPECT_EQ(h.Call("GET", "/v1/leaderboards/main", "", a, {{"top", "1"}}).body["rows"].size(), 1u);
    EXPECT_EQ(h.Call("GET", "/v1/leaderboards/empty", "", a).body, (json{{"rows", json::array()}, {"total", 0}}));
}

void AroundMeFindsThePlayerOutsideTheTop(ApiHarness& h) {
    // Twenty players scoring 10, 20, ... 200, two of them tied at 150.
    std::vector<std::string> tokens;
    for (int i = 1; i <= 20; ++i) {
        tokens.push_back(h.SignUp("P" + std::to_string(i)).second);
        h.Score(tokens.back(), i == 14 ? 150 : i * 10);
    }
    const std::string& low = tokens[2];  // 30: rank 18
    ApiReply around = h.Call("GET", "/v1/leaderboards/main", "", low, {{"around", "me"}, {"radius", "2"}});
    ASSERT_EQ(around.status, 200);
    EXPECT_EQ(around.body["total"], 20);
    ASSERT_EQ(around.body["rows"].size(), 5u);
    const int64_t ranks[] = {16, 17, 18, 19, 20};
    const int64_t scores[] = {50, 40, 30, 20, 10};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(around.body["rows"][i]["rank"], ranks[i]) << i;
        EXPECT_EQ(around.body["rows"][i]["score"], scores[i]) << i;
        EXPECT_EQ(around.body["rows"][i]["me"], i == 2) << i;
    }
    // At the tie: 200, 190, 180, 170, 160, then 150 twice, both ranked 6.
    ApiReply tie = h.Call("GET", "/v1/leaderboards/main", "", tokens[14], {{"around", "me"}, {"radius", "1"}});
    ASSERT_EQ(tie.body["rows"].size(), 3u);
    int64_t seen[3];
    for (int i = 0; i < 3; ++i) seen[i] = tie.body["rows"][i]["rank"];
    EXPECT_TRUE((seen[0] == 6 && seen[1] == 6 && seen[2] == 8) || (seen[0] == 5 && seen[1] == 6 && seen[2] == 6))
        << tie.body.dump();
    // At the top and the bottom the window is cut, not padded.
    EXPECT_EQ(h.Call("GET", "/v1/leaderboards/main", "", tokens[19], {{"around", "me"}, {"radius", "3"}}).body["rows"].size(), 4u);
    EXPECT_EQ(h.Call("GET", "/v1/leaderboards/main", "", tokens[0], {{"around", "me"}, {"radius", "0"}}).body["rows"][0]["rank"], 20);
    // The window's first row shares its score with players above the window: it has their rank.
    for (int i = 0; i < 3; ++i) h.Score(tokens[i], 1000, "ties");
    h.Score(tokens[3], 500, "ties");
    ApiReply cut = h.Call("GET", "/v1/leaderboards/ties", "", tokens[3], {{"around", "me"}, {"radius", "1"}});
    ASSERT_EQ(cut.body["rows"].size(), 2u) << cut.body.dump();
    EXPECT_EQ(cut.body["rows"][0]["rank"], 1) << cut.body.dump();
    EXPECT_EQ(cut.body["rows"][1]["rank"], 4) << cut.body.dump();
    auto [none, noScore] = h.SignUp("Nobody");
    EXPECT_EQ(h.Call("GET", "/v1/leaderboards/main", "", noScore, {{"around", "me"}}).body["rows"].size(), 0u);
}

// Scores spread over many buckets, raised and lowered: every rank the API gives equals one counted
// by hand, and the window around a player agrees with the top list.
void RanksStayExactAcrossBuckets(ApiHarness& h) {
    const uint64_t seed = 20261224;
    SCOPED_TRACE("seed " + std::to_string(seed));
    uint64_t state = seed;
    auto next = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state >> 33;
    };
    constexpr int kPlayers = 120;
    std::vector<std::string> tokens;
    std::vector<int64_t> best(kPlayers, -1);
    for (int i = 0; i < kPlayers; ++i) tokens.push_back(h.SignUp("R" + std::to_string(i)).second);
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < kPlayers; ++i) {
            // Small, middling and huge scores, and ties, so buckets of every width are crossed.
            const int64_t kinds[] = {int64_t(next() % 200), int64_t(next() % 100000), int64_t(next() % 4) * 1000,
                                     int64_t(next()) << 20, INT64_MAX - int64_t(next() % 3)};
            const int64_t score = kinds[next() % 5];
            h.Score(tokens[i], score);
            best[i] = std::max(best[i], score);
        }
    }
    for (int i = 0; i < kPlayers; ++i) {
        int64_t rank = 1;
        for (int j = 0; j < kPlayers; ++j) rank += best[j] > best[i];
        ApiReply r = h.Score(tokens[i], 0);
        EXPECT_EQ(r.body["best"], best[i]) << i;
        EXPECT_EQ(r.body["rank"], rank) << "player " << i << " with " << best[i];
    }
    ApiReply top = h.Call("GET", "/v1/leaderboards/main", "", tokens[0], {{"top", "100"}});
    EXPECT_EQ(top.body["total"], kPlayers);
    ApiReply around = h.Call("GET", "/v1/leaderboards/main", "", tokens[7], {{"around", "me"}, {"radius", "50"}});
    for (const json& row : around.body["rows"]) {
        int64_t rank = 1;
        for (int j = 0; j < kPlayers; ++j) rank += best[j] > row["score"].get<int64_t>();
        EXPECT_EQ(row["rank"], rank) << row.dump();
    }
}

void SavedGamesMoveByRevision(ApiHarness& h) {
    auto [ann, a] = h.SignUp("Ann");
    EXPECT_EQ(h.Call("GET", "/v1/saved-games/Velk_UserData", "", a).status, 404);
    ApiReply one = h.Put(a, "Velk_UserData", 0, B64("first"), 5);
    ASSERT_EQ(one.status, 200) << one.body.dump();
    EXPECT_EQ(one.body["revision"], 1);
    h.nowMs() += 1000;
    ApiReply stale = h.Put(a, "Velk_UserData", 0, B64("stale"));
    ASSERT_EQ(stale.status, 409);
    EXPECT_EQ(stale.body["error"], "stale_revision");
    EXPECT_EQ(stale.body["stored"]["revision"], 1);
    EXPECT_EQ(stale.body["stored"]["data"], B64("first"));
    EXPECT_EQ(stale.body["stored"]["playedTimeMs"], 5);
    EXPECT_EQ(h.Put(a, "Velk_UserData", 7, B64("ahead")).status, 409) << "a revision not yet made is stale too";
    EXPECT_EQ(h.Put(a, "Velk_UserData", 1, B64("second"), 9).body["revision"], 2);
    ApiReply got = h.Call("GET", "/v1/saved-games/Velk_UserData", "", a);
    ASSERT_EQ(got.status, 200);
    EXPECT_EQ(got.body, (json{{"revision", 2}, {"playedTimeMs", 9}, {"modified", h.nowMs()}, {"data", B64("second")}}));
    EXPECT_EQ(h.Put(a, "Empty", 0, "").status, 200) << "an empty payload is a payload";
    EXPECT_EQ(h.Call("GET", "/v1/saved-games/Empty", "", a).body["data"], "");

    // Twelve more writes: the history keeps the last ten replaced, newest first.
    for (int rev = 2; rev < 14; ++rev) {
        h.nowMs() += 1;
        ASSERT_EQ(h.Put(a, "Velk_UserData", rev, B64("v" + std::to_string(rev))).status, 200);
    }
    ApiReply history = h.Call("GET", "/v1/saved-games/Velk_UserData/history", "", a);
    ASSERT_EQ(history.status, 200);
    ASSERT_EQ(history.body["history"].size(), 10u);
    EXPECT_EQ(history.body["history"][0]["revision"], 13);
    EXPECT_EQ(history.body["history"][9]["revision"], 4);
    EXPECT_EQ(history.body["history"][0]["replaced"], h.nowMs());
    EXPECT_EQ(h.Call("GET", "/v1/saved-games/Nothing/history", "", a).body["history"].size(), 0u);
}

void NoPlayerTouchesAnothersData(ApiHarness& h) {
    auto [ann, a] = h.SignUp("Ann");
    auto [bob, b] = h.SignUp("Bob");
    ASSERT_EQ(h.Put(a, "Velk_UserData", 0, B64("ann's")).status, 200);
    EXPECT_EQ(h.Call("GET", "/v1/saved-games/Velk_UserData", "", b).status, 404) << "Bob sees only his own";
    EXPECT_EQ(h.Call("GET", "/v1/saved-games/Velk_UserData/history", "", b).body["history"].size(), 0u);
    EXPECT_EQ(h.Put(b, "Velk_UserData", 0, B64("bob's")).body["revision"], 1) << "his own, at revision 1";
    EXPECT_EQ(h.Call("GET", "/v1/saved-games/Velk_UserData", "", a).body["data"], B64("ann's"));

    // A body naming another player is refused and changes nothing.
    json put = {{"revision", 1}, {"playedTimeMs", 0}, {"data", B64("taken")}, {"playerId", ann}};
    EXPECT_EQ(h.Call("PUT", "/v1/saved-games/Velk_UserData", put.dump(), b).status, 403);
    EXPECT_EQ(h.Call("POST", "/v1/leaderboards/main/scores", json{{"score", 9}, {"playerId", ann}}.dump(), b).status, 403);
    EXPECT_EQ(h.Call("POST", "/v1/leaderboards/main/scores", json{{"score", 9}, {"playerId", "1"}}.dump(), b).status, 403);
    EXPECT_EQ(h.Call("GET", "/v1/saved-games/Velk_UserData", "", a).body["data"], B64("ann's"));
    EXPECT_EQ(h.Call("GET", "/v1/saved-games/Velk_UserData", "", b).body["data"], B64("bob's"));
    EXPECT_EQ(h.Call("GET", "/v1/leaderboards/main", "", a).body["total"], 0);
    // Naming oneself is fine.
    EXPECT_EQ(h.Call("POST", "/v1/leaderboards/main/scores", json{{"score", 9}, {"playerId", bob}}.dump(), b).status, 200);
}

void MalformedRequestsAreRefusedAndStoreNothing(ApiHarness& h) {
    auto [ann, a] = h.SignUp("Ann");
    const std::string big = wire::Base64Encode(std::vector<uint8_t>(wire::kMaxSavedGameBytes + 1, 7));
    struct Bad {
        const char* method;
        std::string path;
        std::string body;
        std::map<std::string, std::string> query;
        int status;
    };
    const std::vector<Bad> cases = {
        {"POST", "/v1/leaderboards/main/scores", "", {}, 400},
        {"POST", "/v1/leaderboards/main/scores", "{", {}, 400},
        {"POST", "/v1/leaderboards/main/scores", "[1]", {}, 400},
        {"POST", "/v1/leaderboards/main/scores", "{\"score\":\"5\"}", {}, 400},
        {"POST", "/v1/leaderboards/main/scores", "{\"score\":5.5}", {}, 400},
        {"POST", "/v1/leaderboards/main/scores", "{\"score\":-1}", {}, 400},
        {"POST", "/v1/leaderboards/main/scores", "{\"score\":18446744073709551615}", {}, 400},
        {"POST", "/v1/leaderboards/main/scores", "{\"score\":1e400}", {}, 400},
        {"POST", "/v1/leaderboards/main/scores", "{\"points\":5}", {}, 400},
        {"POST", "/v1/leaderboards/bad%20name/scores", "{\"score\":5}", {}, 400},
        {"POST", "/v1/leaderboards/" + std::string(65, 'b') + "/scores", "{\"score\":5}", {}, 400},
        {"GET", "/v1/leaderboards/main", "", {{"top", "0"}}, 400},
        {"GET", "/v1/leaderboards/main", "", {{"top", "101"}}, 400},
        {"GET", "/v1/leaderboards/main", "", {{"top", "ten"}}, 400},
        {"GET", "/v1/leaderboards/main", "", {{"top", "5x"}}, 400},
        {"GET", "/v1/leaderboards/main", "", {{"around", "you"}}, 400},
        {"GET", "/v1/leaderboards/main", "", {{"around", "me"}, {"radius", "-1"}}, 400},
        {"GET", "/v1/leaderboards/main", "", {{"around", "me"}, {"radius", "51"}}, 400},
        {"PUT", "/v1/saved-games/Velk_UserData", "{\"revision\":0,\"playedTimeMs\":0}", {}, 400},
        {"PUT", "/v1/saved-games/Velk_UserData", "{\"revision\":0,\"playedTimeMs\":0,\"data\":\"!!!!\"}", {}, 400},
        {"PUT", "/v1/saved-games/Velk_UserData", "{\"revision\":0,\"playedTimeMs\":0,\"data\":\"aGk\"}", {}, 400},
        {"PUT", "/v1/saved-games/Velk_UserData", "{\"revision\":0,\"playedTimeMs\":0,\"data\":\"a=Gk\"}", {}, 400},
        {"PUT", "/v1/saved-games/Velk_UserData", "{\"revision\":-1,\"playedTimeMs\":0,\"data\":\"\"}", {}, 400},
        {"PUT", "/v1/saved-games/Velk_UserData", "{\"revision\":0,\"playedTimeMs\":\"0\",\"data\":\"\"}", {}, 400},
        {"PUT", "/v1/saved-games/Velk_UserData", "{\"revision\":0,\"playedTimeMs\":0,\"data\":\"" + big + "\"}", {}, 413},
        {"PUT", "/v1/saved-games/..", "{\"revision\":0,\"playedTimeMs\":0,\"data\":\"\"}", {}, 200},
        {"PUT", "/v1/saved-games/a%2Fb", "{\"revision\":0,\"playedTimeMs\":0,\"data\":\"\"}", {}, 400},
        {"GET", "/v1/saved-games/" + std::string(65, 'n'), "", {}, 400},
        {"DELETE", "/v1/saved-games/Velk_UserData", "", {}, 405},
        {"GET", "/v1/players", "", {}, 405},
        {"POST", "/v1/me", "{}", {}, 405},
        {"GET", "/v1/nothing", "", {}, 404},
        {"GET", "/v2/me", "", {}, 404},
        {"GET", "/", "", {}, 404},
        {"GET", "/v1/leaderboards/main/scores/extra", "", {}, 404},
    };
    for (const Bad& bad : cases) {
        ApiReply r = h.Call(bad.method, bad.path, bad.body, a, bad.query);
        EXPECT_EQ(r.status, bad.status) << bad.method << " " << bad.path << " " << bad.body.substr(0, 80);
    }
    // Only the one good request among them stored anything.
    EXPECT_EQ(h.Call("GET", "/v1/saved-games/Velk_UserData", "", a).status, 404);
    EXPECT_EQ(h.Call("GET", "/v1/leaderboards/main", "", a).body["total"], 0);
    EXPECT_EQ(h.Call("GET", "/v1/saved-games/..", "", a).status, 200);
}

void ManyRequestsFromOneAddressOrTokenAreSlowedDown(ApiHarness& h) {
    // Limits of this case: 2 a second, bursts of 4, by address and by token alike.
    std::vector<int> statuses;
    for (int i = 0; i < 5; ++i) statuses.push_back(h.Call("GET", "/v1/me", "", "x", {}, "10.0.0.1").status);
    EXPECT_EQ(statuses, (std::vector<int>{401, 401, 401, 401, 429}));
    EXPECT_EQ(h.Call("GET", "/v1/me", "", "y", {}, "10.0.0.2").status, 401) << "another address has its own bucket";
    h.nowMs() += 500;
    EXPECT_EQ(h.Call("GET", "/v1/me", "", "x", {}, "10.0.0.1").status, 401) << "half a second refills one";
    EXPECT_EQ(h.Call("GET", "/v1/me", "", "x", {}, "10.0.0.1").status, 429);

    auto [ann, a] = h.SignUp("Ann");
    int ok = 0, limited = 0;
    for (int i = 0; i < 6; ++i) {
        const int s = h.Call("GET", "/v1/me", "", a, {}, "10.1.0." + std::to_string(i)).status;
        ok += s == 200;
        limited += s == 429;
    }
    EXPECT_EQ(ok, 4) << "one token over many addresses is limited by its own bucket";
    EXPECT_EQ(limited, 2);
}

// Limits of this case: 0.25 a second (one per 4 s), bursts of 2.
void RefusalsSayWhenToComeBack(ApiHarness& h) {
    auto [ann, a] = h.SignUp("Ann");
    EXPECT_EQ(h.Call("GET", "/v1/me", "", a, {}, "10.2.0.1").retryAfterSeconds, 0) << "only a refusal carries it";
    h.Call("GET", "/v1/me", "", a, {}, "10.2.0.1");
    ApiReply limited = h.Call("GET", "/v1/me", "", a, {}, "10.2.0.1");
    ASSERT_EQ(limited.status, 429);
    EXPECT_EQ(limited.retryAfterSeconds, 4) << "an empty bucket holds a request again after 4 s";
    h.nowMs() += 2500;
    limited = h.Call("GET", "/v1/me", "", a, {}, "10.2.0.1");
    ASSERT_EQ(limited.status, 429);
    EXPECT_EQ(limited.retryAfterSeconds, 2) << "1.5 s rounds up to 2";
    h.nowMs() += 1000;
    EXPECT_EQ(h.Call("GET", "/v1/me", "", a, {}, "10.2.0.1").retryAfterSeconds, 1) << "0.5 s rounds up to 1";
    h.nowMs() += 500;
    EXPECT_EQ(h.Call("GET", "/v1/me", "", a, {}, "10.2.0.1").status, 200) << "and the promise holds";
    // The player's own bucket says the same from any address.
    ApiReply token = h.Call("GET", "/v1/me", "", a, {}, "10.2.0.2");
    ASSERT_EQ(token.status, 429);
    EXPECT_EQ(token.retryAfterSeconds, 4);
}

// Only the boards the service keeps take scores or are read; any other name is not found, and
// nothing is stored for it.
void UnknownBoardsAreNotFound(ApiHarness& h) {
    auto [ann, a] = h.SignUp("Ann");
    ASSERT_EQ(h.Score(a, 5).status, 200);
    for (const std::string board : {"nosuch", "..", ".hidden", "-", "Main", "verified:main"}) {
        SCOPED_TRACE(board);
        struct Try {
            std::string method, path, body;
            std::map<std::string, std::string> query;
        };
        const std::vector<Try> tries = {
            {"POST", "/v1/leaderboards/" + board + "/scores", "{\"score\":5}", {}},
            {"GET", "/v1/leaderboards/" + board, "", {{"top", "10"}}},
            {"GET", "/v1/leaderboards/" + board, "", {{"around", "me"}}},
            {"GET", "/v1/leaderboards/" + board + "/replays/" + std::to_string(ann), "", {}},
            {"POST", "/v1/games", json{{"board", board}}.dump(), {}},
        };
        for (const Try& t : tries) {
            ApiReply r = h.Call(t.method, t.path, t.body, a, t.query);
            // A name that is no resource name at all stays a bad request.
            const int want = wire::IsValidResourceName(board) ? 404 : 400;
            EXPECT_EQ(r.status, want) << t.method << " " << t.path << " " << r.body.dump();
            if (want == 404) {
                EXPECT_EQ(r.body["error"], wire::kNotFound);
            }
        }
        EXPECT_EQ(h.store().PlayerCount(board), 0);
    }
    EXPECT_EQ(h.Call("GET", "/v1/leaderboards/main", "", a, {{"top", "10"}}).body["total"], 1);
}

// Three names, 100 KiB over every copy and its history: a fourth name is 429, a write that would
// hold more is 413, and neither changes what is kept.
void SavedGamesStayWithinTheirQuota(ApiHarness& h) {
    auto [ann, a] = h.SignUp("Ann");
    auto [bob, b] = h.SignUp("Bob");
    const std::string small = B64("s"), big = B64(std::string(30 * 1024, 'x'));
    for (const char* name : {"one", "two", "three"}) ASSERT_EQ(h.Put(a, name, 0, small).status, 200) << name;
    ApiReply four = h.Put(a, "four", 0, small);
    EXPECT_EQ(four.status, 429) << four.body.dump();
    EXPECT_EQ(four.body["error"], wire::kQuotaExceeded);
    EXPECT_EQ(h.Call("GET", "/v1/saved-games/four", "", a).status, 404);
    EXPECT_EQ(h.Put(b, "four", 0, small).status, 200) << "another player's names are his own";
    EXPECT_EQ(h.Put(a, "one", 1, small).status, 200) << "a kept name is written as before";

    // 30 KiB three times: two go to the history, 90 KiB and a little in all; a fourth is too many.
    for (int64_t rev = 1; rev <= 3; ++rev) ASSERT_EQ(h.Put(a, "two", rev, big).status, 200) << rev;
    ApiReply over = h.Put(a, "two", 4, big);
    EXPECT_EQ(over.status, 413) << over.body.dump();
    EXPECT_EQ(over.body["error"], wire::kQuotaExceeded);
    ApiReply kept = h.Call("GET", "/v1/saved-games/two", "", a);
    EXPECT_EQ(kept.body["revision"], 4);
    EXPECT_EQ(h.Call("GET", "/v1/saved-games/two/history", "", a).body["history"].size(), 3u);
    EXPECT_EQ(h.Put(a, "two", 4, small).status, 200) << "a smaller copy fits";
}

// A token lasts a day after its last use, through every route; a revoked one at once; and only
// the very token is taken.
void TokensExpireUnlessUsedAndCanBeRevoked(ApiHarness& h) {
    constexpr int64_t kHour = 3600 * 1000;
    auto [ann, a] = h.SignUp("Ann");
    ASSERT_EQ(h.Score(a, 5).status, 200);
    struct Step {
        int64_t advanceMs;
        const char* path;
        std::map<std::string, std::string> query;
        int status;
    };
    const Step steps[] = {
        {23 * kHour, "/v1/me", {}, 200},
        {23 * kHour, "/v1/leaderboards/main", {{"around", "me"}}, 200},  // renewed by the one before
        {23 * kHour, "/v1/leaderboards/main", {{"top", "1"}}, 200},
        {25 * kHour, "/v1/me", {}, 401},
    };
    for (const Step& s : steps) {
        h.nowMs() += s.advanceMs;
        ApiReply r = h.Call("GET", s.path, "", a, s.query);
        EXPECT_EQ(r.status, s.status) << s.path << " " << r.body.dump();
    }
    EXPECT_EQ(h.Call("GET", "/v1/leaderboards/main", "", a, {{"around", "me"}}).status, 401);

    auto [bob, b] = h.SignUp("Bob");
    for (const std::string& near : {b + " ", b + std::string(1, '\0'), " " + b, b.substr(0, 63), b + b,
                                    std::string(b.begin(), b.end() - 1) + "G"}) {
        EXPECT_EQ(h.Call("GET", "/v1/me", "", near).status, 401) << json(near).dump();
        EXPECT_EQ(h.Call("GET", "/v1/leaderboards/main", "", near, {{"around", "me"}}).status, 401);
    }
    std::string upper = b;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper != b) {
        EXPECT_EQ(h.Call("GET", "/v1/me", "", upper).status, 401);
    }

    // Signed out, the token is gone; the player's other device keeps its own.
    const std::string code = h.Call("POST", "/v1/link-codes", "", b).body["code"];
    const std::string other = h.Call("POST", "/v1/sessions", json{{"linkCode", code}}.dump()).body["token"];
    ApiReply out = h.Call("DELETE", "/v1/sessions/current", "", b);
    EXPECT_EQ(out.status, 200) << out.body.dump();
    EXPECT_EQ(h.Call("GET", "/v1/me", "", b).status, 401);
    EXPECT_EQ(h.Call("DELETE", "/v1/sessions/current", "", b).status, 401);
    EXPECT_EQ(h.Call("GET", "/v1/me", "", other).body["playerId"], bob);
    // A token from a link code lasts as long, from its own last use.
    h.nowMs() += 25 * kHour;
    EXPECT_EQ(h.Call("GET", "/v1/me", "", other).status, 401);
}

// Wrong codes are slowed down for each code and for all of them together, from any address.
void LinkCodeGuessesAreBoundedForEachCodeAndOverall(ApiHarness& h) {
    auto [ann, a] = h.SignUp("Ann");
    const std::string real = h.Call("POST", "/v1/link-codes", "", a).body["code"];
    std::string wrong = real;
    wrong[0] = wrong[0] == 'A' ? 'B' : 'A';
    auto tryCode = [&](const std::string& code, int address) {
        return h.Call("POST", "/v1/sessions", json{{"linkCode", code}}.dump(), "", {},
                      "10.0.0." + std::to_string(address));
    };
    // Three tries of one code; the fourth waits, whatever its address.
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(tryCode(wrong, i).status, 401) << i;
    ApiReply again = tryCode(wrong, 4);
    EXPECT_EQ(again.status, 429) << again.body.dump();
    EXPECT_GE(again.retryAfterSeconds, 1);
    // Six tries in all at once; past them every code waits, the real one too.
    std::string other = wrong;
    other[1] = other[1] == 'C' ? 'D' : 'C';
    EXPECT_EQ(tryCode(other, 5).status, 401);
    std::string third = other;
    third[2] = third[2] == 'E' ? 'F' : 'E';
    EXPECT_EQ(tryCode(third, 6).status, 401);
    EXPECT_EQ(tryCode(real, 7).status, 429);
    h.nowMs() += 1000;
    ApiReply in = tryCode(real, 8);
    EXPECT_EQ(in.status, 201) << in.body.dump();
    EXPECT_EQ(in.body["playerId"], ann);
}

server::ApiLimits Quotas() {
    server::ApiLimits l = ApiHarness::Unlimited();
    l.saves = {3, 100 * 1024};
    l.tokenLifetimeMs = 24 * 3600 * 1000;
    l.linkCodeTriesPerCodePerMinute = 1;
    l.linkCodeTriesPerCodeBurst = 3;
    l.linkCodeTriesPerSecond = 1;
    l.linkCodeTriesBurst = 6;
    return l;
}

// The table is the queue: each held score goes to one holder at a time, until its lease ends or
// it is let go with a back-off; the places of the queue and of one player are counted in it.
void HeldScoresAreClaimedOnceUntilTheirLeaseEnds(ApiHarness& h) {
    using Outcome = server::HoldResult::Outcome;
    auto [ann, a] = h.SignUp("Ann");
    auto [bob, b] = h.SignUp("Bob");
    server::Store& store = h.store();
    const int64_t t = 1'000'000, lease = 60'000;
    auto hold = [&](int64_t player, int64_t score, bool background, int maxQueued, int maxPerPlayer) {
        server::HoldTerms terms;
        terms.background = background;
        terms.maxQueued = maxQueued;
        terms.maxPerPlayer = maxPerPlayer;
        return store.AddPendingScore({0, player, "main", score, {'r'}, ""}, "", t, terms);
    };
    const server::HoldResult longGame = hold(ann, 10, true, 3, 2);
    const server::HoldResult shortGame = hold(ann, 20, false, 3, 2);
    ASSERT_EQ(longGame.outcome, Outcome::Held);
    ASSERT_EQ(shortGame.outcome, Outcome::Held);
    EXPECT_EQ(hold(ann, 30, false, 3, 2).outcome, Outcome::PlayerFull);
    EXPECT_EQ(hold(bob, 40, false, 3, 2).outcome, Outcome::Held);
    EXPECT_EQ(hold(bob, 50, false, 3, 2).outcome, Outcome::QueueFull);
    EXPECT_EQ(store.PendingScoreIds().size(), 3u) << "a refused hold stores nothing";
    const int64_t bobs = store.PendingScoreIds()[2];

    // Short games first, oldest first; each to one holder.
    auto x = store.ClaimPendingScore("x", t, t + lease);
    auto y = store.ClaimPendingScore("y", t, t + lease);
    auto z = store.ClaimPendingScore("z", t, t + lease);
    ASSERT_TRUE(x && y && z);
    EXPECT_EQ(x->id, shortGame.id);
    EXPECT_EQ(y->id, bobs);
    EXPECT_EQ(z->id, longGame.id);
    EXPECT_EQ(x->attempts, 1);
    EXPECT_TRUE(z->background);
    EXPECT_FALSE(store.ClaimPendingScore("w", t, t + lease));
    EXPECT_EQ(store.CountPending(t).held, 3);
    EXPECT_EQ(store.CountPending(t).claimable, 0);

    // x renews; the others' leases end, and their scores go to the next to ask.
    EXPECT_EQ(store.RenewClaims("x", t + 2 * lease), 1);
    EXPECT_EQ(store.CountPending(t + lease).claimable, 2);
    auto taken = store.ClaimPendingScore("w", t + lease, t + 2 * lease);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->id, bobs);
    EXPECT_EQ(taken->attempts, 2);

    // Let go by its holder alone; then it waits out its back-off.
    store.Unclaim(bobs, "y", t + lease);
    EXPECT_EQ(store.CountPending(t + lease).claimable, 1) << "y holds it no more";
    store.Unclaim(bobs, "w", t + 5 * lease);
    EXPECT_EQ(store.CountPending(t + lease).claimable, 1) << "its back-off holds it";
    auto next = store.ClaimPendingScore("v", t + lease, t + 2 * lease);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->id, longGame.id) << "the one in its back-off waits";
    for (const char* holder : {"x", "v"}) EXPECT_EQ(store.RenewClaims(holder, t + 100 * lease), 1);
    EXPECT_FALSE(store.ClaimPendingScore("u", t + 5 * lease - 1, t + 6 * lease));
    auto after = store.ClaimPendingScore("u", t + 5 * lease, t + 6 * lease);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->id, bobs);
    EXPECT_EQ(after->attempts, 3);
}

void HealthAndMetricsAnswer(ApiHarness& h) {
    ApiReply health = h.Call("GET", "/healthz");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body["status"], "ok");
    auto [ann, a] = h.SignUp("Ann");
    h.Score(a, 5);
    h.Call("GET", "/v1/me");
    ApiReply metrics = h.Call("GET", "/metrics");
    ASSERT_EQ(metrics.status, 200);
    const std::string text = metrics.body.get<std::string>();
    EXPECT_NE(text.find("velk_requests_total{route=\"POST /v1/players\",status=\"201\"} 1"), std::string::npos) << text;
    EXPECT_NE(text.find("velk_requests_total{route=\"GET /v1/me\",status=\"401\"} 1"), std::string::npos);
    EXPECT_NE(text.find("velk_request_errors_total{route=\"GET /v1/me\"} 1"), std::string::npos);
    EXPECT_NE(text.find("velk_request_seconds_count{route=\"POST /v1/leaderboards/{board}/scores\"} 1"), std::string::npos);
    EXPECT_EQ(text.find(a), std::string::npos) << "no token in the metrics";
}

}  // namespace

const std::vector<ApiCase>& ApiCases() {
    static const std::vector<ApiCase> cases = {
        {"SignUpGivesATokenThatOnlyItsPlayerHolds", SignUpGivesATokenThatOnlyItsPlayerHolds},
        {"PlayerNamesAreChecked", PlayerNamesAreChecked},
        {"LinkCodesSignInOnceAsTheSamePlayer", LinkCodesSignInOnceAsTheSamePlayer},
        {"ScoresKeepEachPlayersBestAndRankIt", ScoresKeepEachPlayersBestAndRankIt},
        {"AroundMeFindsThePlayerOutsideTheTop", AroundMeFindsThePlayerOutsideTheTop},
        {"RanksStayExactAcrossBuckets", RanksStayExactAcrossBuckets},
        {"SavedGamesMoveByRevision", SavedGamesMoveByRevision},
        {"NoPlayerTouchesAnothersData", NoPlayerTouchesAnothersData},
        {"MalformedRequestsAreRefusedAndStoreNothing", MalformedRequestsAreRefusedAndStoreNothing},
        {"ManyRequestsFromOneAddressOrTokenAreSlowedDown", ManyRequestsFromOneAddressOrTokenAreSlowedDown,
         {2, 4, 2, 4}},
        {"RefusalsSayWhenToComeBack", RefusalsSayWhenToComeBack, {0.25, 2, 0.25, 2}},
        {"HealthAndMetricsAnswer", HealthAndMetricsAnswer},
        {"UnknownBoardsAreNotFound", UnknownBoardsAreNotFound},
        {"SavedGamesStayWithinTheirQuota", SavedGamesStayWithinTheirQuota, Quotas()},
        {"TokensExpireUnlessUsedAndCanBeRevoked", TokensExpireUnlessUsedAndCanBeRevoked, Quotas()},
        {"LinkCodeGuessesAreBoundedForEachCodeAndOverall", LinkCodeGuessesAreBoundedForEachCodeAndOverall, Quotas()},
        {"HeldScoresAreClaimedOnceUntilTheirLeaseEnds", HeldScoresAreClaimedOnceUntilTheirLeaseEnds},
    };
    return cases;
}

}  // namespace velk::test
