// The real game as the verifier: a headless game played from a ticket the service issued is
// verified and shown; a game claimed higher than it ended is refused, and one with an input moved,
// damaged bytes or another ticket's start proves nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "ApiSuite.h"
#include "platform/automation/ReplayFile.h"
#include "platform/io/Compression.h"
#include "platform/services/gameservice/HttpWire.h"
#include "support/ServiceHarness.h"

namespace velk::test {
namespace {

using nlohmann::json;

constexpr std::string_view kReplayHeader = "VELKRPLY\x01";

ApiReply Submit(ApiHarness& h, const std::string& token, int64_t score, const std::string& replay,
                const json& ticket) {
    const std::vector<uint8_t> bytes(replay.begin(), replay.end());
    return h.Call("POST", "/v1/leaderboards/main/scores",
                  json{{"score", score}, {"replay", wire::Base64Encode(bytes)}, {"ticket", ticket["ticket"]}}.dump(),
                  token);
}

// A ticket for a fresh record's game: stage 0, the first ball owned.
json NewTicket(ApiHarness& h, const std::string& token) {
    ApiReply r = h.Call("POST", "/v1/games", json{{"board", "main"}, {"balls", 1}}.dump(), token);
    EXPECT_EQ(r.status, 201) << r.body.dump();
    return r.body;
}

struct Game {
    std::string replay;
    int64_t score = -1;  // the game's own word: the best of the record after its game
};

// One whole game played from `ticket` by the autoplay bot (its length follows the ticket's seed).
Game PlayFrom(const json& ticket, const TempFolder& folder, const std::string& name) {
    const std::string data = folder / name, log = folder / (name + ".log");
    const int code = RunToEnd({VELK_BINARY, "--headless", "--autoplay", "--seed", "7", "--frames", "30000",
                               "--autoplay-games", "1", "--data-dir", data, "--ticket", ticket["ticket"].get<std::string>(), "--ticket-seed",
                               std::to_string(ticket["seed"].get<uint64_t>()), "--ticket-stage", "0", "--ticket-balls",
                               "1"},
                              log);
    EXPECT_EQ(code, 0) << ReadWholeFile(log);
    Game game;
    std::vector<std::filesystem::path> replays;
    if (std::filesystem::is_directory(data + "/replays")) {
        for (const auto& entry : std::filesystem::directory_iterator(data + "/replays")) replays.push_back(entry.path());
    }
    if (replays.empty()) return game;
    std::sort(replays.begin(), replays.end());
    game.replay = ReadWholeFile(replays.front().string());
    const std::string text = ReadWholeFile(log);
    const std::regex best("\"m_MaxScore\":(\\d+)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), best); it != std::sregex_iterator(); ++it) {
        game.score = std::max<int64_t>(game.score, std::stoll((*it)[1]));
    }
    return game;
}

// The replay's recording with one aimed shot, the middle one of the game, dragged 120 pixels to
// the side: its volley flies elsewhere and the game plays differently from there on. (An aim is
// a press, the moves while held and the release; the first few of a run are in the help pages.)
std::string WithOneShotMoved(const std::string& replay) {
    if (replay.size() < kReplayHeader.size()) return "";
    std::optional<std::string> text = Inflate(std::string_view(replay).substr(kReplayHeader.size()), 64u << 20);
    if (!text) return "";
    std::vector<std::string> lines;
    std::stringstream in(*text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // [first, last] line of each drag: a press off the buttons' whole-pixel spots to its release.
    std::vector<std::pair<size_t, size_t>> drags;
    constexpr size_t kNone = std::string::npos;
    size_t start = kNone;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::stringstream words(lines[i]);
        std::string frame, action, x;
        words >> frame >> action >> x;
        if (action == "down" && x.find('.') != std::string::npos) start = i;
        if (action == "up" && start != kNone) {
            drags.emplace_back(start, i);
            start = kNone;
        }
    }
    if (drags.empty()) return "";
    const auto [first, last] = drags[drags.size() / 2];
    for (size_t i = first; i <= last; ++i) {
        std::stringstream words(lines[i]);
        std::string frame, action;
        double x = 0, y = 0;
        words >> frame >> action >> x >> y;
        lines[i] = frame + " " + action + " " + std::to_string(x > 360 ? x - 120 : x + 120) + " " + std::to_string(y);
    }
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return EncodeReplay(out);
}

TEST(VerifiedReplayEndToEnd, AGameFromItsTicketIsVerifiedAndAnAlteredOneIsNot) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "work");
    server::VerifierSettings verifier;
    verifier.program = VELK_BINARY;
    verifier.workers = 1;
    verifier.cpuSeconds = 60;
    verifier.tempRoot = folder / "work";
#if defined(__SANITIZE_ADDRESS__)
    verifier.memoryBytes = 0;  // the sanitizer reserves far more address space than any cap
#endif
    ApiHarness h(server::OpenStore("sqlite:" + (folder / "service.db"), 2), ApiHarness::Unlimited(), verifier);
    auto [ann, a] = h.SignUp("Ann");
    auto [eve, e] = h.SignUp("Eve");

