// The look-ahead bot on the real game, headless, fixed seed: its forked copies share the data
// folder, so a run must repeat exactly and leave only what a plain bot's run leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include "HeadlessApp.h"
#include "platform/io/AtomicFile.h"

namespace velk {
namespace {

namespace fs = std::filesystem;

struct VelkRun {
    int code = -1;
    std::string dir, out;
};

// One velk process in a fresh folder of its own; `args` get --headless, --seed and --data-dir.
VelkRun Velk(const std::string& name, const std::string& args, int seed) {
    VelkRun r;
    r.dir = test::TempDataDir(name);
    const std::string cmd = std::string("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ") + VELK_BINARY +
                            " --headless --seed " + std::to_string(seed) + " --data-dir " + r.dir + "/data --dump " +
                            r.dir + "/dump.json " + args + " >" + r.dir + "/out.txt 2>" + r.dir + "/err.txt";
    const int rc = std::system(cmd.c_str());
    r.code = WEXITSTATUS(rc);
    r.out = ReadFileText(r.dir + "/out.txt").value_or("");
    return r;
}

// Every file under the data folder by its path there, with its bytes; the log and the lock,
// which name the folder or stay empty, by name alone.
std::map<std::string, std::string> Files(const VelkRun& r) {
    std::map<std::string, std::string> files;
    const fs::path root = r.dir + "/data";
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = fs::relative(entry.path(), root).string();
        const bool byName = name.rfind("velk.log", 0) == 0 || name == "velk.lock";
        files[name] = byName ? "" : ReadFileText(entry.path().string()).value_or("?");
    }
    return files;
}

std::vector<std::string> Names(const std::map<std::string, std::string>& files) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) names.push_back(name);
    return names;
}

TEST(LookaheadBot, ARunRepeatsExactlyAndItsCopiesLeaveNoTrace) {
    const std::string args = "--autoplay-lookahead 3 --autoplay-jobs 2 --frames 2400";
    const VelkRun first = Velk("first", args, 7), second = Velk("second", args, 7);
    ASSERT_EQ(first.code, 0) << ReadFileText(first.dir + "/err.txt").value_or("");
    ASSERT_EQ(second.code, 0);
    const std::string dump = ReadFileText(first.dir + "/dump.json").value_or("");
    ASSERT_FALSE(dump.empty());
    EXPECT_EQ(dump, ReadFileText(second.dir + "/dump.json").value_or("")) << "two runs of a seed play one game";
    EXPECT_EQ(Files(first), Files(second));
    // The suspended game is the board's own, not a later one that a copy played on to: the last
    // turn's copies all reached the next turn before this run ended.
    std::smatch stage;
    ASSERT_TRUE(std::regex_search(dump, stage, std::regex("\"m_GameStepCount\": *([0-9]+)"))) << dump.substr(0, 400);
    const int board = std::stoi(stage[1]);
    EXPECT_GT(board, 3) << "the run plays past its first turns";
    const auto pause = ReadFileBytes(first.dir + "/data/gamedata001.bin");
    ASSERT_TRUE(pause && pause->size() == 320);
    const int saved = (*pause)[6] | (*pause)[7] << 8 | (*pause)[8] << 16 | (*pause)[9] << 24;
    // (Between a row's arrival and the turn's opening the board is one stage ahead of the file.)
    EXPECT_TRUE(saved == board || saved == board - 1) << "saved stage " << saved << ", board at " << board;

    // The plain bot's run of as many frames leaves the same files, the games' replays aside (its
    // games end at other frames).
    const VelkRun plain = Velk("plain", "--autoplay --frames 2400", 7);
    ASSERT_EQ(plain.code, 0);
    auto withoutReplays = [](std::map<std::string, std::string> files) {
        std::erase_if(files, [](const auto& f) { return f.first.rfind("replays/", 0) == 0; });
        return Names(files);
    };
    EXPECT_EQ(withoutReplays(Files(first)), withoutReplays(Files(plain)));
    for (const auto& [name, bytes] : Files(first)) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

// One candidate a turn (straight up) loses within a few turns, so the copies of the last turn see
// the game end: they must keep no replay, write no log line and save nothing of the game.
TEST(LookaheadBot, CopiesThatSeeTheGameEndKeepNothingOfIt) {
    const VelkRun run = Velk("lost", "--autoplay-lookahead 1 --autoplay-jobs 1 --autoplay-games 1 --demo-report", 3);
    ASSERT_EQ(run.code, 0) << ReadFileText(run.dir + "/err.txt").value_or("");
    EXPECT_NE(run.out.find("over 1 finished games"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("0 lost, 0 stopped"), std::string::npos) << run.out;

    const auto files = Files(run);
    std::vector<std::string> replays;
    for (const auto& [name, bytes] : files) {
        if (name.rfind("replays/", 0) == 0) replays.push_back(name);
    }
    EXPECT_EQ(replays, std::vector<std::string>{"replays/000001.velkreplay"});
    const std::string log = ReadFileText(run.dir + "/data/velk.log").value_or("");
    size_t kept = 0;
    for (size_t at = log.find("replay is kept"); at != std::string::npos; at = log.find("replay is kept", at + 1)) ++kept;
    EXPECT_EQ(kept, 1u) << log;

    // The plain bot's one game leaves the same files.
    const VelkRun plain = Velk("plainlost", "--autoplay --autoplay-games 1", 3);
    ASSERT_EQ(plain.code, 0);
    EXPECT_EQ(Names(files), Names(Files(plain)));

    // The replay is an ordinary one: the verifier plays it to the same end.
    const std::string replay = run.dir + "/data/replays/000001.velkreplay";
    const std::string verify = std::string("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ") + VELK_BINARY +
                               " --headless --verify-replay " + replay + " --data-dir " + run.dir + "/verify >" +
                               run.dir + "/verify.txt 2>/dev/null";
    EXPECT_EQ(WEXITSTATUS(std::system(verify.c_str())), 0);
    const std::string answer = ReadFileText(run.dir + "/verify.txt").value_or("");
    EXPECT_EQ(answer.rfind("{\"verified\":true", 0), 0u) << answer;
    const size_t stage = run.out.find("at stage ");
    ASSERT_NE(stage, std::string::npos) << run.out;
    const std::string turns = run.out.substr(stage + 9, run.out.find(')', stage) - stage - 9);
    EXPECT_NE(answer.find("\"turns\":" + turns + "}"), std::string::npos) << answer << " after " << run.out;
}

}  // namespace
}  // namespace velk
