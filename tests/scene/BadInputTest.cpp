// Hostile input to the built game, one row each: it exits 2 with one line naming the problem, or
// plays on saying so once; it never crashes, hangs, floods its output or writes over good data.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "HeadlessApp.h"
#include "RunVelk.h"
#include "persistence/UnitData.h"
#include "platform/automation/ReplayFile.h"
#include "platform/core/WallClock.h"
#include "platform/io/AtomicFile.h"

namespace velk {
namespace {

namespace fs = std::filesystem;

constexpr int kNobody = 65534;

std::vector<uint8_t> GoodRecord() {
    UnitData d = UnitData::NewRecord(WallClock::kVirtualStart, 2);
    d.m_GameGuild = true;
    d.m_Gold = 777;
    return d.ToBytes();
}

std::string WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

struct Row {
    const char* name;
    // Makes what the row needs in `dir` (a fresh folder) and gives the command line.
    std::function<std::vector<std::string>(const std::string& dir)> setup;
    int exitCode;
    const char* needle;  // the one line that names the problem holds this
    bool keepsRecord = false;  // dir/data/Data.bin, good before, still decodes and has lost nothing
    bool sameBytes = false;    // ... and no save could happen: byte for byte the same
    test::VelkRunOptions options = {};
    const char* absent = nullptr;  // no line holds this
};

std::vector<std::string> Play(const std::string& dir, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--headless", "--autoplay", "--frames", "1500", "--data-dir", dir + "/data"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

std::vector<std::string> WithRecord(const std::string& dir, std::vector<std::string> more = {}) {
    fs::create_directories(dir + "/data");
    WriteFileAtomic(dir + "/data/Data.bin", GoodRecord());
    return Play(dir, std::move(more));
}

std::string ScriptFile(const std::string& dir, const std::string& text) { return WriteText(dir + "/s.txt", text); }

std::string CopyOfAssets(const std::string& dir) {
    fs::copy(std::string(VELK_SOURCE_DIR) + "/assets", dir + "/assets", fs::copy_options::recursive);
    return dir + "/assets";
}

std::vector<Row> Rows() {
    test::VelkRunOptions full;
    full.fileSizeLimit = 0;
    test::VelkRunOptions asNobody;
    asNobody.uid = ::geteuid() == 0 ? kNobody : -1;
    const std::string tenMegabytes(10 << 20, 'A');
    return {
        {"--size 0x0", [](auto& d) { return Play(d, {"--size", "0x0"}); }, 2, "--size takes WIDTHxHEIGHT"},
        {"--size -5x10", [](auto& d) { return Play(d, {"--size", "-5x10"}); }, 2, "--size takes WIDTHxHEIGHT"},
        {"--size 99999x99999", [](auto& d) { return Play(d, {"--size", "99999x99999"}); }, 2, "'99999x99999'"},
        {"--size as text", [](auto& d) { return Play(d, {"--size", "large"}); }, 2, "not 'large'"},
        {"--frames -1", [](auto& d) { return Play(d, {"--frames", "-1"}); }, 2, "--frames takes a whole number"},
        {"--frames 1e99", [](auto& d) { return Play(d, {"--frames", "1e99"}); }, 2, "not '1e99'"},
        {"--frames 0", [](auto& d) { return Play(d, {"--frames", "0"}); }, 2, "velk: --frames takes a whole number of frames from 1, not '0'"},
        {"--frames given twice", [](auto& d) { return Play(d, {"--frames", "30"}); }, 2, "velk: --frames is given twice"},
        {"--lang naming no language the game has", [](auto& d) { return Play(d, {"--lang", "xx"}); }, 0,
         "--lang 'xx' names no language the game has"},
        {"--lang a path", [](auto& d) { return Play(d, {"--lang", "/etc/passwd"}); }, 0,
         "--lang '/etc/passwd' names no language"},
        {"--lang of 10,000 characters", [](auto& d) { return Play(d, {"--lang", std::string(10000, 'q')}); }, 0,
         "' names no language the game has"},
        {"a folder as a replay",
         [](auto& d) { return std::vector<std::string>{"--headless", "--replay", d, "--data-dir", d + "/data"}; }, 2,
         "velk: {dir}: a folder, not a replay file"},
        {"a replay tapping a button that is not there",
         [](auto& d) {
             WriteText(d + "/r.velkreplay", EncodeReplay("0 setup version " VELK_VERSION "\n0 setup seed 1\n"
                                                         "0 setup wallclock 639028224000000000\n0 setup game 61 400\n"
                                                         "70 tap NoSuchButton\n"));
             return std::vector<std::string>{"--headless", "--replay", d + "/r.velkreplay", "--data-dir", d + "/data"};
         },
         2, "velk: {dir}/r.velkreplay:5: no visible button for 'NoSuchButton'"},
        {"the null device as a script", [](auto& d) { return WithRecord(d, {"--script", "/dev/null"}); }, 2,
         "velk: /dev/null: a device, not a script file", true, true},
        {"--seed not a number", [](auto& d) { return Play(d, {"--seed", "abc"}); }, 2, "--seed takes a whole number"},
        {"a flag missing its value", [](auto& d) { return Play(d, {"--seed"}); }, 2, "--seed needs a value"},
        {"a flag taking the next flag as its value",
         [](auto&) { return std::vector<std::string>{"--headless", "--data-dir", "--autoplay", "--frames", "10"}; }, 2,
         "--data-dir needs a value, not the option '--autoplay'"},
        {"--lang in a locale's form", [](auto& d) { return Play(d, {"--lang", "pt_BR.UTF-8"}); }, 0,
         "system language pt"},
        {"data folder that is a file",
         [](auto& d) {
             WriteText(d + "/data", "a file");
             return Play(d);
         },
         0, "exists but is not a folder"},
        {"data folder read-only",
         [](auto& d) {
             auto args = WithRecord(d);
             ::chmod((d + "/data").c_str(), 0555);
             ::chmod((d + "/data/Data.bin").c_str(), 0644);
             return args;
         },
         0, "cannot be written (Permission denied): the game will not save", true, true, asNobody},
        {"velk.lock a folder, so the folder cannot be locked",
         [](auto& d) {
             auto args = WithRecord(d);
             fs::create_directory(d + "/data/velk.lock");
             return args;
         },
         2, "velk: cannot open {dir}/data/velk.lock: Is a directory; without the lock another game could use the folder",
         true, true},
        {"data folder on a full disk", [](auto& d) { return WithRecord(d); }, 0, "Data.bin: File too large", true, true,
         full},
        {"settings.json malformed",
         [](auto& d) {
             auto args = WithRecord(d);
             WriteText(d + "/data/settings.json", "{\"ads.fill\": ");
             return args;
         },
         0, "settings.json is not one JSON object", true},
        {"settings.json huge",
         [](auto& d) {
             auto args = WithRecord(d);
             WriteText(d + "/data/settings.json", "{\"x\": \"" + std::string(3 << 20, 'x') + "\"}");
             return args;
         },
         0, "a settings file may hold", true},
        {"settings.json with wrong types",
         [](auto& d) {
             auto args = WithRecord(d);
             WriteText(d + "/data/settings.json", R"({"ads.fill": [1], "ads.rewardedSeconds": {"a": 1}, "version.url": true})");
             return args;
         },
         0, "and 2 more ignored", true},
        {"game-service file truncated",
         [](auto& d) {
             auto args = WithRecord(d);
             WriteText(d + "/data/gameservice.sqlite", std::string("SQLite format 3\0\x10\0", 19));
             return args;
         },
         0, "sign-in failed", true},
        {"game-service file of garbage",
         [](auto& d) {
             auto args = WithRecord(d);
             WriteText(d + "/data/gameservice.sqlite", std::string(4096, '\x5a'));
             return args;
         },
         0, "sign-in failed", true},
        {"assets folder missing", [](auto& d) { return WithRecord(d, {"--assets", d + "/none"}); }, 2,
         "the assets folder", true},
        {"a table cut short",
         [](auto& d) {
             const std::string assets = CopyOfAssets(d);
             const std::string table = assets + "/table/string";
             const std::string path = fs::exists(table + ".txt") ? table + ".txt" : table;
             std::string text = ReadFileText(path).value_or("");
             // Cut between two cells, so that what is left is a short row rather than a broken character.
             fs::resize_file(path, text.rfind('`', text.size() / 2));
             return WithRecord(d, {"--assets", assets});
         },
         0, "loading stops at this row", true},
        {"a table with a column no loader reads",
         [](auto& d) {
             const std::string assets = CopyOfAssets(d);
             const std::string path = assets + "/table/string";
             std::string text = ReadFileText(path).value_or("");
             text.insert(text.find('\n'), "`note");
             WriteText(path, text);
             return WithRecord(d, {"--assets", assets});
         },
         0, nullptr, true, false, {}, "table/string"},
        {"a 100 MB record",
         [](auto& d) {
             fs::create_directories(d + "/data");
             std::ofstream out(d + "/data/Data.bin", std::ios::binary);
             out.seekp(100 << 20);
             out.put('x');
             return Play(d);
         },
         0, "104857601 bytes"},
        {"script with huge coordinates",
         [](auto& d) {
             return WithRecord(d, {"--script", ScriptFile(d, "5 down 1" + std::string(38, '0') + " -1" +
                                                                 std::string(38, '0') + "\n6 move 99999999 0\n7 up "
                                                                 "-99999999 99999999\n")});
         },
         0, nullptr, true},
        {"script with coordinates past a float",
         [](auto& d) { return WithRecord(d, {"--script", ScriptFile(d, "5 down 1" + std::string(60, '0') + " 0\n")}); }, 2,
         "s.txt:1: 'down': X", true},
        {"script frames out of order",
         [](auto& d) { return WithRecord(d, {"--script", ScriptFile(d, "10 back\n5 back\n")}); }, 2,
         "s.txt:2: frame 5 is before frame 10", true},
        {"script with a 10 MB line",
         [tenMegabytes](auto& d) { return WithRecord(d, {"--script", ScriptFile(d, "1 down " + tenMegabytes + " 0\n")}); },
         2, "s.txt:1:", true},
        {"script of binary bytes",
         [](auto& d) {
             std::string bytes;
             for (int i = 0; i < 4096; ++i) bytes += static_cast<char>((i * 37 + 11) & 0xFF);
             return WithRecord(d, {"--script", ScriptFile(d, bytes)});
         },
         2, "s.txt:", true},
        {"script tapping a 10 MB name of terminal escapes",
         [tenMegabytes](auto& d) {
             return WithRecord(d, {"--script", ScriptFile(d, "3 tap \x1b]0;owned\x07" + tenMegabytes + "\n")});
         },
         2, "s.txt:1: no visible button for '\\x1b]0;owned\\x07AAA", true},
        {"--dump into a missing folder", [](auto& d) { return WithRecord(d, {"--dump", d + "/none/dump.json"}); }, 2,
         "none/dump.json", true},
        {"--screenshot into a missing folder",
         [](auto& d) { return WithRecord(d, {"--screenshot", d + "/none/shot.png"}); }, 2, "none/shot.png", true},
    };
}

TEST(BadInput, EachIsNamedOnceAndNothingIsLost) {
    std::string notPlayed;
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        const std::string dir = test::TempDataDir("bad");
        test::VelkRunOptions options = row.options;
        std::string game;
        if (options.uid >= 0) {
            std::string why;
            game = test::TempDataDir("game");
            if (!test::UseCopyReachableBy(options, game, &why)) {
                notPlayed += (notPlayed.empty() ? "" : "; ") + std::string(row.name) + ": " + why;
                continue;
            }
            ASSERT_EQ(::chown(dir.c_str(), options.uid, options.uid), 0);
        }
        std::vector<std::string> args = row.setup(dir);
        const std::vector<uint8_t> before = ReadFileBytes(dir + "/data/Data.bin").value_or(std::vector<uint8_t>{});
        test::VelkRun run = test::RunVelk(args, options);
        if (!game.empty()) fs::remove_all(game);
        EXPECT_EQ(run.signal, 0) << "killed by signal " << run.signal << "\n" << run.err.substr(0, 2000);
        EXPECT_EQ(run.exitCode, row.exitCode) << run.err.substr(0, 2000);
        EXPECT_LT(run.err.size(), 20000u) << "the output is flooded";
        EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << "a raw escape reached the terminal";
        if (row.needle) {
            // "{dir}" stands for the row's folder; a needle that begins "velk: " is the line that begins so.
            std::string needle = row.needle;
            if (const size_t at = needle.find("{dir}"); at != std::string::npos) needle.replace(at, 5, dir);
            const bool velkLine = needle.rfind("velk: ", 0) == 0;
            if (velkLine) needle.erase(0, 6);
            int naming = 0;
            for (const std::string& line : run.ErrorLines()) {
                naming += line.find(needle) != std::string::npos && (!velkLine || line.rfind("velk: ", 0) == 0);
            }
            if (needle.rfind("system language", 0) == 0) naming = run.err.find(needle) != std::string::npos;
            EXPECT_EQ(naming, 1) << "one line naming the problem:\n" << run.err.substr(0, 3000);
        }
        if (row.absent) {
            EXPECT_EQ(run.err.find(row.absent), std::string::npos) << run.err.substr(0, 3000);
        }
        if (row.keepsRecord) {
            ASSERT_FALSE(before.empty());
            const std::vector<uint8_t> after = ReadFileBytes(dir + "/data/Data.bin").value_or(std::vector<uint8_t>{});
            if (row.sameBytes) {
                EXPECT_EQ(after, before) << "written over";
            }
            UnitDataReadResult a = UnitData::FromBytes(after), b = UnitData::FromBytes(before);
            ASSERT_TRUE(a.ok) << "the record was lost: " << a.error;
            EXPECT_GE(a.data.m_Gold, b.data.m_Gold);
            EXPECT_GE(a.data.m_MaxScore, b.data.m_MaxScore);
        }
        ::chmod((dir + "/data").c_str(), 0755);
    }
    // Every other row has been played and judged; this says which one could not be.
    if (!notPlayed.empty()) GTEST_SKIP() << "not played: " << notPlayed;
}

}  // namespace
}  // namespace velk