    const json ticket = NewTicket(h, a);
    const Game game = PlayFrom(ticket, folder, "honest");
    ASSERT_FALSE(game.replay.empty()) << "the game kept no replay";
    ASSERT_EQ(game.replay.compare(0, kReplayHeader.size(), kReplayHeader), 0);
    ASSERT_GT(game.score, 0) << "the game's log names no score";
    ApiReply honest = Submit(h, a, game.score, game.replay, ticket);
    ASSERT_EQ(honest.status, 200) << honest.body.dump();
    EXPECT_EQ(honest.body["verified"], true) << honest.body.dump();
    ApiReply top = h.Call("GET", "/v1/leaderboards/main", "", e);
    ASSERT_EQ(top.body["rows"].size(), 1u);
    EXPECT_EQ(top.body["rows"][0], (json{{"rank", 1}, {"name", "Ann"}, {"score", game.score}, {"me", false},
                                         {"verified", true}, {"stage", 0}, {"balls", 1}}));
    ApiReply watched = h.Call("GET", "/v1/leaderboards/main/replays/" + std::to_string(ann), "", e);
    ASSERT_EQ(watched.status, 200);
    EXPECT_TRUE(watched.body.get<std::string>() == game.replay) << "the replay comes back as it was sent";

    // Eve's own game, claimed a point higher than it ended: refused, nothing kept.
    const json raisedTicket = NewTicket(h, e);
    const Game raised = PlayFrom(raisedTicket, folder, "raised");
    ApiReply higher = Submit(h, e, raised.score + 1, raised.replay, raisedTicket);
    EXPECT_EQ(higher.status, 422) << higher.body.dump();
    EXPECT_EQ(higher.body["error"], wire::kReplayMismatch);
    EXPECT_EQ(h.Call("GET", "/v1/leaderboards/main", "", e).body["total"], 1);

    // Altered, or played from another start, a replay proves nothing: never verified.
    const json movedTicket = NewTicket(h, e);
    const std::string moved = WithOneShotMoved(PlayFrom(movedTicket, folder, "moved").replay);
    ASSERT_FALSE(moved.empty()) << "no aimed shot in the replay to move";
    std::string damaged = game.replay;
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x5a);
    const std::pair<const char*, ApiReply> altered[] = {
        {"one shot moved", Submit(h, e, game.score, moved, movedTicket)},
        {"damaged", Submit(h, e, game.score, damaged, NewTicket(h, e))},
        {"another ticket's start", Submit(h, e, game.score, game.replay, NewTicket(h, e))},
    };
    for (const auto& [what, r] : altered) {
        EXPECT_TRUE(r.status == 422 || (r.status == 200 && r.body["verified"] == false)) << what << ": " << r.body.dump();
    }
    top = h.Call("GET", "/v1/leaderboards/main", "", e, {{"top", "10"}});
    for (const json& row : top.body["rows"]) EXPECT_EQ(row["verified"], row["name"] == "Ann") << row.dump();
    EXPECT_TRUE(std::filesystem::is_empty(folder / "work")) << "every run's folder is gone";
}

}  // namespace
}  // namespace velk::test
