// Replays on the real scene: a window's game with uneven frames replays headless frame for frame,
// each finished game keeps a replay the verifier accepts and bad ones it refuses, the result
// screen's replay changes nothing in the data folder, and a seed plays the same twice.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "HeadlessApp.h"
#include "RunVelk.h"
#include "SceneInput.h"
#include "app/AutoPlay.h"
#include "platform/automation/ReplayFile.h"
#include "platform/engine/Clock.h"
#include "platform/io/AtomicFile.h"
#include "platform/io/Compression.h"
#include "frontend/UIManager.h"
#include "platform/audio/AudioDevice.h"
#include "playfield/GameManager.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UISystem.h"
#include "platform/ui/UIWidget.h"

#include <SDL.h>

namespace velk::test {
namespace {

namespace fs = std::filesystem;

// Frame times as a busy desktop gives them: anywhere from 8 to 50 ms, now and then exactly 1/60 s.
class JitterClock : public Clock {
public:
    double NextFrame(int) override {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        const unsigned r = static_cast<unsigned>(m_state >> 33);
        if (r % 5 == 0) return 1.0 / 60.0;
        return 0.008 + (r % 42000) / 1e6;
    }

private:
    uint64_t m_state = 12345;
};

// Every file under `dir` but the log, by path inside it.
std::map<std::string, std::string> FilesOf(const std::string& dir, bool withService = true) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        const std::string rel = fs::relative(e.path(), dir).string();
        if (rel.rfind("velk.log", 0) == 0 || rel == "velk.lock") continue;
        if (!withService && rel.rfind("gameservice.sqlite", 0) == 0) continue;
        std::optional<std::string> text = ReadFileText(e.path().string());
        files[rel] = text.value_or("<unreadable>");
    }
    return files;
}

// The names of the files that differ or are only on one side; empty when none.
std::string Differences(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
    std::string names;
    for (const auto& [name, bytes] : a) {
        auto it = b.find(name);
        if (it == b.end() || it->second != bytes) names += name + " ";
    }
    for (const auto& [name, bytes] : b) {
        if (!a.count(name)) names += name + " ";
    }
    return names;
}

struct FinishedGame {
    std::string replay;
    int score = 0, turns = 0;
};

// Lets the bot play until a game ends; the replay it kept and the game's result.
FinishedGame PlayOneGame(HeadlessApp& a, int maxFrames = 20000) {
    FinishedGame g;
    for (int i = 0; i < maxFrames && a->replays().lastReplayPath().empty(); ++i) {
        if (!a->Frame()) break;
    }
    g.replay = a->replays().lastReplayPath();
    if (GameManager* gm = GameManager::Instance()) {
        g.score = gm->m_GameScorePoint;
        g.turns = gm->m_GameStepCount;
    }
    return g;
}

struct Output {
    int exitCode = -1;
    std::string out;
};

// velk with these arguments: its exit code and all it wrote to stdout.
Output RunForStdout(const std::vector<std::string>& args) {
    std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy '" + std::string(VELK_BINARY) + "'";
    for (const std::string& a : args) command += " '" + a + "'";
    command += " 2>/dev/null";
    Output o;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return o;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) o.out.append(buffer, n);
    const int status = ::pclose(p);
    if (WIFEXITED(status)) o.exitCode = WEXITSTATUS(status);
    return o;
}

AppOptions BotOptions(const std::string& dataDir, uint64_t seed) {
    AppOptions o = HeadlessApp::Options(dataDir, seed);
    o.autoplay = true;
    o.settings = {{"ads.fill", "ok"}};
    return o;
}

std::string ReplayText(const std::string& path) {
    std::optional<std::string> bytes = ReadFileText(path);
    if (!bytes || bytes->size() < 9) return {};
    return Inflate(bytes->substr(9), kReplayMaxTextBytes).value_or("");
}

// A dump taken between frames counts the frame just run; one a script takes, the frame running.
std::string WithoutFrameNumber(std::string dump) {
    const size_t at = dump.find("\"frame\": ");
    if (at != std::string::npos) dump.erase(at, dump.find('\n', at) - at);
    return dump;
}

void WriteBytes(const std::string& path, const std::string& bytes) { ASSERT_TRUE(WriteFileAtomic(path, bytes)); }

