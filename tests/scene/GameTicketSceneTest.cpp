// Game tickets on the real game and its verifier: a game played from a ticket verifies to its
// score from that ticket alone, whatever the launch before it counted, and a replay altered to
// climb the board does not verify to its score.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "HeadlessApp.h"
#include "support/ServiceHarness.h"
#include "SceneInput.h"
#include "frontend/UIManager.h"
#include "persistence/SaveDataManager.h"
#include "playfield/GameManager.h"
#include "platform/automation/ReplayFile.h"
#include "platform/io/AtomicFile.h"
#include "platform/io/Compression.h"

#include <sys/wait.h>

namespace velk::test {
namespace {

constexpr const char* kToken = "0badc0ffee0badc0ffee0badc0ffee00";

std::string Hex(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

struct Ticket {
    std::string id = "00112233445566778899aabbccddeeff";
    uint64_t seed = 0;
    int stage = 0, balls = 1;  // a fresh record owns the first ball
    std::vector<std::string> Flags() const {
        return {"--ticket-seed", std::to_string(seed), "--ticket-stage", std::to_string(stage), "--ticket-balls",
                std::to_string(balls)};
    }
};

// velk with these arguments: its exit code and what it wrote to stdout.
std::pair<int, std::string> Velk(const std::vector<std::string>& args) {
    std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy '" + std::string(VELK_BINARY) + "'";
    for (const std::string& a : args) command += " '" + a + "'";
    command += " 2>/dev/null";
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return {-1, out};
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    const int status = ::pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// The bot plays one game from the ticket in `dir`, whose settings-int.json holds the launch counter
// `launches`; the score the game itself reported and its kept replay.
struct Played {
    int score = -1;
    std::string replay;
};
Played PlayFromTicket(const std::string& dir, const Ticket& t, uint64_t seed, int launches) {
    std::filesystem::create_directories(dir);
    WriteFileAtomic(dir + "/settings-int.json", "{\"GamePlay\":" + std::to_string(launches) + "}");
    // An account the game keeps for a server: its token must never travel in a replay.
    WriteFileAtomic(dir + "/service-account.json", "{\"servers\":{\"http://127.0.0.1:9\":{\"playerId\":1,\"token\":\"" + std::string(kToken) + "\"}}}");
    std::vector<std::string> args = {"--headless", "--autoplay", "--seed", std::to_string(seed), "--frames", "30000",
                                     "--autoplay-games", "1", "--data-dir", dir, "--ticket", t.id};
    for (const std::string& f : t.Flags()) args.push_back(f);
    Played p;
    if (Velk(args).first != 0) return p;
    p.replay = dir + "/replays/000001.velkreplay";
    const std::string log = ReadFileText(dir + "/velk.log").value_or("");
    const std::string said = "score ";
    for (size_t at = log.find(said); at != std::string::npos; at = log.find(said, at + 1)) {
        const size_t end = log.find(" reported", at);
        if (end != std::string::npos && end > at + said.size() && end - at < 20) {
            p.score = std::atoi(log.c_str() + at + said.size());
            break;
        }
    }
    return p;
}

// The verifier's verdict on a replay from a ticket: the score, or -1 when it does not verify.
int VerifiedScore(const std::string& replay, const Ticket& t, const std::string& scratch) {
    std::vector<std::string> args = {"--headless", "--verify-replay", replay, "--data-dir", scratch};
    for (const std::string& f : t.Flags()) args.push_back(f);
    const auto [code, out] = Velk(args);
    const std::string said = "{\"verified\":true,\"score\":";
    if (code != 0 || out.rfind(said, 0) != 0) return -1;
    return std::atoi(out.c_str() + said.size());
}

std::string TextOf(const std::string& path) {
    std::optional<std::string> bytes = ReadFileText(path);
    if (!bytes || bytes->size() < 9) return {};
    return Inflate(bytes->substr(9), kReplayMaxTextBytes).value_or("");
}

// The replay with one line changed: `edit` gets each line and returns it as it should be.
std::string Rewritten(const std::string& replay, const std::string& name,
                      const std::function<std::string(const std::string&)>& edit) {
    const std::string text = TextOf(replay);
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        out += edit(text.substr(at, end - at)) + "\n";
        at = end == std::string::npos ? text.size() : end + 1;
    }
    const std::string path = replay + "-" + name + ".velkreplay";
    return WriteFileAtomic(path, EncodeReplay(out)) ? path : std::string();
}

// What is no replay file is named as what it is, on the verifier's one line.
TEST(GameTicket, TheVerifierNamesAFolderOrADeviceGivenAsAReplay) {
    const std::string dir = TempDataDir("notafile");
    for (const auto& [path, said] : std::vector<std::pair<std::string, std::string>>{
             {dir, "is a folder, not a replay"}, {"/dev/zero", "is not a regular file"}}) {
        const auto [code, out] = Velk({"--headless", "--verify-replay", path, "--data-dir", dir});
        EXPECT_EQ(code, 3) << path;
        EXPECT_NE(out.find(said), std::string::npos) << out;
    }
}

// Seeds x launch counters: a game played from a ticket verifies to the score the game reported,
// whatever the launch counter would have opened over the lobby.
TEST(GameTicket, HonestGamesVerifyFromTheirTicketWhateverTheLaunchCounted) {
    const std::string root = TempDataDir("honest");
    int games = 0;
    for (uint64_t seed : {3u, 5u, 8u}) {
        for (int launches = 0; launches < 3; ++launches) {
            Ticket t;
            t.seed = 1000 + seed * 7;
            const std::string dir = root + "/s" + std::to_string(seed) + "c" + std::to_string(launches);
            const Played p = PlayFromTicket(dir, t, seed, launches);
            ASSERT_GT(p.score, 0) << dir;
            EXPECT_EQ(VerifiedScore(p.replay, t, dir + "-v"), p.score) << "seed " << seed << ", launches " << launches;
            const std::string text = TextOf(p.replay);
            EXPECT_EQ(text.find("service-account.json"), std::string::npos) << "the account went into the replay";
            EXPECT_EQ(text.find(Hex(kToken)), std::string::npos);
            ++games;
        }
    }
    EXPECT_EQ(games, 9);
}

// Each forgery: the replay, or the start it is verified with, altered as a cheat would. What the
// replay says of its start is ignored (it plays the ticket's game, to the honest score and no
// higher); any other start, or moved input, does not play to the honest score.
TEST(GameTicket, ForgedReplaysDoNotVerifyToTheirScore) {
    const std::string dir = TempDataDir("forged");
    Ticket t;
    t.seed = 4242;
    const Played p = PlayFromTicket(dir + "/live", t, 13, 0);
    ASSERT_GT(p.score, 0);
    ASSERT_EQ(VerifiedScore(p.replay, t, dir + "/v"), p.score);

    auto gamestate = [](const std::function<std::string(std::vector<std::string>)>& change) {
        return [change](const std::string& line) {
            if (line.rfind("0 setup gamestate ", 0) != 0) return line;
            std::vector<std::string> words;
            size_t at = 0;
            while (at <= line.size()) {
                const size_t end = line.find(' ', at);
                words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
                if (end == std::string::npos) break;
                at = end + 1;
            }
            return change(words);
        };
    };
    auto join = [](const std::vector<std::string>& w) {
        std::string s;
        for (const std::string& x : w) s += (s.empty() ? "" : " ") + x;
        return s;
    };
    struct Case {
        const char* name;
        std::string replay;
        Ticket ticket;
        bool ignored;  // the change cannot reach the game: it plays as the honest one
    };
    Ticket higherStage = t, otherSeed = t, moreBalls = t;
    higherStage.stage = 5;
    otherSeed.seed = 4243;
    moreBalls.balls = 2047;
    bool moved = false;
    const std::vector<Case> cases = {
        // The replay's own start is not what it is played from: the ticket's is.
        {"the replay's stage raised", Rewritten(p.replay, "stage", gamestate([&](std::vector<std::string> w) {
                                                     w.back() = "5";
                                                     return join(w);
                                                 })),
         t, true},
        {"the replay's random state changed", Rewritten(p.replay, "random", gamestate([&](std::vector<std::string> w) {
                                                            w[3] = w[3] == "1" ? "2" : "1";
                                                            return join(w);
                                                        })),
         t, true},
        // Verified with another start than the ticket's (as if the ticket said so).
        {"a higher stage than the ticket's", p.replay, higherStage, false},
        {"another seed than the ticket's", p.replay, otherSeed, false},
        {"more owned balls than the ticket's", p.replay, moreBalls, false},
        {"one input moved", Rewritten(p.replay, "moved",
                                      [&](const std::string& line) {
                                          if (moved || line.find(" up ") == std::string::npos) return line;
                                          moved = true;
                                          const size_t x = line.find(" up ") + 4;
                                          return line.substr(0, x) + "40" + line.substr(line.find(' ', x));
                                      }),
         t, false},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.replay.empty()) << c.name;
        const int verdict = VerifiedScore(c.replay, c.ticket, dir + "/v");
        if (c.ignored) {
            EXPECT_EQ(verdict, p.score) << c.name;
        } else {
            EXPECT_NE(verdict, p.score) << c.name;
        }
    }
}

// The kinds of game a player plays, each kept as a replay that verifies to the game's own score:
// from the lobby or from the ball shop's stage start, with both play items, sped up, paused and
// resumed, and the second game of a run.
TEST(GameTicket, EveryKindOfHonestGameVerifiesToItsScore) {
    struct Kind {
        const char* name;
        bool stageStart, items, speedUp, pause, secondGame;
    };
    const Kind kinds[] = {
        {"a stage start", true, false, false, false, false},
        {"both play items", false, true, false, false, false},
        {"sped up and paused", false, false, true, true, false},
        {"the second game of a run, with everything", false, true, true, true, true},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        const std::string dir = TempDataDir(std::string("kind-") + (k.stageStart ? "s" : "") + (k.items ? "i" : "") +
                                            (k.speedUp ? "u" : "") + (k.secondGame ? "2" : ""));
        AppOptions o = HeadlessApp::Options(dir, 21);
        o.autoplay = true;
        HeadlessApp a(o);
        auto bot = a->autoplay;
        a->autoplay = nullptr;
        a.Frames(90);
        // A record that can pay for what is tried, and that has earned a stage start.
        Record().m_Gold = 5000;
        if (k.stageStart) Record().m_MaxStage = 150;
        ASSERT_TRUE(SaveRecord());
        if (k.stageStart) {
            ASSERT_TRUE(Tap(a, "MoveBallListShopScene"));
            a.Frames(5);
            ASSERT_TRUE(Tap(a, "GameStartUserStage")) << "no stage-start offer";
        } else {
            ASSERT_TRUE(Tap(a, "GameStartFirst"));
        }
        // The bot plays; the test presses the play screen's buttons as a player would, between volleys.
        int pressed = 0;
        auto press = [&](const char* handler) {
            a->autoplay = nullptr;
            const bool ok = Tap(a, handler);
            a->autoplay = bot;
            pressed += ok;
            return ok;
        };
        a->autoplay = bot;
        std::string kept;
        int games = 0, lastTurn = -1;
        std::set<std::string> done;
        for (int i = 0; i < 60000; ++i) {
            if (!a->Frame()) break;
            if (a->replays().lastReplayPath() != kept) {
                kept = a->replays().lastReplayPath();
                if (++games == (k.secondGame ? 2 : 1)) break;
            }
            GameManager* gm = GameManager::Instance();
            UIManager* ui = UIManager::Instance();
            if (!gm || !ui || ui->m_CurrentScene != eGameScene || gm->m_ShotMode) continue;
            if (games + 1 < (k.secondGame ? 2 : 1)) continue;
            // Each press once, at its turn, as soon as its button shows (the items show as the turn opens).
            const int turn = gm->m_GameStepCount - GameManager::m_StartStage;
            if (turn != lastTurn) done.clear();
            lastTurn = turn;
            auto once = [&](const char* handler, bool wanted) {
                if (!wanted || done.count(handler) || !UISystem::FindButton(handler, nullptr)) return false;
                done.insert(handler);
                return press(handler);
            };
            once("GamePlaySpeedUp", k.speedUp && (turn == 2 || turn == 6));
            once("BallDamageUP", k.items && turn == 3);
            once("GameBlockChage", k.items && turn == 4);
            if (once("GamePlayExitCheck", k.pause && turn == 5)) {
                a->autoplay = nullptr;
                a.Frames(40);
                EXPECT_TRUE(Tap(a, "GamePlayExitCancel"));
                a->autoplay = bot;
            }
        }
        ASSERT_EQ(games, k.secondGame ? 2 : 1) << "the game did not end";
        EXPECT_EQ(pressed, (k.speedUp ? 2 : 0) + (k.items ? 2 : 0) + (k.pause ? 1 : 0)) << "a button was not there";
        if (k.stageStart) {
            EXPECT_NE(TextOf(kept).find(" 99\n0 setup game "), std::string::npos) << "not a stage start";
        }
        const GameManager* gm = GameManager::Instance();
        ASSERT_NE(gm, nullptr);
        const int score = gm->m_GameScorePoint;
        const auto [code, out] = Velk({"--headless", "--verify-replay", kept, "--data-dir", dir + "-v"});
        EXPECT_EQ(out, "{\"verified\":true,\"score\":" + std::to_string(score) + ",\"turns\":" +
                           std::to_string(gm->m_GameStepCount) + "}\n");
    }
}

// The score the game reported last in `dir`; -1 when it reported none.
int LastReportedScore(const std::string& dir) {
    const std::string log = ReadFileText(dir + "/velk.log").value_or("");
    const std::string said = "score ";
    int score = -1;
    for (size_t at = log.find(said); at != std::string::npos; at = log.find(said, at + 1)) {
        const size_t end = log.find(" reported", at);
        if (end != std::string::npos && end > at + said.size() && end - at < 20) score = std::atoi(log.c_str() + at + said.size());
    }
    return score;
}

// A game played over several launches: the first from the ticket, each cut short after `frames`
// as a closed app would be, and resumed by the next launch; the last plays to the end.
Played PlayResumed(const std::string& dir, const Ticket& t, const std::vector<int>& frames,
                   const std::function<void(size_t launch)>& between = {}) {
    std::filesystem::create_directories(dir);
    Played p;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (i > 0 && between) between(i);
        std::vector<std::string> args = {"--headless", "--autoplay", "--seed", std::to_string(3 + i), "--frames",
                                         std::to_string(frames[i]), "--autoplay-games", "1", "--data-dir", dir};
        if (i == 0) {
            args.insert(args.end(), {"--ticket", t.id});
            for (const std::string& f : t.Flags()) args.push_back(f);
        }
        if (Velk(args).first != 0) return p;
    }
    p.score = LastReportedScore(dir);
    p.replay = dir + "/replays/000001.velkreplay";
    return p;
}

std::string HexOf(const std::string& bytes) { return Hex(bytes); }
std::string BytesOfHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// A game suspended by closing the app and resumed at the next launch, once or twice, verifies to
// the score it ended with, from its ticket; what the resumed run says of the suspended game is
// checked against the game its earlier part played to, and a game resumed from an altered file
// goes unverified while its score is still reported.
TEST(GameTicket, AResumedGameVerifiesToItsScoreAndItsResumeCannotBeAltered) {
    const std::string root = TempDataDir("resumed");
    Ticket t;
    t.seed = 5151;
    struct Honest {
        const char* name;
        std::vector<int> frames;
    };
    std::string once;
    for (const Honest& h : {Honest{"suspended once", {700, 30000}}, Honest{"suspended twice", {700, 400, 30000}}}) {
        const std::string dir = root + "/" + std::to_string(h.frames.size());
        const Played p = PlayResumed(dir, t, h.frames);
        ASSERT_GT(p.score, 0) << h.name;
        ASSERT_FALSE(std::filesystem::exists(dir + "/replays/000002.velkreplay")) << h.name << ": the game ended early";
        const std::string text = TextOf(p.replay);
        EXPECT_NE(text.find("0 setup resumes "), std::string::npos) << h.name << ": not a resumed game's replay";
        EXPECT_FALSE(std::filesystem::exists(dir + "/gamedata001.bin.replay")) << "the ended game's part is still kept";
        EXPECT_EQ(VerifiedScore(p.replay, t, dir + "-v"), p.score) << h.name;
        if (h.frames.size() == 2) once = p.replay;
    }
    ASSERT_FALSE(once.empty());

    // Each line of a replay's text as words, and back.
    auto words = [](const std::string& line) {
        std::vector<std::string> w;
        size_t at = 0;
        for (;;) {
            const size_t end = line.find(' ', at);
            w.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
            if (end == std::string::npos) return w;
            at = end + 1;
        }
    };
    auto join = [](const std::vector<std::string>& w) {
        std::string s;
        for (const std::string& x : w) s += (s.empty() ? "" : " ") + x;
        return s;
    };
    bool moved = false;
    const std::vector<std::pair<const char*, std::string>> forged = {
        {"the random state it resumes with changed", Rewritten(once, "random", [&](const std::string& line) {
             if (line.rfind("0 setup resumes ", 0) != 0) return line;
             std::vector<std::string> w = words(line);
             w.back() = w.back() == "1" ? "2" : "1";
             return join(w);
         })},
        {"the suspended game it resumes changed (a higher score)",
         Rewritten(once, "pause", [&](const std::string& line) {
             if (line.rfind("0 setup file gamedata001.bin ", 0) != 0) return line;
             std::vector<std::string> w = words(line);
             w.back().replace(4, 2, "ff");
             return join(w);
         })},
        {"one input moved before the suspension", Rewritten(once, "moved", [&](const std::string& line) {
             if (line.rfind("0 setup resumes ", 0) != 0) return line;
             std::vector<std::string> w = words(line);
             const std::string part = BytesOfHex(w[3]);
             std::string text = Inflate(part.substr(9), kReplayMaxTextBytes).value_or("");
             const size_t up = text.find(" up ");
             if (up == std::string::npos) return line;
             moved = true;
             text = text.substr(0, up + 4) + "40" + text.substr(text.find(' ', up + 4));
             w[3] = HexOf(EncodeReplay(text));
             return join(w);
         })},
        {"its earlier part left out", Rewritten(once, "unresumed", [&](const std::string& line) {
             return line.rfind("0 setup resumes ", 0) == 0 ? std::string("# left out") : line;
         })},
    };
    for (const auto& [name, replay] : forged) {
        ASSERT_FALSE(replay.empty()) << name;
        EXPECT_EQ(VerifiedScore(replay, t, root + "/fv"), -1) << name;
    }
    EXPECT_TRUE(moved);

    // A suspended game altered between launches: the game goes on, its score is reported, unverified.
    const std::string altered = root + "/altered";
    const Played a = PlayResumed(altered, t, {1200, 30000}, [&](size_t) {
        std::string pause = ReadFileText(altered + "/gamedata001.bin").value_or("");
        ASSERT_GE(pause.size(), 6u);
        pause[2] = static_cast<char>(0xff);
        ASSERT_TRUE(WriteFileAtomic(altered + "/gamedata001.bin", pause));
    });
    EXPECT_GT(a.score, 0) << "the score of a game resumed from an altered file was lost";
    EXPECT_EQ(TextOf(a.replay).find("0 setup resumes "), std::string::npos);
    EXPECT_EQ(VerifiedScore(a.replay, t, altered + "-v"), -1);
    EXPECT_NE(ReadFileText(altered + "/velk.log").value_or("").find("belongs to another suspension"), std::string::npos);
}

// A whole run, launch and all, is no replay of a ticket's game: its random source would be the
// run's own seed, which the player picks.
TEST(GameTicket, AWholeRunIsRefusedUnderATicket) {
    const std::string dir = TempDataDir("wholerun");
    ASSERT_EQ(Velk({"--headless", "--autoplay", "--seed", "9", "--frames", "30000", "--autoplay-games", "1",
                    "--data-dir", dir + "/live", "--record", dir + "/run.txt"})
                  .first,
              0);
    const int score = LastReportedScore(dir + "/live");
    ASSERT_GT(score, 0);
    std::string text = ReadFileText(dir + "/run.txt").value_or("");
    // As the game's own replay would say it: its game from frame 0 to the run's end, and no quit.
    std::string replay;
    int64_t last = 0;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (!line.empty() && line[0] != '#') last = std::max<int64_t>(last, std::atoll(line.c_str()));
        if (line.size() > 5 && line.compare(line.size() - 5, 5, " quit") == 0) continue;
        replay += line + "\n";
    }
    const size_t firstAction = replay.find("\n", replay.rfind(" setup ")) + 1;
    replay.insert(firstAction, "0 setup game 0 " + std::to_string(last) + "\n");
    const std::string path = dir + "/run.velkreplay";
    ASSERT_TRUE(WriteFileAtomic(path, EncodeReplay(replay)));
    Ticket t;
    t.seed = 5;
    // Without a ticket it plays to its score; under one it is not a replay of the ticket's game.
    const auto [plain, plainOut] = Velk({"--headless", "--verify-replay", path, "--data-dir", dir + "/v"});
    EXPECT_EQ(plainOut.rfind("{\"verified\":true,\"score\":" + std::to_string(score) + ",", 0), 0u) << plainOut;
    EXPECT_EQ(VerifiedScore(path, t, dir + "/v"), -1);
}

