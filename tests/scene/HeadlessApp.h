// A headless app for scene tests: fixed seed, virtual clock, its own data folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/App.h"
#include "app/GameReplays.h"
#include "platform/core/Log.h"

namespace velk::test {

// The folders TempDataDir made, removed as the test process ends (a game's art cache alone is
// 20 MB: two runs of the suite would otherwise leave gigabytes). VELK_KEEP_TEST_DIRS keeps them.
struct TempDataDirs {
    std::vector<std::filesystem::path> made;
    ~TempDataDirs() {
        if (std::getenv("VELK_KEEP_TEST_DIRS")) return;
        std::error_code ec;
        for (const auto& dir : made) std::filesystem::remove_all(dir, ec);
    }
    static TempDataDirs& Get() {
        static TempDataDirs dirs;
        return dirs;
    }
};

// A fresh data folder under the test's temporary folder, emptied first. ctest runs tests in
// parallel processes, so the folder is the process's and the test's own.
inline std::string TempDataDir(const std::string& name) {
    std::string test = "none";
    if (const auto* info = testing::UnitTest::GetInstance()->current_test_info()) {
        test = std::string(info->test_suite_name()) + "." + info->name();
    }
    auto dir = std::filesystem::path(testing::TempDir()) /
               ("velk-" + std::to_string(::getpid()) + "-" + test + "-" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    TempDataDirs::Get().made.push_back(dir);
    return dir.string();
}

struct HeadlessApp {
    std::unique_ptr<App> app;

    // Starts an app; fails the test when it cannot.
    explicit HeadlessApp(AppOptions o) {
        o.headless = true;
        if (!o.seed) o.seed = 1;
        if (o.dataDir.empty()) o.dataDir = TempDataDir("app");
        // Tests paint their art unless they ask for the cache: no run depends on files left by another.
        bool cacheChosen = false;
        for (const auto& [key, value] : o.settings) cacheChosen = cacheChosen || key == "art.cache";
        if (!cacheChosen) o.settings.emplace_back("art.cache", "off");
        SetLogStderrLevel(LogLevel::Warning);
        app = std::make_unique<App>(o);
        // Replays are watched and checked by the game itself, not by the test program.
        app->velkBinary = VELK_BINARY;
        std::string error;
        bool ok = app->Init(&error);
        EXPECT_TRUE(ok) << error;
    }
    static AppOptions Options(const std::string& dataDir, uint64_t seed = 1) {
        AppOptions o;
        o.dataDir = dataDir;
        o.seed = seed;
        return o;
    }
    // Runs n frames (fewer if the app stops).
    void Frames(int n) {
        for (int i = 0; i < n && app->Frame(); ++i) {
        }
    }
    App* operator->() { return app.get(); }
};

}  // namespace velk::test