TEST(Replay, WindowGameWithAnUnevenClockReplaysHeadlessFrameForFrame) {
    const std::string live = TempDataDir("window"), again = TempDataDir("headless");
    constexpr int kFrames = 4000;
    std::map<int, std::string> liveDumps;
    std::string recording;
    {
        AppOptions o;
        o.seed = 9;
        o.dataDir = live;
        o.autoplay = true;
        // Recorded as --record does: the whole run is kept, not only the game being played.
        o.recordFile = live + "-rec.txt";
        o.settings = {{"ads.fill", "ok"}, {"art.cache", "off"}, {"version.url", ""}};
        SetLogStderrLevel(LogLevel::Warning);
        App app(o);
        app.makeWindowClock = [] { return std::make_unique<JitterClock>(); };
        std::string error;
        ASSERT_TRUE(app.Init(&error)) << error;
        for (int i = 0; i < kFrames && app.Frame(); ++i) {
            if (i % 200 == 0) liveDumps[i] = WithoutFrameNumber(app.DumpText());
        }
        liveDumps[kFrames] = WithoutFrameNumber(app.DumpText());
        ASSERT_FALSE(app.replays().lastReplayPath().empty()) << "the bot finished no game in " << kFrames << " frames";
        recording = app.recorder()->Text();
    }
    EXPECT_NE(recording.find(" clock "), std::string::npos);
    // The replay is the command line's, in a process of its own, dumping where the live run did.
    ScriptParseResult parsed = ParseScript(recording, "recording");
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    for (const auto& [frame, text] : liveDumps) {
        if (frame == kFrames) continue;
        ScriptAction dump;
        dump.frame = frame;
        dump.kind = ScriptActionKind::Dump;
        dump.file = again + "-" + std::to_string(frame) + ".json";
        parsed.actions.push_back(dump);
    }
    std::stable_sort(parsed.actions.begin(), parsed.actions.end(),
                     [](const ScriptAction& a, const ScriptAction& b) { return a.frame < b.frame; });
    std::string script = "# replayed\n" + parsed.setup.Text();
    for (const ScriptAction& a : parsed.actions) script += FormatScriptLine(a) + "\n";
    const std::string scriptPath = again + "-recording.txt";
    WriteBytes(scriptPath, script);
    VelkRun run = RunVelk({"--headless", "--script", scriptPath, "--data-dir", again, "--set", "art.cache=off",
                           "--frames", std::to_string(kFrames), "--dump", again + "-end.json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const auto& [frame, text] : liveDumps) {
        const std::string path = again + "-" + (frame == kFrames ? std::string("end") : std::to_string(frame)) + ".json";
        EXPECT_TRUE(WithoutFrameNumber(ReadFileText(path).value_or("")) == text + "\n") << "frame " << frame;
    }
    // The same record, settings and replays; the service's file keeps the time of each write, and
    // only a window has a place on the desk to remember.
    auto files = FilesOf(live, false);
    std::string& ints = files["settings-int.json"];
    for (size_t at; (at = ints.find("  \"window.")) != std::string::npos;) ints.erase(at, ints.find('\n', at) + 1 - at);
    if (const size_t comma = ints.rfind(",\n}"); comma != std::string::npos) ints.erase(comma, 1);
    EXPECT_EQ(Differences(FilesOf(again, false), files), "");
}

// The window quits after its last frame; the recording's quit, read with a frame's input, must
// leave the headless replay at that same frame, not one frame on.
TEST(Replay, AWindowRecordingEndsHeadlessOnTheWindowsLastFrame) {
    const std::string live = TempDataDir("window-end"), again = TempDataDir("headless-end");
    constexpr int kFrames = 900;
    std::string liveDump;
    {
        AppOptions o;
        o.seed = 5;
        o.dataDir = live;
        o.autoplay = true;
        o.frames = kFrames;
        o.recordFile = live + "-rec.txt";
        o.dumpFile = live + "-end.json";
        o.settings = {{"art.cache", "off"}, {"version.url", ""}};
        SetLogStderrLevel(LogLevel::Warning);
        App app(o);
        app.makeWindowClock = [] { return std::make_unique<JitterClock>(); };
        std::string error;
        ASSERT_TRUE(app.Init(&error)) << error;
        while (app.Frame()) {
        }
        EXPECT_EQ(app.frame(), kFrames);
        ASSERT_EQ(app.Finish(), 0);
    }
    VelkRun run = RunVelk({"--headless", "--script", live + "-rec.txt", "--data-dir", again, "--set", "art.cache=off",
                           "--dump", again + "-end.json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json a = nlohmann::json::parse(ReadFileText(live + "-end.json").value_or("{}"), nullptr, false);
    const nlohmann::json b = nlohmann::json::parse(ReadFileText(again + "-end.json").value_or("{}"), nullptr, false);
    EXPECT_EQ(a["frame"], kFrames);
    EXPECT_EQ(b["frame"], a["frame"]);
    for (const char* part : {"time", "objects", "record", "state"}) EXPECT_EQ(b[part], a[part]) << part;
}

TEST(Replay, VerifierAcceptsTheGameAndRefusesBadFiles) {
    const std::string dir = TempDataDir("live"), scratch = TempDataDir("verify");
    FinishedGame game;
    {
        HeadlessApp a(BotOptions(dir, 11));
        game = PlayOneGame(a);
    }
    ASSERT_FALSE(game.replay.empty());
    EXPECT_LT(fs::file_size(game.replay), 100u * 1024);

    Output ok = RunForStdout({"--headless", "--verify-replay", game.replay, "--data-dir", scratch});
    EXPECT_EQ(ok.exitCode, 0);
    EXPECT_EQ(ok.out, "{\"verified\":true,\"score\":" + std::to_string(game.score) +
                          ",\"turns\":" + std::to_string(game.turns) + "}\n");
    // Its scratch folder is gone; nothing else was written there.
    EXPECT_TRUE(fs::is_empty(scratch));

    const std::string text = ReplayText(game.replay);
    ASSERT_FALSE(text.empty());
    const std::string bytes = ReadFileText(game.replay).value_or("");
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string t = text;
        const size_t at = t.find(from);
        if (at != std::string::npos) t.replace(at, from.size(), to);
        return EncodeReplay(t);
    };
    const size_t gameLine = text.find("0 setup game ");
    ASSERT_NE(gameLine, std::string::npos);
    const std::string gameSetup = text.substr(gameLine, text.find('\n', gameLine) - gameLine);
    const std::string start = gameSetup.substr(13, gameSetup.find(' ', 13) - 13);
    struct Case {
        const char* name;
        std::string bytes;  // empty name of a file: the file is missing
        const char* reason;
    };
    const Case cases[] = {
        {"missing", "", "cannot read"},
        {"empty", std::string(), "not a replay"},
        {"garbage", std::string(300, '\x5a'), "not a replay"},
        {"cut", bytes.substr(0, bytes.size() / 2), "damaged or cut short"},
        {"huge", "VELKRPLY\x01" + std::string(kReplayMaxFileBytes, '\0'), "too large"},
        {"other version", replace("0 setup version ", "0 setup version 0.0.1-"), "this is velk"},
        {"ends too soon", replace(gameSetup, "0 setup game " + start + " " + start), "input after the game's end"},
        {"game not over", replace(gameSetup, "0 setup game 0 40"), "input after"},
        {"quits", replace(gameSetup, gameSetup + "\n0 quit"), "input only"},
        {"bad line", replace(gameSetup, gameSetup + "\n0 jump"), "unknown action"},
        {"unsafe file name", replace(gameSetup, "0 setup file ../x 00\n" + gameSetup), "plain file name"},
    };
    for (const Case& c : cases) {
        const std::string path = scratch + "-" + c.name + ".velkreplay";
        if (std::string(c.name) != "missing") WriteBytes(path, c.bytes);
        Output bad = RunForStdout({"--headless", "--verify-replay", path, "--data-dir", scratch});
        EXPECT_EQ(bad.exitCode, 3) << c.name;
        EXPECT_EQ(bad.out.rfind("{\"verified\":false,\"reason\":\"", 0), 0u) << c.name << ": " << bad.out;
        EXPECT_NE(bad.out.find(c.reason), std::string::npos) << c.name << ": " << bad.out;
        EXPECT_EQ(std::count(bad.out.begin(), bad.out.end(), '\n'), 1) << c.name;
        EXPECT_EQ(bad.out.find("\"otherVersion\":true") != std::string::npos, std::string(c.name) == "other version")
            << c.name << ": only another version's replay is marked as such";
        // --replay refuses the same files as a bad script is refused.
        VelkRun played = RunVelk({"--headless", "--replay", path, "--data-dir", scratch});
        EXPECT_EQ(played.exitCode, 2) << c.name;
    }
    // A game that is not over by the end of the input is not verified.
    {
        std::string t = text;
        t.replace(t.find(gameSetup), gameSetup.size(), "0 setup game " + start + " " + start);
        // Only the input up to the game's start remains.
        std::string kept;
        size_t pos = 0;
        while (pos < t.size()) {
            size_t end = t.find('\n', pos);
            std::string line = t.substr(pos, end - pos);
            pos = end + 1;
            const long frame = std::atol(line.c_str());
            if (line[0] == '#' || line.find(" setup ") != std::string::npos || frame <= std::atol(start.c_str()))
                kept += line + "\n";
        }
        const std::string path = scratch + "-unfinished.velkreplay";
        WriteBytes(path, EncodeReplay(kept));
        Output bad = RunForStdout({"--headless", "--verify-replay", path, "--data-dir", scratch});
        EXPECT_EQ(bad.exitCode, 3);
        EXPECT_NE(bad.out.find("does not end"), std::string::npos) << bad.out;
    }
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--verify-replay", game.replay, "--data-dir", scratch},
             {"--headless", "--verify-replay", game.replay},
             {"--headless", "--verify-replay", game.replay, "--data-dir", scratch, "--autoplay"},
             {"--headless", "--verify-replay"}}) {
        EXPECT_EQ(RunForStdout(args).exitCode, 2) << args.size();
    }
}

