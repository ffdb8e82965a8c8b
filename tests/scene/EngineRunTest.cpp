// The whole app headless: the same seed and input give the same run, frame for frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "HeadlessApp.h"
#include "platform/io/AtomicFile.h"

namespace velk {
namespace {

std::string RunAndDump(const std::string& dir, int frames, bool testCard) {
    AppOptions o = test::HeadlessApp::Options(dir, 42);
    o.testCard = testCard;
    test::HeadlessApp a(o);
    a.Frames(frames);
    return a->DumpText();
}

TEST(EngineRun, SameSeedGivesIdenticalDumps) {
    for (bool testCard : {true, false}) {
        SCOPED_TRACE(testCard ? "test card" : "game");
        std::string first = RunAndDump(test::TempDataDir("run1"), 240, testCard);
        std::string second = RunAndDump(test::TempDataDir("run2"), 240, testCard);
        EXPECT_FALSE(first.empty());
        EXPECT_EQ(first, second);
    }
}

TEST(EngineRun, CommandLineWritesDumpAndScreenshot) {
    std::string dir = test::TempDataDir("cli");
    std::string cmd = std::string(VELK_BINARY) + " --headless --frames 120 --data-dir " + dir + " --dump " + dir +
                      "/d.json --screenshot " + dir + "/s.png 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto dump = ReadFileText(dir + "/d.json");
    ASSERT_TRUE(dump.has_value());
    EXPECT_NE(dump->find("\"frame\": 120"), std::string::npos);
    auto png = ReadFileBytes(dir + "/s.png");
    ASSERT_TRUE(png.has_value());
    ASSERT_GT(png->size(), 8u);
    EXPECT_EQ((*png)[1], 'P');
}

TEST(EngineRun, BadScriptStopsWithExitCodeTwoNamingTheLine) {
    std::string dir = test::TempDataDir("badscript");
    {
        std::ofstream s(dir + "/s.txt");
        s << "0 down 10 10\n# fine\n5 jump 1 2\n";
    }
    std::string cmd = std::string(VELK_BINARY) + " --headless --frames 30 --data-dir " + dir + " --script " + dir +
                      "/s.txt 2>" + dir + "/err.txt";
    int rc = std::system(cmd.c_str());
    EXPECT_EQ(WEXITSTATUS(rc), 2);
    auto err = ReadFileText(dir + "/err.txt");
    ASSERT_TRUE(err.has_value());
    EXPECT_NE(err->find("s.txt:3"), std::string::npos) << *err;

    {
        std::ofstream s(dir + "/tap.txt");
        s << "2 tap NoSuchHandler\n";
    }
    cmd = std::string(VELK_BINARY) + " --headless --frames 30 --data-dir " + dir + " --script " + dir +
          "/tap.txt 2>" + dir + "/err2.txt";
    rc = std::system(cmd.c_str());
    EXPECT_EQ(WEXITSTATUS(rc), 2);
    err = ReadFileText(dir + "/err2.txt");
    EXPECT_NE(err->find("tap.txt:1"), std::string::npos) << *err;
}

}  // namespace
}  // namespace velk
