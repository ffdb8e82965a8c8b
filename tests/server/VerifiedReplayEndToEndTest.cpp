// The real game as the verifier: a headless game's own replay is verified and shown, and the
// same replay with its score raised, one input moved or its bytes damaged is refused.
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

ApiReply Submit(ApiHarness& h, const std::string& token, int64_t score, const std::string& replay) {
    const std::vector<uint8_t> bytes(replay.begin(), replay.end());
    return h.Call("POST", "/v1/leaderboards/main/scores",
                  json{{"score", score}, {"replay", wire::Base64Encode(bytes)}}.dump(), token);
}

// The replay's recording with one aimed shot, the middle one of the game, dragged 120 pixels to
// the side: its volley flies elsewhere and the game plays differently from there on. (An aim is
// a press, the moves while held and the release; the first few of a run are in the help pages.)
std::string WithOneShotMoved(const std::string& replay) {
    std::optional<std::string> text = Inflate(std::string_view(replay).substr(kReplayHeader.size()), 64u << 20);
    if (!text) return "";
    std::vector<std::string> lines;
    std::stringstream in(*text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // [first, last] line of each drag: a press off the buttons' whole-pixel spots to its release.
    std::vector<std::pair<size_t, size_t>> drags;
    std::optional<size_t> start;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::stringstream words(lines[i]);
        std::string frame, action, x;
        words >> frame >> action >> x;
        if (action == "down" && x.find('.') != std::string::npos) start = i;
        if (action == "up" && start) {
            drags.emplace_back(*start, i);
            start.reset();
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

TEST(VerifiedReplayEndToEnd, AnHonestGameIsVerifiedAndAnAlteredOneRefused) {
    TempFolder folder;
    // One whole game and the start of the next, played by the autoplay bot.
    const std::string game = folder / "game";
    ASSERT_EQ(RunToEnd({VELK_BINARY, "--headless", "--autoplay", "--seed", "7", "--frames", "2500", "--data-dir", game},
                       folder / "game.log"),
              0)
        << ReadWholeFile(folder / "game.log");
    std::vector<std::filesystem::path> replays;
    for (const auto& entry : std::filesystem::directory_iterator(game + "/replays")) replays.push_back(entry.path());
    ASSERT_FALSE(replays.empty()) << "the game kept no replay";
    std::sort(replays.begin(), replays.end());
    const std::string replay = ReadWholeFile(replays.front().string());
    ASSERT_EQ(replay.compare(0, kReplayHeader.size(), kReplayHeader), 0);
    // The game's own word on its score: the best score of the record after its first game.
    const std::string log = ReadWholeFile(folder / "game.log");
    const std::regex best("\"m_MaxScore\":(\\d+)");
    int64_t score = -1;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), best); it != std::sregex_iterator(); ++it) {
        score = std::max<int64_t>(score, std::stoll((*it)[1]));
    }
    ASSERT_GT(score, 0) << "the game's log names no score";

    std::filesystem::create_directory(folder / "work");
    server::VerifierSettings verifier;
    verifier.program = VELK_BINARY;
    verifier.workers = 1;
    verifier.cpuSeconds = 60;
    verifier.wallSeconds = 120;
    verifier.tempRoot = folder / "work";
#if defined(__SANITIZE_ADDRESS__)
    verifier.memoryBytes = 0;  // the sanitizer reserves far more address space than any cap
#endif
    ApiHarness h(server::OpenStore("sqlite:" + (folder / "service.db"), 2), ApiHarness::Unlimited(), verifier);
    auto [ann, a] = h.SignUp("Ann");
    auto [eve, e] = h.SignUp("Eve");

    ApiReply honest = Submit(h, a, score, replay);
    ASSERT_EQ(honest.status, 200) << honest.body.dump();
    EXPECT_EQ(honest.body["verified"], true);
    ApiReply top = h.Call("GET", "/v1/leaderboards/main", "", e);
    ASSERT_EQ(top.body["rows"].size(), 1u);
    EXPECT_EQ(top.body["rows"][0], (json{{"rank", 1}, {"name", "Ann"}, {"score", score}, {"me", false}, {"verified", true}}));
    ApiReply watched = h.Call("GET", "/v1/leaderboards/main/replays/" + std::to_string(ann), "", e);
    ASSERT_EQ(watched.status, 200);
    EXPECT_TRUE(watched.body.get<std::string>() == replay) << "the replay comes back as it was sent";

    ApiReply raised = Submit(h, e, score + 1, replay);
    EXPECT_EQ(raised.status, 422);
    EXPECT_EQ(raised.body["error"], wire::kReplayMismatch);
    const std::string moved = WithOneShotMoved(replay);
    ASSERT_FALSE(moved.empty()) << "no aimed shot in the replay to move";
    ApiReply altered = Submit(h, e, score, moved);
    EXPECT_EQ(altered.status, 422) << altered.body.dump();
    std::string damaged = replay;
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x5a);
    ApiReply broken = Submit(h, e, score, damaged);
    EXPECT_EQ(broken.status, 422) << broken.body.dump();
    EXPECT_EQ(broken.body["error"], wire::kReplayInvalid);

    top = h.Call("GET", "/v1/leaderboards/main", "", e);
    EXPECT_EQ(top.body["total"], 1) << "nothing of Eve's was kept";
    EXPECT_TRUE(std::filesystem::is_empty(folder / "work")) << "every run's folder is gone";
}

}  // namespace
}  // namespace velk::test