// A game suspended when its run ended and resumed by the next run verifies to its score with the
// replay of its start kept beside it; without that replay it is refused, and the run's next game
// is checked as any other.
TEST(Replay, AResumedGameVerifiesOnlyWithTheReplayOfItsStart) {
    for (bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "its start kept" : "its start lost");
        const std::string dir = TempDataDir(kept ? "live-kept" : "live-lost"), scratch = TempDataDir("verify");
        {
            // Some turns, then the run ends mid-game: the game is suspended at its last turn.
            HeadlessApp a(BotOptions(dir, 11));
            for (int i = 0; i < 20000; ++i) {
                a.Frames(1);
                GameManager* gm = GameManager::Instance();
                if (gm && gm->m_GameStepCount >= 4 && !GameManager::m_ReStartGame) break;
            }
            ASSERT_TRUE(a->replays().lastReplayPath().empty());
        }
        ASSERT_TRUE(fs::exists(dir + "/gamedata001.bin.replay"));
        if (!kept) fs::remove(dir + "/gamedata001.bin.replay");
        HeadlessApp b(BotOptions(dir, 12));
        FinishedGame game = PlayOneGame(b);
        ASSERT_FALSE(game.replay.empty());
        Output out = RunForStdout({"--headless", "--verify-replay", game.replay, "--data-dir", scratch});
        if (kept) {
            EXPECT_EQ(out.exitCode, 0) << out.out;
            EXPECT_EQ(out.out.rfind("{\"verified\":true,\"score\":" + std::to_string(game.score) + ",", 0), 0u) << out.out;
        } else {
            EXPECT_EQ(out.exitCode, 3);
            EXPECT_EQ(out.out, "{\"verified\":false,\"reason\":\"the game resumes a suspended game from an earlier run\"}\n");
        }
        // The next game of that run started afresh and is checked as any other.
        const std::string first = game.replay;
        for (int i = 0; i < 20000 && b->replays().lastReplayPath() == first; ++i) b.Frames(1);
        ASSERT_NE(b->replays().lastReplayPath(), first);
        Output next = RunForStdout({"--headless", "--verify-replay", b->replays().lastReplayPath(), "--data-dir", scratch});
        EXPECT_EQ(next.exitCode, 0) << next.out;
    }
}