// A game closed mid-way and resumed at the next launch, against a server that verifies: its ticket
// came from the server before the first launch closed, and the resumed game's score is verified.
TEST(GameTicket, AResumedGameIsVerifiedByTheServer) {
    test::TempFolder folder;
    test::ServerProcess server(VELK_SERVER_BINARY, "sqlite:" + (folder / "service.db"), folder / "server.log",
                               {"--verifier", VELK_BINARY, "--verifiers", "2"
#if defined(__SANITIZE_ADDRESS__)
                                , "--verifier-memory", "0"
#endif
                               });
    ASSERT_TRUE(server.running()) << test::ReadWholeFile(folder / "server.log");
    const std::string dir = folder / "player";
    for (const auto& [seed, frames] : std::vector<std::pair<int, int>>{{3, 700}, {4, 400000}}) {
        const std::vector<std::string> argv = {VELK_BINARY, "--headless", "--autoplay", "--seed", std::to_string(seed),
                                               "--frames", std::to_string(frames), "--autoplay-games", "1",
                                               "--data-dir", dir, "--set", "service.url=" + server.url()};
        ASSERT_EQ(test::RunToEnd(argv, dir + "-" + std::to_string(seed) + ".out"), 0);
    }
    const std::string log = test::ReadWholeFile(dir + "/velk.log");
    ASSERT_NE(log.find("goes on from the replay kept beside it, with its game ticket"), std::string::npos) << log;
    const bool verifiedNow = log.find("verified by its replay") != std::string::npos;
    const bool held = log.find("verifies its replay later") != std::string::npos;
    ASSERT_TRUE(verifiedNow || held) << log;
    auto settled = [&] {
        const std::string s = test::ReadWholeFile(folder / "server.log");
        return s.find("a verified score") != std::string::npos || s.find("a held score was verified") != std::string::npos;
    };
    for (int i = 0; i < 600 && !settled(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(settled()) << test::ReadWholeFile(folder / "server.log");
}

// Players as they are: each a data folder of its own (seeds, launch counters, a folder that has
// played before), playing game after game against a server that verifies with this velk. Every
// game is played from a ticket, and every one is verified: no honest game is refused.
TEST(GameTicket, EveryHonestGameThroughTheServerIsVerified) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer costs each game ten times over: the same paths, fewer games.
    const int seeds = 2, gamesEach = 3;
#else
    const int seeds = 6, gamesEach = 6;
#endif
    test::TempFolder folder;
    // Every player here comes from one address: the per-address limit is set for a crowd.
    std::vector<std::string> args = {"--verifier", VELK_BINARY, "--verifiers", "3", "--rate-limit", "100000"};
#if defined(__SANITIZE_ADDRESS__)
    args.insert(args.end(), {"--verifier-memory", "0"});
#endif
    test::ServerProcess server(VELK_SERVER_BINARY, "sqlite:" + (folder / "service.db"), folder / "server.log", args);
    ASSERT_TRUE(server.running()) << test::ReadWholeFile(folder / "server.log");
    struct Player {
        std::string dir;
        int seed, launches;
        bool playedBefore;
    };
    std::vector<Player> players;
    for (int seed = 1; seed <= seeds; ++seed) {
        for (int launches = 0; launches < 3; ++launches) {
            players.push_back({folder / ("p" + std::to_string(seed) + "-" + std::to_string(launches)), seed, launches,
                               seed % 2 == 0});
        }
    }
    auto run = [&](const Player& p, int games, const std::string& name) {
        const std::vector<std::string> argv = {VELK_BINARY,        "--headless",
                                               "--autoplay",       "--seed",
                                               std::to_string(p.seed * 100 + games), "--frames",
                                               "400000",           "--autoplay-games",
                                               std::to_string(games), "--data-dir",
                                               p.dir,              "--set",
                                               "service.url=" + server.url(), "--set",
                                               "service.player=" + name};
        return test::RunToEnd(argv, p.dir + "-" + std::to_string(games) + ".out");
    };
    // A few players at a time: each game is played, checked by the game and verified by the
    // server, and a machine busy with other tests must still answer every call in time.
    constexpr size_t kAtOnce = 3;
    std::vector<int> exits(players.size(), -1);
    for (size_t first = 0; first < players.size(); first += kAtOnce) {
        std::vector<std::future<int>> runs;
        for (size_t i = first; i < std::min(players.size(), first + kAtOnce); ++i) {
            const Player& p = players[i];
            std::filesystem::create_directories(p.dir);
            WriteFileAtomic(p.dir + "/settings-int.json", "{\"GamePlay\":" + std::to_string(p.launches) + "}");
            runs.push_back(std::async(std::launch::async, [&, i] {
                const Player& me = players[i];
                // A folder that has played before brings its record, its best and its gold to these games.
                if (me.playedBefore && run(me, 1, "p" + std::to_string(i)) != 0) return -1;
                return run(me, gamesEach, "p" + std::to_string(i));
            }));
        }
        for (size_t k = 0; k < runs.size(); ++k) exits[first + k] = runs[k].get();
    }
    // What each game sent: the score with its ticket and replay, answered verified at once or held
    // for the server's verifiers; never refused, never checked in vain here first.
    int games = 0;
    for (size_t i = 0; i < players.size(); ++i) {
        ASSERT_EQ(exits[i], 0) << players[i].dir;
        const std::string log = test::ReadWholeFile(players[i].dir + "/velk.log");
        int sent = 0, withReplay = 0;
        std::string said;  // what the game said of each score it sent
        for (size_t at = log.find("game service: "); at != std::string::npos; at = log.find("game service: ", at + 1)) {
            const std::string line = log.substr(at, log.find('\n', at) - at);
            if (line.find("score") == std::string::npos) continue;
            said += line + "\n";
            const bool verifiedNow = line.find("verified by its replay") != std::string::npos;
            const bool held = line.find("verifies its replay later") != std::string::npos;
            sent += verifiedNow || held || line.find(" reported to ") != std::string::npos;
            withReplay += verifiedNow || held;
        }
        EXPECT_EQ(withReplay, sent) << players[i].dir << " (seed " << players[i].seed << ", launch counter "
                                    << players[i].launches << "): " << sent - withReplay
                                    << " games went unverified\n" << said;
        games += sent;
    }
    EXPECT_GE(games, seeds * 3 * gamesEach);
    // The held ones are settled in the background: each verified, none refused or kept unverified.
    auto count = [&](const char* what) {
        const std::string log = test::ReadWholeFile(folder / "server.log");
        int n = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
        return n;
    };
    for (int i = 0; i < 1200 && count("a verified score") + count("a held score was verified") < games; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(count("a verified score") + count("a held score was verified"), games)
        << "false rejections: " << count("a held score was refused") + count("a held score is kept unverified");
}

}  // namespace
}  // namespace velk::test
