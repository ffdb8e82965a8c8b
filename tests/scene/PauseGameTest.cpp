// The suspended game across launches of the whole app: killed mid-volley and started again, left
// through the lobby, and damaged files found at launch.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "HeadlessApp.h"
#include "PauseGameSupport.h"
#include "frontend/UIManager.h"
#include "persistence/PauseGameFile.h"
#include "platform/core/Layers.h"
#include "playfield/GameManager.h"
#include "playfield/UnitCollision.h"

extern char** environ;

namespace velk {
namespace {

using Json = nlohmann::json;

constexpr uint64_t kSeed = 7;

Json ReadJson(const std::string& path) {
    auto text = ReadFileText(path);
    EXPECT_TRUE(text.has_value()) << "no " << path;
    return Json::parse(text.value_or("{}"), nullptr, false);
}

// velk with these arguments in the background, its output dropped.
pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::string binary = VELK_BINARY;
    argv.push_back(binary.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0) << "cannot start " << binary;
    return rc == 0 ? pid : -1;
}

int RunToEnd(const std::vector<std::string>& args) {
    pid_t pid = Spawn(args);
    if (pid < 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Volley {
    long start = 0, end = 0;  // frames: released, last ball back
    int turn = 0;
};

// The same run as the child's, in this process: where its volleys are, by frame.
std::vector<Volley> VolleysOf(uint64_t seed, long frames) {
    const std::string dir = test::TempDataDir("kill-probe");
    test::WriteRecordHelpSeen(dir);
    AppOptions o = test::HeadlessApp::Options(dir, seed);
    o.autoplay = true;
    test::HeadlessApp app(o);
    std::vector<Volley> volleys;
    bool inVolley = false;
    for (long frame = 1; frame <= frames; ++frame) {
        app.Frames(1);
        GameManager* gm = GameManager::Instance();
        const bool shooting = gm && gm->m_ShotMode && !GameManager::m_ReStartGame;
        if (shooting && !inVolley) volleys.push_back({app->frame(), 0, gm->m_GameStepCount});
        if (!shooting && inVolley) volleys.back().end = app->frame();
        inVolley = shooting;
    }
    if (inVolley) volleys.pop_back();
    return volleys;
}

// The app killed with SIGKILL while its balls are in flight comes back, at the next launch in the
// same folder, exactly as the turn that was cut off had opened.
TEST(PauseGameScene, AGameKilledMidVolleyResumesAtTheStartOfItsTurn) {
    // A long volley a few turns in, found on the same run played here.
    const std::vector<Volley> volleys = VolleysOf(kSeed, 4000);
    const Volley* cut = nullptr;
    for (const Volley& v : volleys) {
        if (v.turn >= 3 && v.end - v.start >= 40) {
            cut = &v;
            break;
        }
    }
    ASSERT_NE(cut, nullptr) << "the autoplay run has no long volley after turn 3 (" << volleys.size()
                            << " volleys)";
    const long from = cut->start + 5;
    const long to = cut->end - 10;

    // A busy machine may let the child run past the volley before the kill lands: try again then.
    std::string dir;
    PauseGameFile f;
    bool landed = false;
    for (int attempt = 0; attempt < 3 && !landed; ++attempt) {
        dir = test::TempDataDir("kill-" + std::to_string(attempt));
        test::WriteRecordHelpSeen(dir);
        const std::string live = dir + "/live.json";
        {
            // A dump every frame of the volley: the last one on disk tells where the kill landed.
            std::ofstream script(dir + "/script.txt");
            for (long frame = from; frame <= to; ++frame) script << frame << " dump " << live << "\n";
        }
        pid_t child = Spawn({"--headless", "--autoplay", "--seed", std::to_string(kSeed), "--data-dir", dir,
                             "--script", dir + "/script.txt"});
        ASSERT_GT(child, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!FileExists(live) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the run ended before it was killed";

        const Json at = ReadJson(live);
        ASSERT_TRUE(at.is_object());
        const Json& gmAt = at["state"]["GameManager"];
        ASSERT_TRUE(gmAt["m_ShotMode"].get<bool>())
            << "the dump at frame " << at["frame"] << " is not in a volley";
        const int turn = gmAt["m_GameStepCount"].get<int>();
        EXPECT_EQ(turn, cut->turn) << "the child played the same run";
        RecordProperty("killedAtFrame", at["frame"].dump());
        RecordProperty("volleyFrames", std::to_string(from) + ".." + std::to_string(to));

        // On disk: the turn-ready moment of the turn that was cut off, written whole.
        PauseGameDecodeResult stored = PauseGameFile::Decode(test::PauseBytes(dir));
        ASSERT_TRUE(stored.ok) << stored.error;
        f = stored.file;
        ASSERT_TRUE(f.HoldsGameToResume());
        // A later turn on disk means the kill came after the volley.
        landed = f.m_GameStepCount == turn && at["frame"].get<long>() < to;
    }
    ASSERT_TRUE(landed) << "no kill landed inside the volley in three tries";
    EXPECT_FALSE(f.m_ShotMode);
    EXPECT_FALSE(f.m_BollShot);

    // The next launch, without the bot: it must not fire the resumed turn.
    ASSERT_EQ(RunToEnd({"--headless", "--seed", std::to_string(kSeed), "--frames", "150", "--data-dir", dir,
                        "--dump", dir + "/after.json"}),
              0);
    const Json after = ReadJson(dir + "/after.json");
    ASSERT_TRUE(after.is_object());
    const Json& gm = after["state"]["GameManager"];
    ASSERT_TRUE(gm.is_object()) << "the play screen did not come back";
    EXPECT_EQ(after["state"]["UIManager"]["m_CurrentScene"], 1);
    EXPECT_EQ(gm["m_GameStepCount"], f.m_GameStepCount);
    EXPECT_EQ(gm["m_GameScorePoint"], f.m_GameScorePoint);
    EXPECT_EQ(gm["m_CrushBlockCount"], f.m_CrushBlockCount);
    EXPECT_EQ(gm["m_TotalBollCout"], f.m_TotalBollCout);
    EXPECT_EQ(gm["m_BallObjectList"], std::min(f.m_TotalBollCout, 200));
    EXPECT_EQ(gm["m_SelectBallType"], f.m_SelectBallType);
    EXPECT_FALSE(gm["m_ShotMode"].get<bool>());
    EXPECT_NEAR(gm["m_ShortStartPos"][0].get<float>(), f.m_ShortStartPos.ToVector().x, 1e-4);
    EXPECT_NEAR(gm["m_ShortStartPos"][1].get<float>(), f.m_ShortStartPos.ToVector().y, 1e-4);
    EXPECT_EQ(gm["m_ObjectList"], static_cast<int>(test::BoardOf(f, test::kItemLayer).size()));
    if (gm.contains("board")) {
        // Every object where the file put it, with its hit points on its label.
        std::vector<test::BoardCell> shown;
        for (const Json& o : gm["board"]) {
            const float x = o["m_vDestPos"][0].get<float>(), y = o["m_vDestPos"][1].get<float>();
            const int hp = o["name"] == "Block" ? o["m_HP"].get<int>() : 0;
            if (o["name"] == "Block") {
                EXPECT_EQ(o["label"], std::to_string(hp));
            }
            shown.push_back({static_cast<int>(std::lround((y - 1.5f) / 3)),
                             static_cast<int>(std::lround((x + 12.5f) / 5)), o["name"].get<std::string>(),
                             LayerFromName(o["layer"].get<std::string>()), hp});
        }
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, test::BoardOf(f, test::kItemLayer));
    }
    EXPECT_EQ(after["state"]["UnitCollision"]["m_BallType"], f.m_BallType);
    EXPECT_EQ(after["state"]["UIManager"]["m_arrItemUse"][0], f.m_arrItemUse[0]);
    EXPECT_EQ(after["state"]["UIManager"]["m_arrItemUse"][1], f.m_arrItemUse[1]);
    // Its own turn-ready moment wrote the game again: the same bytes, board and all.
    EXPECT_EQ(test::PauseBytes(dir), test::WithoutUnrebuiltCells(f).Encode());
}

TEST(PauseGameScene, AGameLeftThroughTheLobbyIsNotResumed) {
    const std::string dir = test::TempDataDir("lobby");
    test::WriteRecordHelpSeen(dir);
    {
        AppOptions o = test::HeadlessApp::Options(dir, kSeed);
        o.autoplay = true;
        test::HeadlessApp app(o);
        // A fresh install: nothing to resume, the lobby shows.
        app.Frames(3);
        ASSERT_NE(UIManager::Instance(), nullptr);
        EXPECT_EQ(UIManager::Instance()->m_CurrentScene, eLobyScene);
        EXPECT_FALSE(FileExists(test::PausePath(dir)));

        for (int i = 0; i < 4000; ++i) {
            app.Frames(1);
            GameManager* gm = GameManager::Instance();
            if (gm && gm->m_GameStepCount >= 3 && !gm->m_ShotMode && gm->m_fBlockMove == 0) break;
        }
        PauseGameDecodeResult playing = PauseGameFile::Decode(test::PauseBytes(dir));
        ASSERT_TRUE(playing.ok) << playing.error;
        ASSERT_TRUE(playing.file.HoldsGameToResume()) << "no game in progress on disk";
        UIManager::Instance()->GamePlayExit();
    }
    const std::vector<uint8_t> left = test::PauseBytes(dir);
    PauseGameDecodeResult exited = PauseGameFile::Decode(left);
    ASSERT_TRUE(exited.ok) << exited.error;
    EXPECT_FALSE(exited.file.savemode) << "leaving for the lobby clears the resume flag";

    test::HeadlessApp again(test::HeadlessApp::Options(dir, kSeed));
    again.Frames(90);
    EXPECT_EQ(UIManager::Instance()->m_CurrentScene, eLobyScene);
    EXPECT_EQ(GameManager::Instance(), nullptr) << "the play screen was never entered";
    EXPECT_EQ(test::PauseBytes(dir), left);
}

// Whatever is found at launch, the app starts, says why in the log, and resumes nothing.
TEST(PauseGameScene, DamagedFilesAtLaunchAreSurvived) {
    const std::vector<uint8_t> good = test::SampleGame().Encode();
    std::vector<uint8_t> noise(320);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 131 + 7);
    noise[0] = 1;
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"cut off at 100 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 100)},
        {"only the resume flag", {1}},
        {"320 bytes of noise", noise},
        {"a block on no tier",
         [&] {
             auto b = good;
             test::PutI32(b, 48 + 4 * 65, (9 << 16) | (5 << 8) | 1);
             return b;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = test::TempDataDir("damaged");
        test::WriteRecordHelpSeen(dir);
        test::WritePauseFile(dir, c.bytes);
        test::LogLines log;
        test::HeadlessApp app(test::HeadlessApp::Options(dir, kSeed));
        app.Frames(10);
        EXPECT_TRUE(log.Has("gamedata001.bin")) << "logged\n" << log.All();
        if (GameManager* gm = GameManager::Instance()) {
            EXPECT_EQ(gm->m_GameStepCount, 1) << "a new game, not the file's";
            EXPECT_EQ(gm->m_TotalBollCout, 1);
            EXPECT_EQ(gm->m_GameScorePoint, 0);
            EXPECT_FALSE(GameManager::m_ReStartGame);
        }
        app.Frames(60);
        EXPECT_GT(app->frame(), 60) << "the app runs on";
    }
}

}  // namespace
}  // namespace velk
