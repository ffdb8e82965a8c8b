// The app: the platform back ends, the authored scene, the frame loop, and the automation around
// it (scripts, recording, dumps, screenshots). Tests build one the same way main does.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Options.h"
#include "platform/core/Object.h"
#include "platform/automation/InputRecorder.h"
#include "platform/automation/Script.h"
#include "platform/engine/Clock.h"
#include "platform/engine/WindowEvents.h"
#include "platform/render/WindowPlacement.h"

namespace velk {

class AdNetwork;
class AppServices;
class AudioDevice;
class Clock;
class Engine;
class FontLibrary;
class Gamepads;
class GameReplays;
class GameService;
class JsonDocument;
class PhysicsWorld;
class RenderDevice;
class Scene;
class StateWriter;

class App {
public:
    explicit App(AppOptions options);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    static App* Current() { return s_current; }

    // Makes the back ends and builds the scene; false with a message when the app cannot start.
    bool Init(std::string* error);
    // Frames until quit, the frame limit, or a script error; the process exit code.
    int Run();
    // The end of a run: the last screenshot and dump, the recording closed; the exit code.
    int Finish();
    // One frame; false once the app should stop.
    bool Frame();
    // Draws the scene as it is now (headless frames are drawn only for a screenshot).
    void DrawNow();

    long frame() const;
    int exitCode() const { return m_exitCode; }
    const std::string& exitMessage() const { return m_exitMessage; }
    const AppOptions& options() const { return m_options; }
    Scene& scene() { return *m_scene; }
    AppServices& services() { return *m_services; }
    RenderDevice& device() { return *m_device; }
    AudioDevice& audio() { return *m_audio; }
    PhysicsWorld& physics() { return *m_physics; }
    FontLibrary& fonts() { return *m_fonts; }
    AdNetwork& adNetwork() { return *m_adNetwork; }
    GameService& gameService() { return *m_gameService; }
    const std::string& assetsDir() const { return m_assetsDir; }

    // The dump of the scene as it is now.
    std::string DumpText();
    bool WriteDump(const std::string& path);
    bool WriteScreenshot(const std::string& path);

    // The bot of --autoplay and anything else that plays like a person: input for this frame.
    std::function<void(App&)> autoplay;
    // Writers of the dump's "record" member (the player record, once it exists).
    static inline std::function<void(StateWriter&)> s_recordWriter;

    // Tests give a window its clock (an uneven one, say); unset, the wall clock.
    std::function<std::unique_ptr<Clock>()> makeWindowClock;

    bool replaying() const { return !m_options.replayFile.empty() || !m_options.verifyReplayFile.empty(); }
    // The game's replays: kept, numbered, watched and verified.
    GameReplays& replays() { return *m_replays; }
    const GameReplays& replays() const { return *m_replays; }
    // A replay's speed: 1, 2 or 4 times the recorded one.
    int replaySpeed() const { return m_replayClock ? m_replayClock->speed() : 1; }
    // The first frame a replay window drew with its game in view; -1 before.
    long firstGameFrameDrawn() const { return m_firstGameFrameDrawn; }
    // The frames of a replay's game drawn in its window so far.
    long gameFramesDrawn() const { return m_gameFramesDrawn; }
    // The viewer's "Watch again": the run ends, and the caller plays the replay again.
    bool watchAgain() const { return m_watchAgain; }
    // The viewer's controls over a replay in a window: the speed (1, 2 or 4) and leaving.
    void SetReplaySpeed(int speed);
    void LeaveReplay();
    void WatchReplayAgain();
    // The velk that plays a replay watched or checked: this one, unless a test says which.
    std::string velkBinary = "/proc/self/exe";
    // Where that velk writes its dump at the end; empty: none.
    std::string watchDumpFile;
    // The recording of this run so far (a replay plays none).
    const InputRecorder* recorder() const { return m_recorder.get(); }

    // Ends the run after this frame, as the frame limit would.
    void RequestQuit() { m_quit = true; }
    // Makes this process a forked look-ahead copy of the game: it writes no file, no log and no
    // service (which it shares with the process it was forked from), whatever it plays.
    void BecomeProbe();

    // Sends a pointer or back action as a player would (recorded when recording).
    void PointerDown(float x, float y);
    void PointerMove(float x, float y);
    void PointerUp(float x, float y);
    void Back();
    // Keys by SDL key code and pad buttons by SDL button, held or let go; the stick from -1 to 1.
    void Key(int key, bool down);
    void PadButton(int button, bool down);
    void Stick(float x, float y);
    // The game controllers, when this app reads them (a window always does).
    Gamepads* gamepads() { return m_gamepads.get(); }

private:
    friend class GameReplays;
    void LoadInput();
    void PollReplayWindow();
    void ResetStatics();
    void PollInput();
    void RunScriptActions();
    void AfterDraw();
    void Fail(const std::string& message);
    void ApplyKey(int key, bool down, bool record);
    void ApplyPadButton(int button, bool down, bool record);
    void ApplyStick(float x, float y, bool record);
    void RouteControls();

    static App* s_current;
    AppOptions m_options;
    // First made, last gone: its scratch folder outlives the back ends that use it.
    std::unique_ptr<GameReplays> m_replays;
    std::string m_assetsDir;
    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<RenderDevice> m_device;
    std::unique_ptr<AudioDevice> m_audio;
    std::unique_ptr<FontLibrary> m_fonts;
    std::unique_ptr<PhysicsWorld> m_physics;
    // The ad network and the game service outlive scene reloads; they go after the scene.
    std::unique_ptr<AdNetwork> m_adNetwork;
    std::unique_ptr<GameService> m_gameService;
    std::unique_ptr<Scene> m_scene;
    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<Engine> m_engine;
    ScriptPlayer m_script;
    bool m_hasScript = false;
    // What --script or a replay brought: how its run began and its actions.
    std::string m_inputError;
    ScriptSetup m_inputSetup;
    std::vector<ScriptAction> m_inputActions;
    uint64_t m_seedUsed = 0;
    int64_t m_wallClockStart = 0;
    ReplayClock* m_replayClock = nullptr;
    long m_firstGameFrameDrawn = -1;
    long m_gameFramesDrawn = 0;
    bool m_watchAgain = false;
    // While loading, whether this frame is one of the few shown (and its events read).
    bool m_showLoadingFrame = false;
    std::chrono::steady_clock::time_point m_lastLoadingShown{};
    // The bar's button the viewer's pointer went down on.
    ObjectRef m_viewerPress;
    std::unique_ptr<InputRecorder> m_recorder;
    std::vector<WindowEvent> m_events;
    std::unique_ptr<Gamepads> m_gamepads;
    // The window's last place out of full screen, kept for the next run.
    std::optional<WindowPlacement> m_windowed;
    void NoteWindowPlacement();
    bool m_shiftHeld = false;
    // Keys and buttons a script pressed with "key" or "pad", let go at the next frame.
    std::vector<ScriptAction> m_releaseNextFrame;
    std::vector<std::string> m_pendingDumps, m_pendingShots;
    bool m_releaseTapNextFrame = false;
    float m_tapX = 0, m_tapY = 0;
    bool m_quit = false;
    int m_exitCode = 0;
    std::string m_exitMessage;
};

int RunApp(int argc, char** argv);
// Where the game's tables are when --assets does not say: the installed prefix's share/velk, a
// folder "assets" beside the binary, or the source tree's.
std::string FindAssetsDir();

}  // namespace velk
