// Runs the real scene headless with a player record and a script of taps and back presses, and
// lets a test look at the screens between frames.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "HeadlessApp.h"
#include "frontend/UIManager.h"
#include "persistence/SaveDataManager.h"
#include "persistence/UnitData.h"
#include "platform/core/Object.h"
#include "platform/core/WallClock.h"
#include "platform/io/AtomicFile.h"
#include "platform/services/AppServices.h"

namespace velk::test {

struct RecordSetup {
    int gold = 0;
    int maxStage = 0;
    int maxScore = 0;
    bool helpSeen = true;  // the first game opens no help pages
    bool speedUp = false;
};

inline void WriteRecord(const std::string& dir, const RecordSetup& r) {
    UnitData d = UnitData::NewRecord(WallClock::kVirtualStart, 2);
    d.m_Gold = r.gold;
    d.m_MaxStage = r.maxStage;
    d.m_MaxScore = r.maxScore;
    d.m_GameGuild = r.helpSeen;
    d.m_GamePlaySpeedUp = r.speedUp;
    ASSERT_TRUE(WriteFileAtomic(dir + "/Data.bin", d.ToBytes()));
}

// A script of steps, one every `spacing` frames from frame 10: "tap NAME [ARG]", "back", ...
struct Steps {
    std::vector<std::string> lines;
    long next = 10;
    int spacing = 6;
    Steps& Add(const std::string& action) {
        lines.push_back(std::to_string(next) + " " + action);
        next += spacing;
        return *this;
    }
    Steps& Tap(const std::string& handler) { return Add("tap " + handler); }
    Steps& Back() { return Add("back"); }
    Steps& Wait(long frames) {
        next += frames;
        return *this;
    }
};

class ScreensRun {
  public:
    // A fresh data folder (kept when `reuseDir` names one), the record, the script; the app started.
    ScreensRun(const std::string& name, const RecordSetup& record, const Steps& steps, int width = 720,
               int height = 1280, const std::string& reuseDir = {})
        : m_dir(reuseDir.empty() ? Prepare(name, record) : reuseDir),
          m_app(Options(m_dir, name, steps, width, height)) {}

    static std::string Prepare(const std::string& name, const RecordSetup& record) {
        std::string dir = TempDataDir("screens-" + name);
        WriteRecord(dir, record);
        return dir;
    }

    // Runs until `frame` frames have run (fewer when the app stops).
    void To(long frame) {
        while (m_app->frame() < frame && m_app->Frame()) {
        }
    }
    void Frames(int n) { m_app.Frames(n); }
    long frame() { return m_app->frame(); }
    bool stopped() { return m_app->exitCode() != 0 || m_app->services().QuitRequested(); }
    // The script ran without a tap on a button that was not there.
    void ExpectScriptOk() { EXPECT_TRUE(m_app->exitMessage().empty()) << m_app->exitMessage(); }

    UIManager& ui() {
        UIManager* u = UIManager::Instance();
        EXPECT_NE(u, nullptr);
        return *u;
    }
    App& app() { return *m_app.app; }
    const std::string& dir() const { return m_dir; }

  private:
    static AppOptions Options(const std::string& dir, const std::string& name, const Steps& steps, int width,
                              int height) {
        AppOptions o = HeadlessApp::Options(dir, 5);
        o.width = width;
        o.height = height;
        std::string path = dir + "/" + name + ".script";
        std::ofstream out(path);
        for (const std::string& line : steps.lines) out << line << "\n";
        o.scriptFile = path;
        return o;
    }

    std::string m_dir;
    HeadlessApp m_app;
};

inline bool Shown(const Object* o) { return o && o->activeInHierarchy(); }

}  // namespace velk::test
