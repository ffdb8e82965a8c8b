// Playing with the keyboard and a game controller on the real scene: aiming and firing reach the
// same rules as a drag, dialogs take the keys, and a recording of keys and pad replays exactly.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>

#include "PlayfieldSceneHelpers.h"
#include "frontend/UIManager.h"
#include "platform/core/Time.h"
#include "platform/engine/Gamepads.h"
#include "platform/io/AtomicFile.h"
#include "platform/ui/UIFocus.h"

namespace velk {
namespace {

float AimDegrees(const GameManager& gm) {
    return std::atan2(gm.m_ShotDirection.y, gm.m_ShotDirection.x) * 180.0f / 3.1415927f;
}

void KeyDown(test::PlayfieldRun& run, int key) {
    run.InputFrame([=](App& a) { a.Key(key, true); });
}
void KeyUp(test::PlayfieldRun& run, int key) {
    run.InputFrame([=](App& a) { a.Key(key, false); });
}
void TapKey(test::PlayfieldRun& run, int key) {
    KeyDown(run, key);
    KeyUp(run, key);
}

bool PromptShown() {
    const UIManager* ui = UIManager::Instance();
    return ui && ui->m_GamePlayExitMessageBox && ui->m_GamePlayExitMessageBox->activeInHierarchy();
}

TEST(Controls, KeysTurnTheAimFinelyThenFasterAndFireLikeARelease) {
    struct Case {
        const char* what;
        int turn;
        float sign;  // +1: the aim turns left (counter-clockwise)
        int fire;
    } cases[] = {{"right arrow, Space", SDLK_RIGHT, -1, SDLK_SPACE},
                 {"A key, Enter", SDLK_a, +1, SDLK_RETURN},
                 {"left arrow, keypad Enter", SDLK_LEFT, +1, SDLK_KP_ENTER},
                 {"D key, Space", SDLK_d, -1, SDLK_SPACE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::PlayfieldRun run("keys");
        ASSERT_TRUE(run.StartGame());
        GameManager& gm = *run.gm();
        ASSERT_FALSE(gm.m_ShotModeDown);

        // One tap: one fine step from straight up, and the guide shows as for a drag.
        TapKey(run, c.turn);
        EXPECT_TRUE(gm.m_ShotModeDown);
        EXPECT_NEAR(AimDegrees(gm), 90 + c.sign * 0.25f, 1e-3f);
        EXPECT_TRUE(gm.m_BallGuideObject->activeSelf());

        // Held, it speeds up.
        KeyDown(run, c.turn);
        const float start = AimDegrees(gm);
        run.Frames(5);
        const float early = std::fabs(AimDegrees(gm) - start);
        run.Frames(55);
        const float beforeLate = AimDegrees(gm);
        run.Frames(5);
        const float late = std::fabs(AimDegrees(gm) - beforeLate);
        KeyUp(run, c.turn);
        EXPECT_GT(early, 0);
        EXPECT_GT(late, 4 * early);
        const float aimed = AimDegrees(gm);
        EXPECT_GT(aimed, 4.9f);
        EXPECT_LT(aimed, 175.1f);

        // Fire goes on the release, along the aim that was shown.
        KeyDown(run, c.fire);
        EXPECT_FALSE(gm.m_ShotMode);
        KeyUp(run, c.fire);
        EXPECT_TRUE(gm.m_ShotMode);
        EXPECT_FALSE(gm.m_BallGuideObject->activeSelf());
        EXPECT_NEAR(AimDegrees(gm), aimed, 1e-3f);
        EXPECT_NEAR(std::hypot(gm.m_ShotDirection.x, gm.m_ShotDirection.y), 55.0f, 1e-3f);
    }
}

TEST(Controls, HeldLongTheAimStopsAFewDegreesAboveTheFloor) {
    test::PlayfieldRun run("limit");
    ASSERT_TRUE(run.StartGame());
    KeyDown(run, SDLK_LEFT);
    run.Frames(200);
    KeyUp(run, SDLK_LEFT);
    EXPECT_NEAR(AimDegrees(*run.gm()), 175.0f, 0.01f);
}

TEST(Controls, AnOpenDialogTakesTheKeysAndAKeyThatClosedItDoesNotFire) {
    test::PlayfieldRun run("dialog");
    ASSERT_TRUE(run.StartGame());
    GameManager& gm = *run.gm();
    TapKey(run, SDLK_RIGHT);
    ASSERT_TRUE(gm.m_ShotModeDown);
    const float aimed = AimDegrees(gm);

    ASSERT_TRUE(run.Tap("GamePlayExitCheck"));
    ASSERT_TRUE(PromptShown());
    // Under the prompt the arrows walk its buttons, and Space presses one rather than firing.
    KeyDown(run, SDLK_RIGHT);
    run.Frames(20);
    KeyUp(run, SDLK_RIGHT);
    EXPECT_EQ(AimDegrees(gm), aimed);
    ASSERT_TRUE(UIFocus::Shown());
    for (int i = 0; i < 10 && std::string(UIFocus::Focused()->handler) != "GamePlayExitCancel"; ++i)
        TapKey(run, SDLK_TAB);
    ASSERT_EQ(std::string(UIFocus::Focused()->handler), "GamePlayExitCancel");
    KeyDown(run, SDLK_SPACE);
    EXPECT_FALSE(PromptShown());
    EXPECT_EQ(Time::timeScale(), GameManager::m_GamePlaySpeed);
    KeyUp(run, SDLK_SPACE);
    run.Frames(2);
    EXPECT_FALSE(gm.m_ShotMode) << "the release of the key that closed the prompt fired";
    // The prompt's closing gives the keys back to the board.
    EXPECT_FALSE(UIFocus::Shown());
    TapKey(run, SDLK_SPACE);
    EXPECT_TRUE(gm.m_ShotMode);
}

// SDL's virtual joystick, shaped as a game controller, plugged in for one test.
class VirtualPad {
  public:
    VirtualPad() {
        m_index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                            SDL_CONTROLLER_BUTTON_MAX, 0);
        if (m_index >= 0) m_joystick = SDL_JoystickOpen(m_index);
    }
    ~VirtualPad() { Unplug(); }
    bool ok() const { return m_joystick != nullptr; }
    void Button(SDL_GameControllerButton b, bool down) {
        SDL_JoystickSetVirtualButton(m_joystick, b, down ? 1 : 0);
    }
    void Stick(float x, float y) {
        SDL_JoystickSetVirtualAxis(m_joystick, SDL_CONTROLLER_AXIS_LEFTX, static_cast<Sint16>(x * 32767));
        SDL_JoystickSetVirtualAxis(m_joystick, SDL_CONTROLLER_AXIS_LEFTY, static_cast<Sint16>(y * 32767));
    }
    void Unplug() {
        if (m_joystick) SDL_JoystickClose(m_joystick);
        m_joystick = nullptr;
        if (m_index >= 0) SDL_JoystickDetachVirtual(m_index);
        m_index = -1;
    }

  private:
    int m_index = -1;
    SDL_Joystick* m_joystick = nullptr;
};

TEST(Controls, AVirtualGameControllerAimsFiresPausesAndGoesBack) {
    test::PlayfieldRun run("pad", 7, {}, 720, 1280, /*gamepads=*/true);
    ASSERT_TRUE(run.StartGame());
    GameManager& gm = *run.gm();
    ASSERT_NE(run.app().gamepads(), nullptr);
    VirtualPad pad;
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    run.Frames(2);
    EXPECT_EQ(run.app().gamepads()->Count(), 1);

    // The stick points the aim: up and to the left.
    pad.Stick(-0.7f, -0.7f);
    run.Frames(2);
    EXPECT_NEAR(AimDegrees(gm), 135.0f, 0.5f);
    EXPECT_TRUE(gm.m_BallGuideObject->activeSelf());
    // Pointing below the floor keeps the lowest aim on that side.
    pad.Stick(0.9f, 0.4f);
    run.Frames(2);
    EXPECT_NEAR(AimDegrees(gm), 5.0f, 0.01f);
    pad.Stick(-0.5f, -0.85f);
    run.Frames(2);
    pad.Stick(0, 0);
    run.Frames(2);
    const float aimed = AimDegrees(gm);
    EXPECT_NEAR(aimed, 120.0f, 1.0f);

    pad.Button(SDL_CONTROLLER_BUTTON_A, true);
    run.Frames(1);
    EXPECT_FALSE(gm.m_ShotMode);
    pad.Button(SDL_CONTROLLER_BUTTON_A, false);
    run.Frames(1);
    EXPECT_TRUE(gm.m_ShotMode);
    EXPECT_NEAR(AimDegrees(gm), aimed, 1e-3f);

    // Start opens the pause prompt, B (the back key) closes it.
    ASSERT_TRUE(run.UntilTurnOpen());
    pad.Button(SDL_CONTROLLER_BUTTON_START, true);
    run.Frames(1);
    pad.Button(SDL_CONTROLLER_BUTTON_START, false);
    run.Frames(1);
    EXPECT_TRUE(PromptShown());
    EXPECT_EQ(Time::timeScale(), 0.0f);
    pad.Button(SDL_CONTROLLER_BUTTON_B, true);
    run.Frames(1);
    pad.Button(SDL_CONTROLLER_BUTTON_B, false);
    run.Frames(1);
    EXPECT_FALSE(PromptShown());

    // Pulled out, it is let go of.
    pad.Unplug();
    run.Frames(2);
    EXPECT_EQ(run.app().gamepads()->Count(), 0);
}

// Frame of the input below, from the screen tour's way into a first game.
struct Step {
    long frame;
    std::function<void(App&)> act;
};

void TapButton(App& a, const char* handler, bool down) {
    const ButtonRecord* b = UISystem::FindButton(handler, nullptr);
    ASSERT_NE(b, nullptr) << handler << " at frame " << a.frame();
    const Vector2 c = b->rect.Center();
    down ? a.PointerDown(c.x, c.y) : a.PointerUp(c.x, c.y);
}

std::string RunSession(const std::string& dir, const std::string& recordFile, const std::string& scriptFile,
                       const std::vector<Step>* steps, long frames) {
    AppOptions o = test::HeadlessApp::Options(dir, 3);
    o.recordFile = recordFile;
    o.scriptFile = scriptFile;
    o.frames = frames;
    o.dumpFile = dir + "/end.json";
    test::HeadlessApp a(o);
    if (steps) {
        a->autoplay = [steps, next = size_t{0}](App& app) mutable {
            while (next < steps->size() && (*steps)[next].frame == app.frame()) (*steps)[next++].act(app);
        };
    }
    EXPECT_EQ(a->Run(), 0) << a->exitMessage();
    return ReadFileText(dir + "/end.json").value_or("");
}

TEST(Controls, ARecordingOfKeysAndPadReplaysExactly) {
    std::vector<Step> steps;
    auto tap = [&](long f, const char* handler) {
        steps.push_back({f, [=](App& a) { TapButton(a, handler, true); }});
        steps.push_back({f + 1, [=](App& a) { TapButton(a, handler, false); }});
    };
    auto key = [&](long f, int k, bool down) { steps.push_back({f, [=](App& a) { a.Key(k, down); }}); };
    auto button = [&](long f, int b, bool down) {
        steps.push_back({f, [=](App& a) { a.PadButton(b, down); }});
    };
    tap(330, "GameStartFirst");
    for (long f : {345, 350, 355, 360}) tap(f, "HelpNextPage");
    key(400, SDLK_LSHIFT, true);  // shift held over aiming changes nothing
    key(401, SDLK_RIGHT, true);
    key(440, SDLK_RIGHT, false);
    key(441, SDLK_LSHIFT, false);
    key(450, SDLK_SPACE, true);
    key(452, SDLK_SPACE, false);
    steps.push_back({900, [](App& a) { a.Stick(-0.42f, -0.77f); }});
    steps.push_back({904, [](App& a) { a.Stick(0, 0); }});
    button(910, SDL_CONTROLLER_BUTTON_A, true);
    button(913, SDL_CONTROLLER_BUTTON_A, false);
    button(1500, SDL_CONTROLLER_BUTTON_START, true);
    button(1501, SDL_CONTROLLER_BUTTON_START, false);
    button(1530, SDL_CONTROLLER_BUTTON_B, true);
    button(1531, SDL_CONTROLLER_BUTTON_B, false);
    constexpr long kFrames = 1700;

    const std::string recordDir = test::TempDataDir("record");
    const std::string recordFile = recordDir + "/input.txt";
    const std::string recorded = RunSession(recordDir, recordFile, "", &steps, kFrames);
    const std::string script = ReadFileText(recordFile).value_or("");
    for (const char* line :
         {"401 keydown Right", "440 keyup Right", "400 keydown Left_Shift", "450 keydown Space",
          "900 stick -0.42 -0.77", "904 stick 0 0", "910 paddown a", "913 padup a", "1500 paddown start"}) {
        EXPECT_NE(script.find(line), std::string::npos) << line << " missing from\n" << script;
    }
    // The session did play: two volleys went.
    EXPECT_NE(recorded.find("\"m_GameStepCount\": 3"), std::string::npos);

    const std::string replayDir = test::TempDataDir("replay");
    const std::string replayed = RunSession(replayDir, "", recordFile, nullptr, kFrames);
    ASSERT_FALSE(recorded.empty());
    EXPECT_EQ(recorded, replayed);
}

}  // namespace
}  // namespace velk
