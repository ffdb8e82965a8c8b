// Scores that carry their game's replay and ticket, through the API with the stand-in verifier, on
// both back ends: tickets issued for the starts a player has earned, a ticket that does not fit
// refused before any verifier runs, each verdict settled its own way whether at once or held,
// long games in the background, a board of verified scores only, and the replays themselves.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "ApiSuite.h"
#include "StandInReplay.h"
#include "platform/services/gameservice/HttpWire.h"
#include "support/ServiceHarness.h"

namespace velk::test {
namespace {

using nlohmann::json;

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }
std::string B64(const std::string& text) { return wire::Base64Encode(Bytes(text)); }

ApiReply IssueTicket(ApiHarness& h, const std::string& token, const json& body) {
    return h.Call("POST", "/v1/games", body.dump(), token);
}

// A ticket for a game of `board` from `stage` with `balls`: the service's whole answer.
json Ticket(ApiHarness& h, const std::string& token, const std::string& board = "main", int stage = 0, int balls = 0) {
    ApiReply r = IssueTicket(h, token, {{"board", board}, {"stage", stage}, {"balls", balls}});
    EXPECT_EQ(r.status, 201) << r.body.dump();
    return r.status == 201 ? r.body : json{{"ticket", ""}, {"seed", 0}};
}

std::string TicketFor(ApiHarness& h, const std::string& token, const std::string& board = "main", int stage = 0,
                      int balls = 0) {
    return Ticket(h, token, board, stage, balls)["ticket"].get<std::string>();
}

std::string SeedOf(const json& ticket) { return std::to_string(ticket["seed"].get<uint64_t>()); }
std::string IdOf(const json& ticket) { return ticket["ticket"].get<std::string>(); }

ApiReply ScoreWithTicket(ApiHarness& h, const std::string& token, int64_t score, const std::string& replay,
                         const std::string& ticket, const std::string& board = "main") {
    return h.Call("POST", "/v1/leaderboards/" + board + "/scores",
                  json{{"score", score}, {"replay", B64(replay)}, {"ticket", ticket}}.dump(), token);
}

// A game played from a ticket of its own.
ApiReply ScoreWithReplay(ApiHarness& h, const std::string& token, int64_t score, const std::string& replay,
                         const std::string& board = "main") {
    return ScoreWithTicket(h, token, score, replay, TicketFor(h, token, board), board);
}

json Top(ApiHarness& h, const std::string& token, const std::string& board = "main") {
    return h.Call("GET", "/v1/leaderboards/" + board, "", token, {{"top", "10"}}).body;
}

json Row(int64_t rank, const std::string& name, int64_t score, bool me, bool verified, int stage = 0, int balls = 0) {
    return {{"rank", rank},     {"name", name},   {"score", score}, {"me", me},
            {"verified", verified}, {"stage", stage}, {"balls", balls}};
}

bool Contains(const json& text, const std::string& part) {
    return text.is_string() && text.get<std::string>().find(part) != std::string::npos;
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
    int queue = 1;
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
    EXPECT_EQ(top["rows"][0], Row(1, "Ann", 500, true, true));
    EXPECT_EQ(top["rows"][1], Row(2, "Bob", 300, false, false));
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

void TicketsAreIssuedForTheStartsAPlayerHasEarned(ApiHarness& h, const std::string&) {
    auto [ann, a] = h.SignUp("Ann");
    ApiReply first = IssueTicket(h, a, {{"board", "main"}});
    ASSERT_EQ(first.status, 201) << first.body.dump();
    EXPECT_TRUE(wire::IsValidTicketId(first.body["ticket"].get<std::string>())) << first.body.dump();
    const uint64_t seed = first.body["seed"].get<uint64_t>();
    EXPECT_GE(seed, 1u);
    EXPECT_LE(seed, wire::kMaxTicketSeed);
    json rest = first.body;
    rest.erase("ticket");
    rest.erase("seed");
    EXPECT_EQ(rest, (json{{"stage", 0}, {"balls", 0}, {"board", "main"}})) << "stage and balls default to 0";
    ApiReply second = IssueTicket(h, a, {{"board", "main"}, {"stage", 0}, {"balls", 2047}});
    ASSERT_EQ(second.status, 201) << second.body.dump();
    EXPECT_NE(second.body["ticket"], first.body["ticket"]);
    EXPECT_NE(second.body["seed"], first.body["seed"]);
    EXPECT_EQ(second.body["balls"], 2047);

    struct Bad {
        std::string body;
        int status;
        const char* error;
    };
    const std::vector<Bad> bad = {
        {"{", 400, wire::kBadRequest},
        {"{}", 400, wire::kBadRequest},
        {json{{"board", 5}}.dump(), 400, wire::kBadRequest},
        {json{{"board", "bad name"}}.dump(), 400, wire::kBadRequest},
        {json{{"board", std::string(65, 'b')}}.dump(), 400, wire::kBadRequest},
        {json{{"board", "main"}, {"stage", -1}}.dump(), 400, wire::kBadRequest},
        {json{{"board", "main"}, {"stage", 1.5}}.dump(), 400, wire::kBadRequest},
        {json{{"board", "main"}, {"stage", "99"}}.dump(), 400, wire::kBadRequest},
        {json{{"board", "main"}, {"stage", wire::kMaxTicketStage + 1}}.dump(), 400, wire::kBadRequest},
        {json{{"board", "main"}, {"balls", -1}}.dump(), 400, wire::kBadRequest},
        {json{{"board", "main"}, {"balls", 2048}}.dump(), 400, wire::kBadRequest},
        {json{{"board", "main"}, {"balls", "1"}}.dump(), 400, wire::kBadRequest},
        {json{{"board", "main"}, {"stage", 99}}.dump(), 403, wire::kStartNotEarned},
        {json{{"board", "main"}, {"stage", 1}}.dump(), 403, wire::kStartNotEarned},
    };
    for (const Bad& b : bad) {
        ApiReply r = h.Call("POST", "/v1/games", b.body, a);
        EXPECT_EQ(r.status, b.status) << b.body;
        EXPECT_EQ(r.body["error"], b.error) << b.body;
    }
    EXPECT_EQ(h.Call("POST", "/v1/games", json{{"board", "main"}}.dump()).status, 401);
    EXPECT_EQ(h.Call("GET", "/v1/games", "", a).status, 405);

    // A verified game that ended on turn T reached stage T - 10; from 100 on, the stage before
    // that hundred (and each such stage below it) may start a game.
    struct Earned {
        int64_t turns;
        int stage;
        int status;
    };
    const Earned table[] = {
        {109, 99, 403}, {110, 99, 201},  {110, 199, 403}, {110, 98, 403},  {110, 100, 403},
        {120, 99, 201}, {120, 199, 403}, {210, 199, 201}, {210, 99, 201}, {210, 299, 403},
    };
    int n = 0;
    for (const Earned& e : table) {
        SCOPED_TRACE("a game of " + std::to_string(e.turns) + " turns, stage " + std::to_string(e.stage));
        auto [id, token] = h.SignUp("E" + std::to_string(++n));
        ASSERT_EQ(ScoreWithReplay(h, token, 100, "play 100 " + std::to_string(e.turns)).body["verified"], true);
        ApiReply r = IssueTicket(h, token, {{"board", "main"}, {"stage", e.stage}, {"balls", 3}});
        EXPECT_EQ(r.status, e.status) << r.body.dump();
        if (e.status == 403) {
            EXPECT_EQ(r.body["error"], wire::kStartNotEarned);
        } else {
            EXPECT_EQ(r.body["stage"], e.stage);
            EXPECT_EQ(r.body["balls"], 3);
        }
    }
    // The best verified game counts, whichever board it was on; a shorter one after takes
    // nothing away, and a game kept unverified, or another player's, earns nothing.
    auto [dan, d] = h.SignUp("Dan");
    ASSERT_EQ(ScoreWithReplay(h, d, 100, "play 100 210", "other").body["verified"], true);
    ASSERT_EQ(ScoreWithReplay(h, d, 50, "play 50 20").body["verified"], true);
    EXPECT_EQ(IssueTicket(h, d, {{"board", "main"}, {"stage", 199}}).status, 201);
    auto [eve, e] = h.SignUp("Eve");
    EXPECT_EQ(ScoreWithReplay(h, e, 100, "refuse its game does not end").body["verified"], false);
    EXPECT_EQ(IssueTicket(h, e, {{"board", "main"}, {"stage", 99}}).status, 403);
    EXPECT_EQ(IssueTicket(h, a, {{"board", "main"}, {"stage", 99}}).status, 403);
}

void AGameIsVerifiedFromTheStartItsTicketGranted(ApiHarness& h, const std::string&) {
    auto [ann, a] = h.SignUp("Ann");
    auto [bob, b] = h.SignUp("Bob");
    ASSERT_EQ(ScoreWithReplay(h, a, 100, "play 100 120").body["verified"], true);
    const json ticket = Ticket(h, a, "main", 99, 5);
    // The verifier plays from the ticket's start: a replay of a game from another seed proves
    // nothing, and is kept unverified.
    ApiReply other = ScoreWithReplay(h, b, 40, "seeded 12345 0 0 40 30");
    EXPECT_EQ(other.status, 200);
    EXPECT_EQ(other.body["verified"], false);
    EXPECT_TRUE(Contains(other.body["reason"], "another start")) << other.body.dump();
    ApiReply own =
        ScoreWithTicket(h, a, 900, "seeded " + SeedOf(ticket) + " 99 5 900 150", IdOf(ticket));
    ASSERT_EQ(own.status, 200) << own.body.dump();
    EXPECT_EQ(own.body, (json{{"best", 900}, {"rank", 1}, {"verified", true}}));

    // Its row shows that start; a row without a ticket shows none.
    json top = Top(h, b);
    EXPECT_EQ(top["rows"][0], Row(1, "Ann", 900, false, true, 99, 5));
    EXPECT_EQ(top["rows"][1], Row(2, "Bob", 40, true, false));
    ApiReply around = h.Call("GET", "/v1/leaderboards/main", "", b, {{"around", "me"}, {"radius", "1"}});
    ASSERT_EQ(around.body["rows"].size(), 2u) << around.body.dump();
    EXPECT_EQ(around.body["rows"][0], Row(1, "Ann", 900, false, true, 99, 5));
    around = h.Call("GET", "/v1/leaderboards/main", "", a, {{"around", "me"}, {"radius", "1"}});
    EXPECT_EQ(around.body["rows"][0], Row(1, "Ann", 900, true, true, 99, 5)) << "the player's own row too";
    // A better score alone replaces the row, and the start with it.
    h.Score(a, 1000);
    EXPECT_EQ(Top(h, b)["rows"][0], Row(1, "Ann", 1000, false, false));
}

void ATicketThatDoesNotFitIsRefusedBeforeAnyVerifierRuns(ApiHarness& h, const std::string& folder) {
    auto [ann, a] = h.SignUp("Ann");
    auto [bob, b] = h.SignUp("Bob");
    // Every run of this replay leaves a line behind.
    const std::string runs = folder + "/runs.txt";
    const std::string replay = "note " + runs + " run 500 20";
    const std::string bobs = TicketFor(h, b), otherBoard = TicketFor(h, a, "other");
    std::string upper = bobs;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct Bad {
        const char* what;
        json ticket;
        int status;
        const char* error;
    };
    const std::vector<Bad> cases = {
        {"never issued", std::string(32, 'a'), 422, wire::kTicketUnknown},
        {"not a ticket's id", "../../tickets", 422, wire::kTicketUnknown},
        {"another's in capitals", upper, 422, wire::kTicketUnknown},
        {"not text", 5, 400, wire::kBadRequest},
        {"another player's", bobs, 403, wire::kTicketNotYours},
        {"another board's", otherBoard, 422, wire::kTicketMismatch},
    };
    for (const Bad& c : cases) {
        ApiReply r = h.Call("POST", "/v1/leaderboards/main/scores",
                            json{{"score", 500}, {"replay", B64(replay)}, {"ticket", c.ticket}}.dump(), a);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body.dump();
        EXPECT_EQ(r.body["error"], c.error) << c.what;
    }
    EXPECT_FALSE(std::filesystem::exists(runs)) << "no verifier ran";
    EXPECT_EQ(Top(h, a)["total"], 0);
    EXPECT_TRUE(h.store().PendingScoreIds().empty());

    // Spent once. The very same score and replay again (a retry after a lost answer) is answered
    // as the first time, without another run; anything else with that ticket is refused.
    const std::string ticket = TicketFor(h, a);
    ApiReply first = ScoreWithTicket(h, a, 500, replay, ticket);
    ASSERT_EQ(first.status, 200) << first.body.dump();
    EXPECT_EQ(first.body, (json{{"best", 500}, {"rank", 1}, {"verified", true}}));
    EXPECT_EQ(ScoreWithTicket(h, a, 500, replay, ticket).body, first.body);
    for (const auto& [score, text] : {std::pair{int64_t{501}, replay}, std::pair{int64_t{500}, replay + " "}}) {
        ApiReply again = ScoreWithTicket(h, a, score, text, ticket);
        EXPECT_EQ(again.status, 409) << again.body.dump();
        EXPECT_EQ(again.body["error"], wire::kTicketUsed);
    }
    EXPECT_EQ(ReadWholeFile(runs), "run\n") << "the verifier ran once";
    // The answer again is the player's best and rank as they are now.
    h.Score(b, 900);
    EXPECT_EQ(ScoreWithTicket(h, a, 500, replay, ticket).body, (json{{"best", 500}, {"rank", 2}, {"verified", true}}));
    EXPECT_EQ(ScoreWithTicket(h, b, 600, "play 600 30", bobs).body["verified"], true)
        << "refused to Ann, Bob's ticket stayed his to spend";

    // Half a proof is none: with a replay alone or a ticket alone the score is kept unverified,
    // and the ticket is not spent.
    const std::string unspent = TicketFor(h, a);
    ApiReply alone = h.Call("POST", "/v1/leaderboards/main/scores",
                            json{{"score", 700}, {"replay", B64("play 700 30")}}.dump(), a);
    EXPECT_EQ(alone.status, 200);
    EXPECT_EQ(alone.body["best"], 700);
    EXPECT_EQ(alone.body["verified"], false);
    EXPECT_TRUE(Contains(alone.body["reason"], "ticket")) << alone.body.dump();
    ApiReply bare = h.Call("POST", "/v1/leaderboards/main/scores", json{{"score", 650}, {"ticket", unspent}}.dump(), a);
    EXPECT_EQ(bare.status, 200);
    EXPECT_EQ(bare.body["verified"], false);
    EXPECT_TRUE(Contains(bare.body["reason"], "replay")) << bare.body.dump();
    EXPECT_EQ(Top(h, a)["rows"][1], Row(2, "Ann", 700, true, false));
    EXPECT_EQ(ScoreWithTicket(h, a, 700, "play 700 30", unspent).body,
              (json{{"best", 700}, {"rank", 2}, {"verified", true}}));
}

void EachVerdictSettlesTheScoreItsOwnWay(ApiHarness& h, const std::string&) {
    struct Outcome {
        const char* replay;
        int status;
        const char* text;  // in the reason, or the error's message
        bool kept;
        bool verified;
    };
    // Claimed: 500 points each.
    const Outcome cases[] = {
        {"play 500 20", 200, nullptr, true, true},
        {"play 400 20", 422, "ends on 400 points", false, false},
        {"play 600 20", 422, "ends on 600 points", false, false},
        {"refuse the game does not end", 200, "the game does not end", true, false},
        {"spin", 200, "CPU", true, false},
        {"old", 200, "another version", true, false},
        // The verifier broke its contract: not the replay's fault, so the score is held and tried
        // again in the background (where it fails again, and waits for the next start).
        {"chatter", 202, nullptr, false, false},
    };
    int n = 0;
    size_t heldLeft = 0;
    for (const Outcome& c : cases) {
        SCOPED_TRACE(c.replay);
        const std::string name = "P" + std::to_string(++n);
        auto [id, token] = h.SignUp(name);
        const std::string ticket = TicketFor(h, token);
        ApiReply r = ScoreWithTicket(h, token, 500, c.replay, ticket);
        EXPECT_EQ(r.status, c.status) << r.body.dump();
        if (c.status == 200) {
            EXPECT_EQ(r.body["best"], 500);
            EXPECT_EQ(r.body["verified"], c.verified) << r.body.dump();
            EXPECT_EQ(r.body.contains("reason"), !c.verified) << r.body.dump();
        } else if (c.status == 422) {
            EXPECT_EQ(r.body["error"], wire::kReplayMismatch);
        } else {
            EXPECT_EQ(r.body, (json{{"pending", true}, {"score", 500}}));
            ++heldLeft;
        }
        if (c.text) {
            EXPECT_TRUE(Contains(c.status == 200 ? r.body["reason"] : r.body["message"], c.text)) << r.body.dump();
        }
        h.queue()->Drain();
        // A retry after a lost answer gets the same answer; the ticket takes no other score.
        ApiReply again = ScoreWithTicket(h, token, 500, c.replay, ticket);
        EXPECT_EQ(again.status, r.status);
        EXPECT_EQ(again.body, r.body);
        EXPECT_EQ(ScoreWithTicket(h, token, 499, c.replay, ticket).status, 409);
        json around = h.Call("GET", "/v1/leaderboards/main", "", token, {{"around", "me"}, {"radius", "0"}}).body;
        ASSERT_EQ(around["rows"].size(), c.kept ? 1u : 0u) << around.dump();
        if (c.kept) {
            EXPECT_EQ(around["rows"][0]["verified"], c.verified);
        }
    }
    EXPECT_EQ(h.store().PendingScoreIds().size(), heldLeft);

    // What is wrong with the request itself is refused before any of it.
    auto [ann, a] = h.SignUp("Ann");
    const std::string ticket = TicketFor(h, a);
    struct Bad {
        std::string body;
        int status;
    };
    const std::vector<Bad> bad = {
        {json{{"score", 500}, {"replay", "!!!"}, {"ticket", ticket}}.dump(), 400},
        {json{{"score", 500}, {"replay", 5}, {"ticket", ticket}}.dump(), 400},
        {json{{"score", "500"}, {"replay", B64("play 500 20")}, {"ticket", ticket}}.dump(), 400},
        {json{{"score", 500}, {"replay", B64("play 500 20")}, {"ticket", nullptr}}.dump(), 400},
        {json{{"score", 500},
              {"replay", wire::Base64Encode(std::vector<uint8_t>(wire::kMaxReplayBytes + 1, 'p'))},
              {"ticket", ticket}}
             .dump(),
         413},
        {json{{"score", 500}, {"replay", std::string(wire::kMaxScoreBodyBytes, 'A')}}.dump(), 413},
    };
    for (const Bad& b : bad) EXPECT_EQ(h.Call("POST", "/v1/leaderboards/main/scores", b.body, a).status, b.status);
    EXPECT_EQ(ScoreWithTicket(h, a, 500, "play 500 20", ticket).body["verified"], true) << "the ticket was not spent";
    // A score with a replay of up to the cap is taken; other requests keep the smaller body.
    EXPECT_EQ(ScoreWithReplay(h, a, 5, "play 5 1" + std::string(200 * 1024, ' ')).status, 200);
    const std::string big =
        json{{"revision", 0}, {"playedTimeMs", 0}, {"data", std::string(70 * 1024, 'A')}}.dump();
    EXPECT_EQ(h.Call("PUT", "/v1/saved-games/Velk_UserData", big, a).status, 413);
}

void WhenEveryVerifierIsBusyTheScoreIsHeldAndSettledLater(ApiHarness& h, const std::string& folder) {
    auto [ann, a] = h.SignUp("Ann");
    auto [bob, b] = h.SignUp("Bob");
    const std::string annTicket = TicketFor(h, a), bobTicket = TicketFor(h, b);
    {
        BusyVerifier busy(h, folder);
        ApiReply held = ScoreWithTicket(h, a, 700, "play 700 40", annTicket);
        ASSERT_EQ(held.status, 202) << held.body.dump();
        EXPECT_EQ(held.body, (json{{"pending", true}, {"score", 700}}));
        EXPECT_EQ(ScoreWithTicket(h, a, 700, "play 700 40", annTicket).body, held.body) << "asked again, still held";
        EXPECT_EQ(ScoreWithTicket(h, a, 710, "play 710 40", annTicket).status, 409) << "its ticket is reserved";
        ApiReply full = ScoreWithTicket(h, b, 800, "play 800 40", bobTicket);
        EXPECT_EQ(full.status, 503) << "the queue holds one: " << full.body.dump();
        EXPECT_GE(full.retryAfterSeconds, 1);
        EXPECT_EQ(Top(h, a)["total"], 0) << "a held score is not on the board";
        EXPECT_EQ(h.Call("GET", "/v1/leaderboards/main", "", a, {{"around", "me"}}).body["rows"].size(), 0u);
        EXPECT_EQ(h.store().PendingScoreIds().size(), 1u);
    }
    h.queue()->Drain();
    json top = Top(h, a);
    ASSERT_EQ(top["total"], 1);
    EXPECT_EQ(top["rows"][0], Row(1, "Ann", 700, true, true));
    EXPECT_EQ(
        h.Call("GET", "/v1/leaderboards/main/replays/" + std::to_string(ann), "", b).body.get<std::string>(),
        "play 700 40");
    EXPECT_EQ(ScoreWithTicket(h, a, 700, "play 700 40", annTicket).body,
              (json{{"best", 700}, {"rank", 1}, {"verified", true}}))
        << "once settled, asked again, the verdict";
    EXPECT_EQ(ScoreWithTicket(h, b, 800, "play 800 40", bobTicket).body["verified"], true)
        << "turned away, Bob's ticket was not spent";

    // Held scores settle as they would have at once, by the same rule: a replay that plays to
    // another score is refused, any other refusal keeps the score unverified (it is not
    // dropped), and the verifier plays from the ticket's start.
    struct Held {
        const char* name;
        std::string replay;  // SEED stands for the ticket's
        int64_t score;
        bool kept;
        bool verified;
        const char* text;
    };
    const Held cases[] = {
        {"Cat", "refuse broken", 900, true, false, "broken"},
        {"Dan", "play 1 1", 900, false, false, "ends on 1 points"},
        {"Eve", "old", 600, true, false, "another version"},
        {"Fay", "spin", 650, true, false, "CPU"},
        {"Gus", "seeded SEED 0 0 640 40", 640, true, true, nullptr},
        {"Hal", "seeded 1 0 0 630 40", 630, true, false, "another start"},
    };
    int64_t onBoard = 2;
    for (const Held& c : cases) {
        SCOPED_TRACE(c.name);
        auto [id, token] = h.SignUp(c.name);
        const json ticket = Ticket(h, token);
        std::string replay = c.replay;
        if (const size_t at = replay.find("SEED"); at != std::string::npos) replay.replace(at, 4, SeedOf(ticket));
        {
            BusyVerifier busy(h, folder, std::string("gate-") + c.name);
            EXPECT_EQ(ScoreWithTicket(h, token, c.score, replay, IdOf(ticket)).status, 202);
            busy.Open();
            h.queue()->Drain();
        }
        ApiReply settled = ScoreWithTicket(h, token, c.score, replay, IdOf(ticket));
        if (c.kept) {
            EXPECT_EQ(settled.status, 200) << settled.body.dump();
            EXPECT_EQ(settled.body["verified"], c.verified);
            ++onBoard;
        } else {
            EXPECT_EQ(settled.status, 422) << settled.body.dump();
            EXPECT_EQ(settled.body["error"], wire::kReplayMismatch);
        }
        if (c.text) {
            EXPECT_TRUE(Contains(c.kept ? settled.body["reason"] : settled.body["message"], c.text))
                << settled.body.dump();
        }
        json around = h.Call("GET", "/v1/leaderboards/main", "", token, {{"around", "me"}, {"radius", "0"}}).body;
        ASSERT_EQ(around["rows"].size(), c.kept ? 1u : 0u) << around.dump();
        if (c.kept) {
            EXPECT_EQ(around["rows"][0]["verified"], c.verified);
        }
        EXPECT_EQ(around["total"], onBoard);
    }
    EXPECT_TRUE(h.store().PendingScoreIds().empty());
}

// Queue of three: a long game waits behind the short ones.
void ALongGameIsVerifiedInTheBackgroundAfterTheShortOnes(ApiHarness& h, const std::string& folder) {
    const std::string order = folder + "/order.txt";
    // The verifiers' base is 1 s of CPU and a frame costs 0.25 ms: a million frames is a long game.
    const std::string longGame = ReplayOfFrames(1'000'000, "note " + order + " long 800 40");
    const std::string shortGame = ReplayOfFrames(1000, "note " + order + " short 300 20");
    auto [ann, a] = h.SignUp("Ann");
    ApiReply held = ScoreWithReplay(h, a, 800, longGame);
    EXPECT_EQ(held.status, 202) << "with a verifier free, a long game is still held: " << held.body.dump();
    h.queue()->Drain();
    EXPECT_EQ(Top(h, a)["rows"][0], Row(1, "Ann", 800, true, true));
    std::filesystem::remove(order);

    auto [bob, b] = h.SignUp("Bob");
    auto [cat, c] = h.SignUp("Cat");
    {
        BusyVerifier busy(h, folder);
        EXPECT_EQ(ScoreWithReplay(h, b, 800, longGame).status, 202);
        EXPECT_EQ(ScoreWithReplay(h, c, 300, shortGame).status, 202);
    }
    h.queue()->Drain();
    EXPECT_EQ(ReadWholeFile(order), "short\nlong\n") << "the short game held after the long one went first";
    EXPECT_EQ(Top(h, a)["total"], 3);

    // A long game's run gets a CPU budget for its length and the lowest priority; a short one's,
    // the base and the server's own priority.
    auto [dan, d] = h.SignUp("Dan");
    const json ticket = Ticket(h, d);
    const std::string limits = ReplayOfFrames(1'000'000, "limits");
    EXPECT_EQ(ScoreWithTicket(h, d, 100, limits, IdOf(ticket)).status, 202);
    h.queue()->Drain();
    ApiReply slow = ScoreWithTicket(h, d, 100, limits, IdOf(ticket));
    EXPECT_TRUE(Contains(slow.body["reason"], "cpu=251 nice=19 ticket=" + SeedOf(ticket) + "/0/0")) << slow.body.dump();
    ApiReply quick = ScoreWithReplay(h, d, 100, ReplayOfFrames(1000, "limits"));
    EXPECT_EQ(quick.status, 200);
    EXPECT_TRUE(Contains(quick.body["reason"], "cpu=2 nice=" + std::to_string(getpriority(PRIO_PROCESS, 0)) + " "))
        << quick.body.dump();
}

void WhileAScoreIsVerifiedItsTicketIsReserved(ApiHarness& h, const std::string& folder) {
    auto [ann, a] = h.SignUp("Ann");
    const std::string gate = folder + "/slow";
    const std::string slow = "wait " + gate + " 500 20";
    const std::string ticket = TicketFor(h, a);
    auto first = std::async(std::launch::async, [&] { return ScoreWithTicket(h, a, 500, slow, ticket); });
    for (int i = 0; i < 1000 && !std::filesystem::exists(gate + ".started"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The same claim again waits with it; another score cannot take the ticket meanwhile.
    EXPECT_EQ(ScoreWithTicket(h, a, 500, slow, ticket).status, 202);
    ApiReply other = ScoreWithTicket(h, a, 600, "play 600 20", ticket);
    EXPECT_EQ(other.status, 409) << other.body.dump();
    std::ofstream(gate) << "open";
    const ApiReply done = first.get();
    EXPECT_EQ(done.body, (json{{"best", 500}, {"rank", 1}, {"verified", true}}));
    EXPECT_EQ(ScoreWithTicket(h, a, 500, slow, ticket).body, done.body);
    EXPECT_EQ(Top(h, a)["total"], 1);
    EXPECT_TRUE(h.store().PendingScoreIds().empty());
}

// Queue of four, two a player: one player cannot take every place, and a turned-away score spends nothing.
void OnePlayerTakesAFewPlacesOfTheQueueAndTheOthersTheRest(ApiHarness& h, const std::string& folder) {
    auto [ann, a] = h.SignUp("Ann");
    auto [bob, b] = h.SignUp("Bob");
    auto [cat, c] = h.SignUp("Cat");
    const std::string annLast = TicketFor(h, a), catTicket = TicketFor(h, c);
    {
        BusyVerifier busy(h, folder);
        for (int64_t score : {100, 110}) EXPECT_EQ(ScoreWithReplay(h, a, score, "play " + std::to_string(score) + " 9").status, 202);
        ApiReply share = ScoreWithTicket(h, a, 120, "play 120 9", annLast);
        EXPECT_EQ(share.status, 429) << "Ann's share is taken: " << share.body.dump();
        EXPECT_EQ(share.body["error"], wire::kRateLimited);
        EXPECT_GE(share.retryAfterSeconds, 1);
        for (int64_t score : {200, 210}) {
            EXPECT_EQ(ScoreWithReplay(h, b, score, "play " + std::to_string(score) + " 9").status, 202)
                << "Ann's scores left Bob his places";
        }
        ApiReply full = ScoreWithTicket(h, c, 300, "play 300 9", catTicket);
        EXPECT_EQ(full.status, 503) << "every place is taken: " << full.body.dump();
        EXPECT_EQ(h.store().PendingScoreIds().size(), 4u);
    }
    h.queue()->Drain();
    EXPECT_TRUE(h.store().PendingScoreIds().empty());
    EXPECT_EQ(Top(h, a)["total"], 2);
    // Turned away, the tickets were not spent.
    EXPECT_EQ(ScoreWithTicket(h, a, 120, "play 120 9", annLast).body["verified"], true);
    EXPECT_EQ(ScoreWithTicket(h, c, 300, "play 300 9", catTicket).body["verified"], true);
}

// A run that fails through no fault of the replay's is tried again once its back-off has passed,
// the lease's length doubled with each try; meanwhile the score is held and answered as held.
void AFailedRunIsTriedAgainAfterABackOff(ApiHarness& h, const std::string&) {
    auto [ann, a] = h.SignUp("Ann");
    const std::string ticket = TicketFor(h, a);
    ASSERT_EQ(ScoreWithTicket(h, a, 500, "chatter", ticket).status, 202);
    ASSERT_EQ(h.store().PendingScoreIds().size(), 1u);
    const int64_t id = h.store().PendingScoreIds()[0];
    const int64_t lease = int64_t{h.queue()->leaseMs()};
    struct Step {
        int64_t advanceMs;
        int tries;  // runs begun after it
    };
    const Step steps[] = {{0, 1}, {lease - 1, 1}, {1, 2}, {2 * lease - 1, 2}, {1, 3}, {4 * lease, 4}};
    for (const Step& step : steps) {
        h.nowMs() += step.advanceMs;
        h.queue()->Drain();
        const std::optional<server::PendingScore> held = h.store().ReadPendingScore(id);
        ASSERT_TRUE(held);
        EXPECT_EQ(held->attempts, step.tries) << "after " << step.advanceMs << " ms more";
        EXPECT_EQ(ScoreWithTicket(h, a, 500, "chatter", ticket).status, 202);
    }
}

void ABoardOfVerifiedScoresOnlyRanksWhatItShows(ApiHarness& h, const std::string&) {
    auto [ann, a] = h.SignUp("Ann");
    auto [bob, b] = h.SignUp("Bob");
    auto [cat, c] = h.SignUp("Cat");
    auto [dan, d] = h.SignUp("Dan");
    EXPECT_EQ(h.Score(a, 900).status, 200) << "a score alone is still taken";
    EXPECT_EQ(ScoreWithReplay(h, b, 500, "play 500 120").body, (json{{"best", 500}, {"rank", 1}, {"verified", true}}));
    ScoreWithReplay(h, c, 300, "play 300 20");
    EXPECT_EQ(ScoreWithReplay(h, a, 200, "play 200 10").body, (json{{"best", 200}, {"rank", 3}, {"verified", true}}))
        << "ranked among the verified";
    h.Score(d, 1000);
    json top = Top(h, a);
    EXPECT_EQ(top["total"], 3) << "Dan has no verified score";
    ASSERT_EQ(top["rows"].size(), 3u);
    const char* names[] = {"Bob", "Cat", "Ann"};
    const int64_t scores[] = {500, 300, 200};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(top["rows"][i], Row(i + 1, names[i], scores[i], i == 2, true));
    ApiReply around = h.Call("GET", "/v1/leaderboards/main", "", a, {{"around", "me"}, {"radius", "1"}});
    ASSERT_EQ(around.body["rows"].size(), 2u);
    EXPECT_EQ(around.body["rows"][1], Row(3, "Ann", 200, true, true));
    EXPECT_EQ(around.body["total"], 3);
    EXPECT_EQ(h.Call("GET", "/v1/leaderboards/main", "", d, {{"around", "me"}}).body["rows"].size(), 0u);
    // A kept-unverified score is answered among every score, and not shown.
    ApiReply unverified = ScoreWithReplay(h, d, 1100, "old");
    EXPECT_EQ(unverified.body["rank"], 1);
    EXPECT_EQ(unverified.body["verified"], false);
    EXPECT_EQ(Top(h, a)["total"], 3);

    // Bob's best verified game came from a later start; a higher score of his alone shows nowhere.
    const json ticket = Ticket(h, b, "main", 99, 3);
    EXPECT_EQ(ScoreWithTicket(h, b, 600, "play 600 150", IdOf(ticket)).body,
              (json{{"best", 600}, {"rank", 1}, {"verified", true}}));
    h.Score(b, 2000);
    EXPECT_EQ(Top(h, a)["rows"][0], Row(1, "Bob", 600, false, true, 99, 3));
    around = h.Call("GET", "/v1/leaderboards/main", "", b, {{"around", "me"}, {"radius", "0"}});
    EXPECT_EQ(around.body["rows"][0], Row(1, "Bob", 600, true, true, 99, 3));
}

void WithoutAVerifierAReplayIsKeptUnverified(ApiHarness& h, const std::string&) {
    auto [ann, a] = h.SignUp("Ann");
    ApiReply r = ScoreWithReplay(h, a, 500, "play 500 20");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body["best"], 500);
    EXPECT_EQ(r.body["verified"], false);
    EXPECT_TRUE(Contains(r.body["reason"], "verifies no replays")) << r.body.dump();
    EXPECT_EQ(Top(h, a)["rows"][0], Row(1, "Ann", 500, true, false));
    EXPECT_EQ(h.Score(a, 600).status, 200);
}

const std::vector<VerifiedCase>& VerifiedCases() {
    static const std::vector<VerifiedCase> cases = {
        {"AReplayThatPlaysToTheScoreIsVerifiedAndShown", AReplayThatPlaysToTheScoreIsVerifiedAndShown},
        {"TicketsAreIssuedForTheStartsAPlayerHasEarned", TicketsAreIssuedForTheStartsAPlayerHasEarned},
        {"AGameIsVerifiedFromTheStartItsTicketGranted", AGameIsVerifiedFromTheStartItsTicketGranted},
        {"ATicketThatDoesNotFitIsRefusedBeforeAnyVerifierRuns", ATicketThatDoesNotFitIsRefusedBeforeAnyVerifierRuns},
        {"EachVerdictSettlesTheScoreItsOwnWay", EachVerdictSettlesTheScoreItsOwnWay},
        {"WhenEveryVerifierIsBusyTheScoreIsHeldAndSettledLater",
         WhenEveryVerifierIsBusyTheScoreIsHeldAndSettledLater},
        {"ALongGameIsVerifiedInTheBackgroundAfterTheShortOnes", ALongGameIsVerifiedInTheBackgroundAfterTheShortOnes,
         true, false, 3},
        {"WhileAScoreIsVerifiedItsTicketIsReserved", WhileAScoreIsVerifiedItsTicketIsReserved},
        {"ABoardOfVerifiedScoresOnlyRanksWhatItShows", ABoardOfVerifiedScoresOnlyRanksWhatItShows, true, true},
        {"OnePlayerTakesAFewPlacesOfTheQueueAndTheOthersTheRest",
         OnePlayerTakesAFewPlacesOfTheQueueAndTheOthersTheRest, true, false, 4},
        {"AFailedRunIsTriedAgainAfterABackOff", AFailedRunIsTriedAgainAfterABackOff},
        {"WithoutAVerifierAReplayIsKeptUnverified", WithoutAVerifierAReplayIsKeptUnverified, false},
    };
    return cases;
}

// One verifier, a small queue, short limits.
std::optional<server::VerifierSettings> Verifier(const VerifiedCase& c, const std::string& folder) {
    if (!c.verifier) return std::nullopt;
    server::VerifierSettings s;
    s.program = VELK_VERIFIER_STANDIN;
    s.workers = 1;
    s.queue = c.queue;
    s.queuePerPlayer = 2;
    s.cpuSeconds = 1;
    s.cpuPerFrameMs = 0.25;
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

// After a restart a held score is verified from its ticket's start; one held before tickets has
// nothing to be played from, and is kept unverified.
TEST(VerifiedScores, AHeldScoreOutlivesARestartAndIsSettledAfter) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "work");
    const std::string db = "sqlite:" + (folder / "service.db");
    const VerifiedCase plain{"restart", nullptr};
    std::string token, bobToken, replay;
    json ticket;
    int64_t bob = 0;
    {
        auto h = std::make_unique<ApiHarness>(server::OpenStore(db, 2), ApiHarness::Unlimited(),
                                              Verifier(plain, folder / "work"));
        token = h->SignUp("Ann").second;
        std::tie(bob, bobToken) = h->SignUp("Bob");
        ticket = Ticket(*h, token);
        replay = "seeded " + SeedOf(ticket) + " 0 0 400 20";
        BusyVerifier busy(*h, folder.path());
        ASSERT_EQ(ScoreWithTicket(*h, token, 400, replay, IdOf(ticket)).status, 202);
        // The server stops while the verifier is busy: the run is cut short, the score stays held.
        h->pool()->Cancel();
        busy.Open();
        h.reset();
    }
    {
        auto store = server::OpenStore(db, 1);
        EXPECT_EQ(store->PendingScoreIds().size(), 1u);
        ASSERT_EQ(store->AddPendingScore({0, bob, "main", 300, Bytes("play 300 20"), ""}, "", 0, {}).outcome,
                  server::HoldResult::Outcome::Held);
    }
    ApiHarness again(server::OpenStore(db, 2), ApiHarness::Unlimited(), Verifier(plain, folder / "work"));
    again.queue()->Drain();
    json top = Top(again, token);
    ASSERT_EQ(top["total"], 2);
    EXPECT_EQ(top["rows"][0], Row(1, "Ann", 400, true, true));
    EXPECT_EQ(top["rows"][1], Row(2, "Bob", 300, false, false));
    EXPECT_EQ(ScoreWithTicket(again, token, 400, replay, IdOf(ticket)).body,
              (json{{"best", 400}, {"rank", 1}, {"verified", true}}));
    EXPECT_TRUE(again.store().PendingScoreIds().empty());
    EXPECT_TRUE(std::filesystem::is_empty(folder / "work")) << "no run leaves its folder behind";
}

}  // namespace
}  // namespace velk::test
