// The data folder shared with whatever else is there: one game at a time, no planted link
// followed, leftovers of a killed save cleared, and a record that cannot be opened left alone.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "HeadlessApp.h"
#include "RunVelk.h"
#include "persistence/UnitData.h"
#include "platform/core/WallClock.h"
#include "platform/io/AtomicFile.h"
#include "platform/io/FolderLock.h"

namespace velk {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<uint8_t> RecordWithGold(int gold) {
    UnitData d = UnitData::NewRecord(WallClock::kVirtualStart, 2);
    d.m_GameGuild = true;
    d.m_Gold = gold;
    return d.ToBytes();
}

TEST(DataFolder, ASecondGameOnTheSameFolderSaysSoAndTouchesNothing) {
    const std::string dir = test::TempDataDir("locked");
    ASSERT_TRUE(WriteFileAtomic(dir + "/Data.bin", RecordWithGold(70)));
    {
        // Another game holds the folder.
        FolderLock::Result held = FolderLock::Take(dir);
        ASSERT_EQ(held.outcome, FolderLock::Outcome::Taken);
        const auto before = Names(dir);
        test::VelkRun run = test::RunVelk({"--headless", "--autoplay", "--frames", "600", "--data-dir", dir});
        EXPECT_EQ(run.exitCode, 2);
        ASSERT_EQ(run.ErrorLines().size(), 1u) << run.err;
        EXPECT_NE(run.err.find("another game is using the data folder " + dir), std::string::npos) << run.err;
        EXPECT_EQ(Names(dir), before) << "not even a log";

        // In one process too: the second app's start fails with the same reason.
        AppOptions o = test::HeadlessApp::Options(dir);
        o.headless = true;
        App second(o);
        std::string error;
        EXPECT_FALSE(second.Init(&error));
        EXPECT_EQ(second.exitCode(), 2);
        EXPECT_NE(error.find("another game is using"), std::string::npos) << error;
    }
    // Once the first has gone, the folder is free again.
    test::VelkRun run = test::RunVelk({"--headless", "--frames", "30", "--data-dir", dir});
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

TEST(DataFolder, PlantedLinksAreNeverFollowedAndLeftoversAreCleared) {
    const std::string dir = test::TempDataDir("links");
    const std::string outside = test::TempDataDir("links-outside");
    ASSERT_TRUE(WriteFileAtomic(dir + "/Data.bin", RecordWithGold(70)));
    const std::vector<std::string> victims = {"victim-tmp", "victim-log", "victim-new"};
    for (const std::string& v : victims) std::ofstream(outside + "/" + v) << "precious " << v;
    // The old fixed temporary name, this writer's form of it, and the log.
    fs::create_symlink(outside + "/victim-tmp", dir + "/Data.bin.tmp");
    fs::create_symlink(outside + "/victim-new", dir + "/gamedata001.bin.tmp-AbC123");
    fs::create_symlink(outside + "/victim-log", dir + "/velk.log");
    std::ofstream(dir + "/settings-int.json.tmp-zzzzzz") << "{\"half";  // a killed write's leftover

    test::VelkRun run = test::RunVelk({"--headless", "--autoplay", "--frames", "2400", "--data-dir", dir});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    for (const std::string& v : victims) {
        EXPECT_EQ(ReadFileText(outside + "/" + v).value_or(""), "precious " + v) << v;
    }
    EXPECT_NE(run.err.find("cannot open log file"), std::string::npos) << "the log link is refused, once\n"
                                                                        << run.err;
    for (const std::string& name : Names(dir)) {
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name << " was left";
    }
    struct stat st;
    ASSERT_EQ(::lstat((dir + "/Data.bin").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_TRUE(UnitData::FromBytes(*ReadFileBytes(dir + "/Data.bin")).ok);
}

TEST(DataFolder, ARecordTheGameMayNotReadIsLeftAsItIs) {
    const std::string dir = test::TempDataDir("unreadable");
    const std::vector<uint8_t> record = RecordWithGold(4321);
    ASSERT_TRUE(WriteFileAtomic(dir + "/Data.bin", record));
    test::VelkRunOptions options;
    std::string game;
    if (::geteuid() == 0) {
        // Root reads every file: play as nobody, in a folder nobody owns, with root's record.
        constexpr int kNobody = 65534;
        options.uid = kNobody;
        std::string why;
        game = test::TempDataDir("game");
        if (!test::UseCopyReachableBy(options, game, &why)) GTEST_SKIP() << why;
        ASSERT_EQ(::chown(dir.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chmod((dir + "/Data.bin").c_str(), 0600), 0);
    } else {
        ASSERT_EQ(::chmod((dir + "/Data.bin").c_str(), 0), 0);
    }
    test::VelkRun run = test::RunVelk({"--headless", "--autoplay", "--frames", "3000", "--data-dir", dir}, options);
    if (!game.empty()) fs::remove_all(game);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("cannot be opened"), std::string::npos) << run.err;
    ::chmod((dir + "/Data.bin").c_str(), 0600);
    EXPECT_EQ(ReadFileBytes(dir + "/Data.bin"), record) << "never saved over";
    for (const std::string& name : Names(dir)) {
        EXPECT_EQ(name.find("damaged"), std::string::npos) << name << ": not damage, only unreadable";
    }
}

TEST(DataFolder, ARecordFarTooLargeIsSetAsideUnread) {
    const std::string dir = test::TempDataDir("huge");
    {
        std::ofstream out(dir + "/Data.bin", std::ios::binary);
        out.seekp(100 << 20);
        out.put('x');  // sparse: 100 MB without writing them
    }
    test::VelkRun run = test::RunVelk({"--headless", "--frames", "60", "--data-dir", dir});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("104857601 bytes"), std::string::npos) << run.err;
    bool keptAside = false;
    for (const std::string& name : Names(dir)) keptAside = keptAside || name.rfind("Data.bin.damaged-", 0) == 0;
    EXPECT_TRUE(keptAside);
    EXPECT_TRUE(UnitData::FromBytes(*ReadFileBytes(dir + "/Data.bin")).ok) << "a new record";
}

// A record's name taken by a link to a device, a pipe or a folder: reading it would make a new
// record of nothing, and saving would put a file in its place. It is named once and left alone.
TEST(DataFolder, ARecordThatIsNoFileIsNamedOnceAndLeftAlone) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        const char* kind;
    };
    const Case cases[] = {
        {"a link to the zero device", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }, "a device"},
        {"a pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "a pipe"},
        {"a folder", [](const std::string& p) { fs::create_directory(p); }, "a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = test::TempDataDir("not-a-file");
        const std::string record = dir + "/Data.bin";
        c.make(record);
        struct stat before;
        ASSERT_EQ(::lstat(record.c_str(), &before), 0);
        test::VelkRun run = test::RunVelk({"--headless", "--autoplay", "--frames", "1200", "--data-dir", dir});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        int naming = 0;
        for (const std::string& line : run.ErrorLines()) naming += line.find("Data.bin") != std::string::npos;
        EXPECT_EQ(naming, 1) << run.err;
        EXPECT_NE(run.err.find(record + " is " + c.kind + "; it is left as it is"), std::string::npos) << run.err;
        struct stat after;
        ASSERT_EQ(::lstat(record.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode) << "replaced";
        EXPECT_EQ(after.st_ino, before.st_ino) << "replaced";
    }
}

// With no XDG folders named, the data folder is made in HOME; a HOME that is not there is a
// mistake to name, not a folder to make.
TEST(DataFolder, AHomeThatIsNotThereIsNamedAndNotMade) {
    const std::string home = test::TempDataDir("home") + "/not-there";
    std::map<std::string, std::optional<std::string>> saved;
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
        const char* value = std::getenv(name);
        saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
        ::unsetenv(name);
    }
    ::setenv("HOME", home.c_str(), 1);
    test::VelkRun run = test::RunVelk({"--headless", "--frames", "10"});
    for (const auto& [name, value] : saved) {
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
    EXPECT_EQ(run.exitCode, 2);
    ASSERT_EQ(run.ErrorLines().size(), 1u) << run.err;
    EXPECT_EQ(run.ErrorLines()[0].rfind("velk: HOME is " + home + ", which is not a folder", 0), 0u) << run.err;
    EXPECT_FALSE(fs::exists(home)) << "made";
}

}  // namespace
}  // namespace velk