TEST(Replay, ReplayPlaysTheGameToItsEndHeadlessAndInAWindow) {
    const std::string dir = TempDataDir("live"), scratch = TempDataDir("replay");
    FinishedGame game;
    {
        HeadlessApp a(BotOptions(dir, 4));
        game = PlayOneGame(a);
    }
    ASSERT_FALSE(game.replay.empty());
    for (bool window : {false, true}) {
        const std::string dump = scratch + (window ? "-window.json" : "-headless.json");
        std::vector<std::string> args = {"--replay", game.replay, "--dump", dump, "--data-dir", scratch};
        if (window) {
            // A window stays on the result until it is closed: this run is told how long to last.
            const std::string text = ReplayText(game.replay);
            const size_t at = text.find("0 setup game ");
            ASSERT_NE(at, std::string::npos);
            char* startEnd = nullptr;
            std::strtol(text.c_str() + at + 13, &startEnd, 10);
            const long end = std::strtol(startEnd, nullptr, 10);
            args.insert(args.end(), {"--speed", "4", "--frames", std::to_string(end + 30)});
        } else {
            args.push_back("--headless");
        }
        VelkRun run = RunVelk(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string text = ReadFileText(dump).value_or("");
        EXPECT_NE(text.find("\"m_GameScorePoint\": " + std::to_string(game.score) + ","), std::string::npos) << window;
        EXPECT_NE(text.find("\"m_ReStartGame\": true"), std::string::npos) << window;
        // The bar shows in a window only; the scratch folder is gone either way.
        EXPECT_EQ(text.find("\"path\": \"UI Root/Replay Bar/Fill\"") != std::string::npos, window);
        EXPECT_TRUE(fs::is_empty(scratch)) << window;
    }
}

TEST(Replay, ResultScreenReplayPlaysTheLastGameAndChangesNoFile) {
    const std::string dir = TempDataDir("live");
    // No interstitial over the result screen.
    AppOptions o = BotOptions(dir, 7);
    o.settings = {{"ads.fill", "fail"}};
    HeadlessApp a(o);
    FinishedGame game = PlayOneGame(a);
    ASSERT_FALSE(game.replay.empty());
    a->autoplay = nullptr;
    // The result screen is up once the game is over.
    for (int i = 0; i < 120 && !UISystem::FindButton("WatchReplay", nullptr); ++i) a.Frames(1);
    a.Frames(2);
    const auto before = FilesOf(dir);
    a->velkBinary = VELK_BINARY;
    a->watchDumpFile = dir + "-watched.json";
    ASSERT_TRUE(Tap(a, "WatchReplay"));
    a.Frames(2);
    const std::string watched = ReadFileText(a->watchDumpFile).value_or("");
    EXPECT_NE(watched.find("\"m_GameScorePoint\": " + std::to_string(game.score) + ","), std::string::npos);
    EXPECT_EQ(Differences(FilesOf(dir), before), "");
    // And the game goes on from its result screen.
    EXPECT_NE(UISystem::FindButton("WatchReplay", nullptr), nullptr);
}

// The viewer's click on a replay bar's button, as the window's mouse gives it: down, then up.
void ClickBarButton(const std::string& handler, const std::string& arg) {
    const ButtonRecord* found = nullptr;
    for (const ButtonRecord& r : UISystem::ApartButtons()) {
        if (r.handler == handler && r.arg == arg) found = &r;
    }
    ASSERT_NE(found, nullptr) << handler << " " << arg;
    const Vector2 c = found->rect.Center();
    for (Uint32 type : {Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = int(c.x);
        e.button.y = int(c.y);
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
}

// The replay of the second game of a bot's session, and that game's result.
FinishedGame SecondGameOfASession(const std::string& dir, uint64_t seed) {
    HeadlessApp a(BotOptions(dir, seed));
    const std::string first = PlayOneGame(a).replay;
    FinishedGame second;
    for (int i = 0; i < 40000 && a->replays().lastReplayPath() == first; ++i) a.Frames(1);
    second.replay = a->replays().lastReplayPath();
    if (second.replay == first) second.replay.clear();
    if (GameManager* gm = GameManager::Instance()) {
        second.score = gm->m_GameScorePoint;
        second.turns = gm->m_GameStepCount;
    }
    return second;
}

long GameStartOf(const std::string& replay) {
    const std::string text = ReplayText(replay);
    const size_t at = text.find("0 setup game ");
    return at == std::string::npos ? -1 : std::atol(text.c_str() + at + 13);
}

// The dump's section that starts with `section`, up to its closing brace.
std::string DumpSection(const std::string& dump, const char* section) {
    const size_t at = dump.find(section);
    return at == std::string::npos ? std::string() : dump.substr(at, dump.find("\n  }", at) - at);
}

long GameLengthOf(const std::string& replay) {
    const std::string text = ReplayText(replay);
    const size_t at = text.find("0 setup game ");
    if (at == std::string::npos) return -1;
    char* end = nullptr;
    const long start = std::strtol(text.c_str() + at + 13, &end, 10);
    return std::strtol(end, nullptr, 10) - start;
}

TEST(Replay, ALateGameOfASessionReplaysAloneFromItsOwnStart) {
    const std::string dir = TempDataDir("live"), scratch = TempDataDir("replay");
    struct Game {
        int number;
        std::string replay, stateAtEnd;
        int score = 0, turns = 0;
    };
    std::vector<Game> games = {{1, {}, {}}, {3, {}, {}}, {7, {}, {}}};
    {
        HeadlessApp a(BotOptions(dir, 21));
        std::string last;
        for (int n = 1; n <= 7; ++n) {
            for (int i = 0; i < 40000 && a->replays().lastReplayPath() == last; ++i) a.Frames(1);
            ASSERT_NE(a->replays().lastReplayPath(), last) << "game " << n << " did not end";
            last = a->replays().lastReplayPath();
            for (Game& g : games) {
                if (g.number != n) continue;
                // Kept aside: the session's later games must not touch it.
                g.replay = scratch + "-game" + std::to_string(n) + ".velkreplay";
                fs::copy_file(last, g.replay);
                g.stateAtEnd = a->DumpText();
                g.score = GameManager::Instance()->m_GameScorePoint;
                g.turns = GameManager::Instance()->m_GameStepCount;
            }
        }
    }
    const Game& first = games[0];
    const auto firstSize = static_cast<double>(fs::file_size(first.replay));
    for (const Game& g : games) {
        SCOPED_TRACE("game " + std::to_string(g.number));
        // It starts from a fresh launch as the first game does, and holds this game's input alone.
        EXPECT_EQ(GameStartOf(g.replay), GameStartOf(first.replay));
        const double perFrame = firstSize / static_cast<double>(GameLengthOf(first.replay));
        EXPECT_LT(static_cast<double>(fs::file_size(g.replay)), 1.5 * perFrame * GameLengthOf(g.replay) + 512);

        Output out = RunForStdout({"--headless", "--verify-replay", g.replay, "--data-dir", scratch});
        EXPECT_EQ(out.exitCode, 0);
        EXPECT_EQ(out.out, "{\"verified\":true,\"score\":" + std::to_string(g.score) +
                               ",\"turns\":" + std::to_string(g.turns) + "}\n");

        const std::string dump = scratch + "-game" + std::to_string(g.number) + ".json";
        VelkRun run = RunVelk({"--headless", "--replay", g.replay, "--dump", dump, "--data-dir", scratch});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string replayed = ReadFileText(dump).value_or("");
        for (const char* section : {"\"record\": {", "\"GameManager\": {"}) {
            EXPECT_FALSE(DumpSection(g.stateAtEnd, section).empty()) << section;
            EXPECT_EQ(DumpSection(replayed, section), DumpSection(g.stateAtEnd, section)) << section;
        }
        // The game's clock ends where the session's did: it started from the same.
        auto timeLine = [](const std::string& d) {
            const size_t at = d.find("\"time\": ");
            return at == std::string::npos ? std::string() : d.substr(at, d.find('\n', at) - at);
        };
        EXPECT_FALSE(timeLine(replayed).empty());
        EXPECT_EQ(timeLine(replayed), timeLine(g.stateAtEnd));
    }
}

AppOptions WindowReplayOptions(const std::string& replay, const std::string& scratch) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    SetLogStderrLevel(LogLevel::Warning);
    AppOptions o;
    o.replayFile = replay;
    o.dataDir = scratch;
    o.replaySpeed = 4;
    return o;
}

TEST(Replay, WindowShowsTheGameFromItsStartSteeredByItsBarAndStaysOnTheResultUntilClosed) {
    const std::string dir = TempDataDir("live"), scratch = TempDataDir("replay");
    const FinishedGame game = SecondGameOfASession(dir, 4);
    ASSERT_FALSE(game.replay.empty());
    const long start = GameStartOf(game.replay);
    // The replay holds the second game alone, after the short lead-in of a fresh launch.
    ASSERT_GT(start, 0);
    ASSERT_LT(start, 600) << "the replay holds the run before the game";

    App app(WindowReplayOptions(game.replay, scratch));
    std::string error;
    ASSERT_TRUE(app.Init(&error)) << error;
    bool sawLoading = false, clickedTwo = false, speedsDuringGame = false, choicesAtEnd = false;
    long end = -1, closedAt = -1;
    std::string stateAtEnd;
    auto barShows = [](const char* handler) {
        for (const ButtonRecord& r : UISystem::ApartButtons()) {
            if (r.handler == handler) return true;
        }
        return false;
    };
    while (app.Frame()) {
        if (app.frame() < start) {
            sawLoading = sawLoading || app.replays().Loading();
            EXPECT_TRUE(app.audio().IsMuted()) << "the run before the game is heard";
            EXPECT_EQ(app.replays().Progress(), 0.0f);
            EXPECT_EQ(app.firstGameFrameDrawn(), -1) << "a frame before the game was drawn in view";
        } else if (app.frame() == start + 30 && !clickedTwo) {
            EXPECT_FALSE(app.replays().Loading());
            EXPECT_FALSE(app.audio().IsMuted());
            EXPECT_EQ(app.replaySpeed(), 4);
            ClickBarButton("SetReplaySpeed", "2");
            clickedTwo = true;
        } else if (app.frame() == start + 33) {
            EXPECT_EQ(app.replaySpeed(), 2) << "the bar's 2x did not set the speed";
            ClickBarButton("SetReplaySpeed", "4");
        } else if (app.frame() == start + 36) {
            EXPECT_EQ(app.replaySpeed(), 4);
        }
        if (app.frame() == start + 40) {
            speedsDuringGame = barShows("SetReplaySpeed") && !barShows("WatchReplayAgain");
            // The game's own buttons take the replay's taps but are not drawn; the bar's are.
            const ButtonRecord* pause = UISystem::FindButton("GamePlayExitCheck", nullptr);
            ASSERT_NE(pause, nullptr);
            ASSERT_NE(pause->widget, nullptr);
            EXPECT_FALSE(pause->widget->drawn()) << "the game's pause button is drawn in the viewer";
            for (const ButtonRecord& r : UISystem::ApartButtons()) EXPECT_TRUE(!r.widget || r.widget->drawn()) << r.handler;
        }
        if (end < 0 && app.replays().replayedGame()) {
            end = app.frame();
            stateAtEnd = app.DumpText();
        }
        // Seconds after the end the result is still there, with the viewer's choices; Close ends it.
        if (end >= 0 && app.frame() == end + 240) {
            choicesAtEnd = barShows("WatchReplayAgain") && barShows("LeaveReplay") && !barShows("SetReplaySpeed");
            ClickBarButton("LeaveReplay", "");
            closedAt = app.frame();
        }
        if (end >= 0) {
            ASSERT_LT(app.frame(), end + 340) << "the viewer did not close when asked";
        }
    }
    EXPECT_TRUE(speedsDuringGame);
    EXPECT_TRUE(choicesAtEnd);
    EXPECT_FALSE(app.watchAgain());
    EXPECT_TRUE(sawLoading);
    EXPECT_GE(app.firstGameFrameDrawn(), start);
    EXPECT_LT(app.firstGameFrameDrawn(), start + 4);
    ASSERT_GT(end, start);
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_EQ(app.replays().Progress(), 1.0f);
    // It held the result screen, at 1x whatever the speed was, until Close a frame or two later.
    EXPECT_GE(app.frame(), closedAt);
    EXPECT_LE(app.frame(), closedAt + 2);
    EXPECT_EQ(app.replaySpeed(), 1);
    ASSERT_NE(UIManager::Instance(), nullptr);
    EXPECT_EQ(UIManager::Instance()->m_CurrentScene, eGameResultScene);
    ASSERT_NE(GameManager::Instance(), nullptr);
    EXPECT_EQ(GameManager::Instance()->m_GameScorePoint, game.score);
    EXPECT_EQ(GameManager::Instance()->m_GameStepCount, game.turns);

    // The game's state at its end is the headless replay's, whose dump is taken there.
    const std::string headless = scratch + "-headless.json";
    VelkRun run = RunVelk({"--headless", "--replay", game.replay, "--dump", headless, "--data-dir", scratch});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string expected = ReadFileText(headless).value_or("");
    for (const char* section : {"\"record\": {", "\"GameManager\": {"}) {
        auto part = [&](const std::string& dump) {
            const size_t at = dump.find(section);
            return at == std::string::npos ? std::string() : dump.substr(at, dump.find("\n  }", at) - at);
        };
        EXPECT_FALSE(part(expected).empty()) << section;
        EXPECT_EQ(part(stateAtEnd), part(expected)) << section;
    }
}

// A game paused for five seconds: in the window its paused frames run unwatched and undrawn, the
// rest as recorded; at the end "Watch again" ends the run for the replay to be played afresh.
TEST(Replay, WindowSkipsThePausedTimeAndOffersToWatchAgain) {
    const std::string dir = TempDataDir("live"), scratch = TempDataDir("replay");
    constexpr int kPausedFrames = 300;
    FinishedGame game;
    {
        HeadlessApp a(BotOptions(dir, 6));
        auto bot = a->autoplay;
        bool paused = false;
        for (int i = 0; i < 20000 && a->replays().lastReplayPath().empty(); ++i) {
            a.Frames(1);
            const GameManager* gm = GameManager::Instance();
            if (!paused && gm && gm->m_GameStepCount == 3 && !gm->m_ShotMode && UISystem::FindButton("GamePlayExitCheck", nullptr)) {
                a->autoplay = nullptr;
                ASSERT_TRUE(Tap(a, "GamePlayExitCheck"));
                a.Frames(kPausedFrames);
                ASSERT_TRUE(Tap(a, "GamePlayExitCancel"));
                a->autoplay = bot;
                paused = true;
            }
        }
        ASSERT_TRUE(paused);
        game.replay = a->replays().lastReplayPath();
    }
    ASSERT_FALSE(game.replay.empty());

    App app(WindowReplayOptions(game.replay, scratch));
    std::string error;
    ASSERT_TRUE(app.Init(&error)) << error;
    long skipped = 0, drawnWhileSkipped = 0, end = -1;
    while (app.Frame()) {
        if (app.replays().Skipping()) {
            const long drawn = app.gameFramesDrawn();
            ++skipped;
            ASSERT_TRUE(app.Frame());
            drawnWhileSkipped += app.gameFramesDrawn() - drawn;
            ++skipped;
        }
        if (end < 0 && app.replays().Ended()) end = app.frame();
        if (end >= 0 && app.frame() == end + 10) ClickBarButton("WatchReplayAgain", "");
        if (end >= 0) {
            ASSERT_LT(app.frame(), end + 100) << "Watch again did not end the run";
        }
    }
    // The pause, give or take the frames its taps took, and nothing of it drawn.
    EXPECT_GE(skipped, kPausedFrames - 4);
    EXPECT_LE(skipped, kPausedFrames + 4);
    EXPECT_EQ(drawnWhileSkipped, 0);
    EXPECT_TRUE(app.watchAgain());
    EXPECT_EQ(app.exitCode(), 0);
}

// The same replay with its game and input `frames` later: a lead-in long enough to be seen loading.
std::string WithLongerLeadIn(const std::string& replay, long frames) {
    std::string out;
    const std::string text = ReplayText(replay);
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        std::string line = text.substr(at, end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (line.rfind("0 setup game ", 0) == 0) {
            char* rest = nullptr;
            const long start = std::strtol(line.c_str() + 13, &rest, 10);
            line = "0 setup game " + std::to_string(start + frames) + " " + std::to_string(std::strtol(rest, nullptr, 10) + frames);
        } else if (!line.empty() && line[0] != '#' && line.rfind("0 setup ", 0) != 0) {
            const size_t blank = line.find(' ');
            line = std::to_string(std::atol(line.c_str()) + frames) + line.substr(blank);
        }
        out += line + "\n";
    }
    const std::string path = replay + "-longer.velkreplay";
    return WriteFileAtomic(path, EncodeReplay(out)) ? path : std::string();
}

TEST(Replay, WindowLeavesByItsBarWhileLoading) {
    const std::string dir = TempDataDir("live"), scratch = TempDataDir("replay");
    const FinishedGame game = SecondGameOfASession(dir, 4);
    ASSERT_FALSE(game.replay.empty());
    const std::string replay = WithLongerLeadIn(game.replay, 20000);
    ASSERT_FALSE(replay.empty());
    const long start = GameStartOf(replay);
    App app(WindowReplayOptions(replay, scratch));
    std::string error;
    ASSERT_TRUE(app.Init(&error)) << error;
    for (int i = 0; i < 3; ++i) app.Frame();
    ASSERT_TRUE(app.replays().Loading());
    ClickBarButton("LeaveReplay", "");
    while (app.Frame()) {
    }
    EXPECT_LT(app.frame(), start) << "the close button was not read while loading";
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_EQ(app.firstGameFrameDrawn(), -1);
}

TEST(Replay, KeepsTheNewestTwentyWhenTheNumbersGoRound) {
    const std::string dir = TempDataDir("live");
    fs::create_directories(dir + "/replays");
    auto name = [](long n) {
        char b[32];
        std::snprintf(b, sizeof b, "%06ld.velkreplay", n);
        return std::string(b);
    };
    // Twenty kept, numbered 999985 to 999999 and on from 000000 to 000004.
    for (long i = 0; i < 20; ++i) WriteBytes(dir + "/replays/" + name((999985 + i) % 1000000), "old");
    {
        HeadlessApp a(BotOptions(dir, 11));
        ASSERT_FALSE(PlayOneGame(a).replay.empty());
        EXPECT_EQ(fs::path(a->replays().lastReplayPath()).filename().string(), name(5));
    }
    std::vector<std::string> kept;
    for (const auto& e : fs::directory_iterator(dir + "/replays")) kept.push_back(e.path().filename().string());
    std::sort(kept.begin(), kept.end());
    std::vector<std::string> expected;
    for (long i = 1; i <= 20; ++i) expected.push_back(name((999985 + i) % 1000000));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kept, expected) << "the oldest, 999985, goes; the new 000005 stays";
}

TEST(Replay, TheSameSeedPlaysTheSameTwiceWithAdsAndTheService) {
    const std::string dir = TempDataDir("runs");
    // Two runs side by side, as a test machine runs them, each in its own folder.
    VelkRun runs[2];
    std::thread other([&] {
        runs[1] = RunVelk({"--headless", "--seed", "11", "--ads", "ok", "--autoplay", "--frames", "12000",
                           "--data-dir", dir + "/b", "--dump", dir + "/b.json"});
    });
    runs[0] = RunVelk({"--headless", "--seed", "11", "--ads", "ok", "--autoplay", "--frames", "12000", "--data-dir",
                       dir + "/a", "--dump", dir + "/a.json"});
    other.join();
    ASSERT_EQ(runs[0].exitCode, 0) << runs[0].err;
    ASSERT_EQ(runs[1].exitCode, 0) << runs[1].err;
    const std::string a = ReadFileText(dir + "/a.json").value_or("a"), b = ReadFileText(dir + "/b.json").value_or("b");
    EXPECT_NE(a.find("\"signedIn\": true"), std::string::npos);
    EXPECT_EQ(a, b);
    EXPECT_EQ(Differences(FilesOf(dir + "/a", false), FilesOf(dir + "/b", false)), "");
}

}  // namespace
}  // namespace velk::test
