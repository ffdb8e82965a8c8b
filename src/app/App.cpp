// The app around the frame loop.
#include "app/App.h"

#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/AutoPlay.h"
#include "app/Dump.h"
#include "app/GameReplays.h"
#include "app/GameStatics.h"
#include "app/SceneBuilder.h"
#include "app/ServicesScene.h"
#include "app/SettingsTable.h"
#include "app/WindowMemory.h"
#include "app/art/Art.h"
#include "persistence/SaveDataManager.h"
#include "playfield/GameManager.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioSource.h"
#include "frontend/UIManager.h"
#include "platform/core/Controls.h"
#include "platform/core/Escape.h"
#include "platform/core/Input.h"
#include "platform/engine/ControlNames.h"
#include "platform/engine/Gamepads.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/core/WallClock.h"
#include "platform/automation/ReplayFile.h"
#include "platform/io/AtomicFile.h"
#include "platform/io/Json.h"
#include "platform/engine/Clock.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FrameLoop.h"
#include "platform/physics/Physics2D.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/ArtCache.h"
#include "platform/render/Camera.h"
#include "platform/render/RenderDevice.h"
#include "platform/render/Screen.h"
#include "platform/render/SpriteLibrary.h"
#include "platform/render/Text.h"
#include "platform/services/ads/AdNetwork.h"
#include "platform/services/AppServices.h"
#include "platform/services/gameservice/GameService.h"
#include "platform/services/gameservice/NullGameService.h"
#include "platform/services/Resources.h"
#include "platform/services/Settings.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIFocus.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UISystem.h"

namespace velk {

// Carries one run from the command line to the exit code. RunApp parses the options, builds an
// App, calls Init to make the back ends and the scene, then lets Run step frames until something
// sets m_quit. The engine is given PollInput and AfterDraw as hooks: the first gathers input from
// the window, the script and the autoplay hook and queues dumps and pictures, the second writes
// them. Other code reaches the back ends through static pointers that Init sets and the destructor
// clears, so Init must succeed before Run.
App* App::s_current = nullptr;


App::App(AppOptions options) : m_options(std::move(options)), m_replays(std::make_unique<GameReplays>(*this)) {
    s_current = this;
    LoadInput();
    ResetStatics();
}

void App::LoadInput() {
    const std::string& replay = !m_options.verifyReplayFile.empty() ? m_options.verifyReplayFile : m_options.replayFile;
    if (!replay.empty()) {
        m_replays->Load(replay, &m_inputError);
        return;
    }
    if (m_options.scriptFile.empty()) return;
    ScriptParseResult parsed = LoadScript(m_options.scriptFile);
    if (!parsed.ok()) {
        m_inputError = parsed.error;
        return;
    }
    m_inputSetup = std::move(parsed.setup);
    m_inputActions = std::move(parsed.actions);
    const ScriptSetup& s = m_inputSetup;
    if (!s.version.empty() && s.version != VELK_VERSION) {
        LogWarning(m_options.scriptFile + " was recorded by velk " + s.version + "; this is velk " VELK_VERSION +
                   " and may play it otherwise");
    }
    // What the command line says wins; the recording fills in the rest.
    if (s.seed && !m_options.seed) m_options.seed = s.seed;
    if (s.seed && *m_options.seed != *s.seed) {
        LogWarning(m_options.scriptFile + " was recorded with seed " + std::to_string(*s.seed) + ", played with " +
                   std::to_string(*m_options.seed));
    }
    if (s.width != 0) {
        m_options.width = s.width;
        m_options.height = s.height;
    }
    if (m_options.lang.empty()) m_options.lang = s.lang;
    std::vector<std::pair<std::string, std::string>> settings;
    for (const auto& kv : s.settings) {
        if (GameReplays::IsRecordedSetting(kv.first)) settings.push_back(kv);
    }
    settings.insert(settings.end(), m_options.settings.begin(), m_options.settings.end());
    m_options.settings = std::move(settings);
}

void App::SetReplaySpeed(int speed) {
    if (m_replayClock && (speed == 1 || speed == 2 || speed == 4)) m_replayClock->SetSpeed(speed);
}

void App::LeaveReplay() {
    if (replaying()) m_quit = true;
}

void App::WatchReplayAgain() {
    if (!replaying()) return;
    m_watchAgain = true;
    m_quit = true;
}

void App::BecomeProbe() {
    // The copy ends when its turn does, by itself, never by leaving the frame loop: that would
    // run the end of a run (its dump, its recording, the destructors) a second time.
    m_options.frames = -1;
    SetFileWritesDisabled(true);
    SetLogFile("");
    // The service's worker thread did not come across the fork and its database is the real
    // game's: the copy talks to no one. The old one is left as it is; its destructor would wait
    // for a thread this process does not have, and the copy ends without running destructors.
    static_cast<void>(m_gameService.release());
    m_gameService = std::make_unique<NullGameService>();
    GameService::SetCurrent(m_gameService.get());
}

App::~App() {
    // Init may have stopped before making either of these, for instance when the data folder was
    // busy. Both are still needed here, so this comes before any teardown.
    if (m_device && m_services) {
        // Leaves m_windowed alone if the window is full screen now. A window closed in full screen
        // thus stores its last windowed place together with the full screen flag.
        NoteWindowPlacement();
        const std::optional<WindowPlacement> now = GetWindowPlacement(*m_device);
        if (m_windowed && now) RememberWindow(*m_services, *m_windowed, now->fullscreen);
    }
    // Components may reach the back ends in OnDestroy: the scene goes first.
    m_engine.reset();
    // The engine was built on references to the scene, so it has gone first.
    m_scene.reset();
    m_gamepads.reset();
    // Unhooked only if the pointer is still this app's: an App made later may have put its own
    // there.
    if (AdNetwork::Current() == m_adNetwork.get()) AdNetwork::SetCurrent(nullptr);
    if (GameService::Current() == m_gameService.get()) GameService::SetCurrent(nullptr);
    m_gameService.reset();
    m_adNetwork.reset();
    Physics2D::SetWorld(nullptr);
    AudioSource::SetDevice(nullptr);
    UILabel::SetFonts(nullptr);
    // The fonts need the device to clear themselves, so they go before it.
    if (m_fonts && m_device) m_fonts->Clear(*m_device);
    m_fonts.reset();
    m_physics.reset();
    m_audio.reset();
    ArtCache::FinishWrites();
    m_device.reset();
    if (AppServices::Current() == m_services.get()) AppServices::SetCurrent(nullptr);
    m_services.reset();
    ResetGameStatics();
    if (s_current == this) s_current = nullptr;
}

void App::ResetStatics() {
    Time::Reset();
    Input::Reset();
    Controls::Reset();
    m_seedUsed = m_options.seed.value_or(ClockSeed());
    Random::Seed(m_seedUsed);
    UISystem::Reset();
    // A replay's viewer shows the game, not buttons that look pressable and take no click.
    if (replaying() && !m_options.headless) UISystem::SetInputButtonsDrawn(false);
    SpriteLibrary::Clear();
    AudioSource::ClearClips();
    Camera::SetMain(nullptr);
    Screen::SetSize(m_options.width, m_options.height);
    ResetGameStatics();
}

bool App::Init(std::string* error) {
    if (!m_inputError.empty()) {
        *error = m_inputError;
        m_exitCode = m_options.verifyReplayFile.empty() ? 2 : 3;
        return false;
    }
    DefineSettings(m_options.headless);
    AppServicesConfig sc;
    sc.dataDir = m_options.dataDir;
    if (replaying()) {
        if (!m_replays->MakeScratchFolder(error)) {
            m_exitCode = 2;
            return false;
        }
        sc.dataDir = m_replays->scratchFolder();
    }
    // --lang reads as the system locale does: "ko_KR", "KO", "zh_TW", "pt_BR.UTF-8".
    if (!m_options.lang.empty()) {
        const std::optional<std::string> code = KnownLanguageCodeFromLocale(m_options.lang);
        if (!code) {
            LogWarning("--lang '" + EscapeControlBytes(m_options.lang, 80) +
                       "' names no language the game has (ko, en, zh_TW, zh_CN, ru, tr, pt, vi); playing in English");
        }
        sc.language = code.value_or("en");
    }
    sc.lockDataFolder = true;
    m_services = std::make_unique<AppServices>(sc);
    if (!m_services->DataFolderBusy().empty()) {
        *error = m_services->DataFolderBusy();
        m_exitCode = 2;
        return false;
    }
    AppServices::SetCurrent(m_services.get());
    Settings::LoadFile(m_services->DataFolder() + "/settings.json");
    for (const auto& [key, value] : m_options.settings) Settings::Set(key, value);

    m_assetsDir = m_options.assetsDir.empty() ? FindAssetsDir() : m_options.assetsDir;
    if (!std::filesystem::is_directory(m_assetsDir)) {
        // Without its tables and art the game has nothing to show: say so once, not per string.
        *error = "the assets folder " + m_assetsDir + " is missing";
        m_exitCode = 2;
        return false;
    }
    Resources::SetRoot(m_assetsDir);
    LogInfo("assets from " + m_assetsDir);

    // A recording names the frames whose real time was not 1/60 s; the others take 1/60 s.
    std::vector<ReplayClock::Step> steps;
    for (const ScriptAction& a : m_inputActions) {
        if (a.kind == ScriptActionKind::Clock) steps.push_back({a.frame, a.seconds});
    }
    if (m_options.headless) {
        m_wallClockStart = m_inputSetup.wallClock.value_or(WallClock::kVirtualStart);
        WallClock::SetVirtual(m_wallClockStart);
        // A window's run is replayed at the window's density: the art's sizes follow from it.
        m_device = RenderDevice::CreateOffscreen(m_options.width, m_options.height,
                                                 m_inputSetup.density != 0 ? m_inputSetup.density : 1.0f);
        if (steps.empty()) {
            m_clock = std::make_unique<VirtualClock>();
        } else {
            auto clock = std::make_unique<ReplayClock>(std::move(steps));
            m_replayClock = clock.get();
            m_clock = std::move(clock);
        }
    } else {
        m_wallClockStart = replaying() && m_inputSetup.wallClock ? *m_inputSetup.wallClock : WallClock::RealLocalTicks();
        WallClock::SetAnchored(m_wallClockStart);
        m_device = RenderDevice::CreateWindow(m_options.width, m_options.height, "Velk");
        if (m_device) {
            // Where the last run left it, then wherever that put it.
            m_windowed = StoredWindowPlacement(*m_services);
            if (m_windowed) PlaceWindow(*m_device, *m_windowed);
            NoteWindowPlacement();
        }
        if (replaying()) {
            auto clock = std::make_unique<ReplayClock>(std::move(steps), true);
            clock->SetSpeed(m_options.replaySpeed);
            // The run before the game is played through at full tilt, undrawn.
            clock->RunUnpacedUntil(*m_inputSetup.gameStart);
            // Time the game stood paused is not sat through again.
            clock->RunUnpacedWhile([this] { return m_replays->Skipping(); });
            m_replayClock = clock.get();
            m_clock = std::move(clock);
        } else {
            m_clock = makeWindowClock ? makeWindowClock() : std::make_unique<RealClock>();
        }
        // A replay opens no links: it only shows what was played.
        if (!replaying()) {
            m_services->OpenLinksOnTheDesktop();
        }
    }
    if (!m_options.headless || m_options.gamepads) m_gamepads = std::make_unique<Gamepads>();
    if (!m_device) {
        *error = m_options.headless ? "cannot make the offscreen drawing surface" : "cannot open a window";
        return false;
    }
    m_audio = AudioDevice::Create(!m_options.headless);
    // The run before a replay's game is not heard either.
    if (!m_options.headless && replaying() && *m_inputSetup.gameStart > 0) m_audio->SetMuted(true);
    m_fonts = std::make_unique<FontLibrary>();
    m_physics = std::make_unique<PhysicsWorld>();
    Physics2D::SetWorld(m_physics.get());
    AudioSource::SetDevice(m_audio.get());
    UILabel::SetFonts(m_fonts.get());

    if (!m_options.scriptFile.empty() || replaying()) {
        // Nothing reads the actions again: the player keeps the only copy.
        m_script = ScriptPlayer(std::move(m_inputActions));
        m_hasScript = true;
    }
    // Every run but a replay records itself, so each finished game can keep its replay.
    if (!replaying()) {
        m_recorder = std::make_unique<InputRecorder>(m_options.recordFile);
        m_recorder->SetSetup(m_replays->SessionSetup());
    }
    m_replays->Install();

    MakeArt(*this);
    m_adNetwork = MakeAdNetwork(*this);
    AdNetwork::SetCurrent(m_adNetwork.get());
    m_gameService = MakeGameService(*this);
    GameService::SetCurrent(m_gameService.get());
    s_recordWriter = [](StateWriter& out) {
        if (SaveDataManager::Instance()) SaveDataManager::WriteRecord(out, SaveDataManager::m_UnitData);
    };
    m_scene = std::make_unique<Scene>();
    Scene::SetCurrent(m_scene.get());
    m_scene->SetBuilder([this](Scene& s) { BuildScene(s, *this); });
    m_scene->Build();
    // On the board the arrows aim and Enter fires; everywhere else the keys walk the menus.
    UIFocus::SetPlayTakesControls([] {
        const GameManager* gm = GameManager::Instance();
        return gm && gm->TakesControls();
    });
    m_engine = std::make_unique<Engine>(*m_scene, *m_physics, *m_device, *m_clock);
    m_engine->pollInput = [this] { PollInput(); };
    m_engine->afterDraw = [this] { AfterDraw(); };
    if (m_options.headless) {
        // Headless, only pictures someone asked for are drawn; the run is the same either way.
        m_engine->shouldDraw = [this] { return !m_pendingShots.empty(); };
    } else if (m_replayClock) {
        m_engine->shouldDraw = [this] {
            if (m_replays->Loading()) return m_showLoadingFrame;
            if (m_replays->Skipping()) return false;
            // At 2 and 4 times the speed, only the frames a display can show are drawn.
            if ((frame() - *m_inputSetup.gameStart) % m_replayClock->speed() != 0) return false;
            if (m_firstGameFrameDrawn < 0) m_firstGameFrameDrawn = frame();
            ++m_gameFramesDrawn;
            return true;
        };
    }
    if (m_options.autoplay) InstallAutoplay(*this);
    return true;
}

std::string FindAssetsDir() {
    // Installed: PREFIX/bin/velk reads PREFIX/share/velk; a folder "assets" beside the binary
    // also serves; a build tree falls back to the source tree's.
    std::error_code ec;
    // An unreadable link sets ec and leads to the source tree's folder. That path is returned
    // unchecked; Init tests that it exists.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const auto bin = exe.parent_path();
        for (const auto& dir : {bin / ".." / "share" / "velk", bin / "assets"}) {
            // A folder counts only if it holds "table". For /usr/bin/velk the first candidate is
            // /usr/bin/../share/velk, which comes back as /usr/share/velk.
            if (std::filesystem::is_directory(dir / "table", ec)) return std::filesystem::weakly_canonical(dir, ec).string();
        }
    }
    return VELK_SOURCE_ASSETS;
}

// A full screen placement is ignored, so m_windowed keeps the last place the window had outside
// full screen.
void App::NoteWindowPlacement() {
    const std::optional<WindowPlacement> now = m_device ? GetWindowPlacement(*m_device) : std::nullopt;
    if (now && !now->fullscreen) m_windowed = now;
}

// Zero until Init has made the engine, then the engine's count of frames run.
long App::frame() const { return m_engine ? m_engine->framesRun() : 0; }

// Said once, by RunApp, as the run's "velk: ..." line.
void App::Fail(const std::string& message) {
    m_exitCode = 2;
    m_exitMessage = message;
    m_quit = true;
}

// The pointer and back actions here record themselves with the frame number, so a replay can
// repeat them on the same frame. Script actions call Input directly and are not recorded.
void App::PointerDown(float x, float y) {
    Input::PointerDown({x, y});
    if (m_recorder) m_recorder->Down(frame(), x, y);
}
void App::PointerMove(float x, float y) {
    Input::PointerMove({x, y});
    if (m_recorder) m_recorder->Move(frame(), x, y);
}
void App::PointerUp(float x, float y) {
    Input::PointerUp({x, y});
    if (m_recorder) m_recorder->Up(frame(), x, y);
}
void App::Back() {
    Input::Back();
    if (m_recorder) m_recorder->Back(frame());
}

// Outside callers always record. Scripts use the Apply functions with record false.
void App::Key(int key, bool down) { ApplyKey(key, down, true); }
void App::PadButton(int button, bool down) { ApplyPadButton(button, down, true); }
void App::Stick(float x, float y) { ApplyStick(x, y, true); }

// The meaning of a key depends on whether Shift is held at that moment, so m_shiftHeld must follow
// each Shift press and release, from the window or a script.
void App::ApplyKey(int key, bool down, bool record) {
    const KeyMeaning meaning = MeaningOfKey(key, m_shiftHeld);
    switch (meaning.kind) {
        case KeyMeaning::None: return;
        case KeyMeaning::Back:
            // The back key stays the one action scripts have always had.
            if (down) record ? Back() : Input::Back();
            // Returns instead of breaking, because Back() has already recorded the action and the
            // line at the end would record it a second time. Letting go of the key does nothing.
            return;
        case KeyMeaning::Shift: m_shiftHeld = down; break;
        case KeyMeaning::Drives:
            if (down) {
                Controls::Down(meaning.control);
            } else if (meaning.control == Control::Next || meaning.control == Control::Previous) {
                // Shift may have gone up before Tab: let go of whichever Tab was.
                Controls::Up(Control::Next);
                Controls::Up(Control::Previous);
            } else {
                Controls::Up(meaning.control);
            }
            break;
    }
    // The raw key is recorded, not its meaning, so a replay passes through the same mapping and
    // Shift state.
    if (record && m_recorder) m_recorder->Key(frame(), key, down);
}

void App::ApplyPadButton(int button, bool down, bool record) {
    const PadMeaning meaning = MeaningOfPadButton(button);
    if (meaning.kind == PadMeaning::None) return;
    if (meaning.kind == PadMeaning::Back) {
        // Calls Input::Back and not Back(), since the button itself is recorded below; Back()
        // would add a second action to the recording.
        if (down) Input::Back();
    } else if (down) {
        Controls::Down(meaning.control);
    } else {
        Controls::Up(meaning.control);
    }
    if (record && m_recorder) m_recorder->PadButton(frame(), button, down);
}

void App::ApplyStick(float x, float y, bool record) {
    // Only changes go on, so a stick held still does not add a line to the recording every frame.
    if (Controls::Stick().x == x && Controls::Stick().y == y) return;
    Controls::SetStick({x, y});
    if (record && m_recorder) m_recorder->Stick(frame(), x, y);
}

void App::RouteControls() {
    // Start pauses: on the play screen it is the back key, whose first rule there is the pause prompt.
    if (Controls::Pressed(Control::Pause)) {
        // The press is taken on whatever screen it comes, but it turns into the back key only on
        // eGameScene.
        Controls::Take(Control::Pause);
        const UIManager* ui = UIManager::Instance();
        if (ui && ui->m_CurrentScene == eGameScene) Input::Back();
    }
}

void App::PollInput() {
    Time::SetTargetFrameRate(m_services->TargetFrameRate() > 0 ? m_services->TargetFrameRate() : 60);
    Controls::BeginFrame();
    // A window's frames take uneven time: a recording keeps each one that is not 1/60 s.
    if (m_recorder) {
        const double dt = m_engine->lastRealDelta();
        if (dt != 1.0 / 60.0) m_recorder->Clock(frame(), dt);
    }
    if (m_releaseTapNextFrame) {
        m_releaseTapNextFrame = false;
        Input::PointerUp({m_tapX, m_tapY});
    }
    for (const ScriptAction& a : m_releaseNextFrame) {
        if (a.kind == ScriptActionKind::Key) ApplyKey(a.code, false, false);
        else ApplyPadButton(a.code, false, false);
    }
    m_releaseNextFrame.clear();
    if (m_options.headless && m_gamepads) {
        // Headless, only the pads are read: the window's events would make the run depend on the desk.
        PollWindowEvents(m_events, m_options.width, m_options.height);
        for (const WindowEvent& e : m_events) {
            switch (e.kind) {
                case WindowEvent::PadDown: PadButton(e.code, true); break;
                case WindowEvent::PadUp: PadButton(e.code, false); break;
                case WindowEvent::PadStick: Stick(e.x, e.y); break;
                case WindowEvent::PadAdded: m_gamepads->Added(e.code); break;
                case WindowEvent::PadRemoved: m_gamepads->Removed(e.code); break;
                default: break;
            }
        }
    }
    if (!m_options.headless && replaying()) {
        PollReplayWindow();
    } else if (!m_options.headless) {
        if (m_services->KeepScreenAwake()) DisableScreenSaver();
        PollWindowEvents(m_events, m_options.width, m_options.height);
        for (const WindowEvent& e : m_events) {
            switch (e.kind) {
                case WindowEvent::KeyDown: Key(e.code, true); break;
                case WindowEvent::KeyUp: Key(e.code, false); break;
                case WindowEvent::PadDown: PadButton(e.code, true); break;
                case WindowEvent::PadUp: PadButton(e.code, false); break;
                case WindowEvent::PadStick: Stick(e.x, e.y); break;
                case WindowEvent::PadAdded: m_gamepads->Added(e.code); break;
                case WindowEvent::PadRemoved: m_gamepads->Removed(e.code); break;
                case WindowEvent::WindowChanged: NoteWindowPlacement(); break;
                case WindowEvent::PointerDown:
                    Input::SetHovering(e.mouse);
                    PointerDown(e.x, e.y);
                    break;
                case WindowEvent::PointerMove:
                    Input::SetHovering(e.mouse);
                    if (Input::PointerHeld()) PointerMove(e.x, e.y);
                    else Input::PointerMove({e.x, e.y});
                    break;
                case WindowEvent::PointerUp:
                    Input::SetHovering(e.mouse);
                    PointerUp(e.x, e.y);
                    break;
                case WindowEvent::PointerLeft: Input::SetHovering(false); break;
                case WindowEvent::Back: Back(); break;
                case WindowEvent::ToggleFullscreen: m_device->ToggleFullscreen(); break;
                case WindowEvent::Quit: m_quit = true; break;
                case WindowEvent::Text:
                    Input::TypeText(e.text);
                    if (m_recorder) m_recorder->Type(frame(), e.text);
                    break;
                case WindowEvent::Erase:
                    Input::EraseText();
                    if (m_recorder) m_recorder->Erase(frame());
                    break;
            }
        }
    }
    if (m_hasScript) RunScriptActions();
    m_replays->BeforeInterface();
    if (autoplay) autoplay(*this);
    RouteControls();
    // A dump or a picture of this frame, or the last frame's, reads this frame's layout.
    const bool lastFrame = m_options.frames >= 0 && frame() + 1 >= m_options.frames;
    if (!m_pendingDumps.empty() || !m_pendingShots.empty() || lastFrame) UISystem::RequestLayout();
}

void App::PollReplayWindow() {
    if (m_audio && frame() == *m_inputSetup.gameStart) m_audio->SetMuted(false);
    if (m_replays->Loading() || m_replays->Skipping()) {
        // Thousands of frames run between two shown ones; the window is read as often as it is drawn.
        const auto now = std::chrono::steady_clock::now();
        m_showLoadingFrame = now - m_lastLoadingShown >= std::chrono::milliseconds(33);
        if (!m_showLoadingFrame) return;
        m_lastLoadingShown = now;
    }
    // The replay is the only input of the game; the window's keys and the bar's buttons steer the replay.
    PollWindowEvents(m_events, m_options.width, m_options.height);
    for (const WindowEvent& e : m_events) {
        switch (e.kind) {
            case WindowEvent::Quit:
            case WindowEvent::Back: LeaveReplay(); break;
            case WindowEvent::ToggleFullscreen: m_device->ToggleFullscreen(); break;
            case WindowEvent::WindowChanged: NoteWindowPlacement(); break;
            case WindowEvent::KeyDown:
                if (e.code == '1' || e.code == '2' || e.code == '4') SetReplaySpeed(e.code - '0');
                break;
            case WindowEvent::PointerDown:
            case WindowEvent::PointerUp: {
                // The bar's buttons take the viewer's presses as any button would: down and up on it.
                UIButton* hit = nullptr;
                for (const ButtonRecord& r : UISystem::ApartButtons()) {
                    if (r.rect.Contains({e.x, e.y})) hit = r.button;
                }
                if (e.kind == WindowEvent::PointerDown) {
                    m_viewerPress = hit ? hit->gameObject()->ref() : ObjectRef{};
                } else {
                    const bool same = hit && m_viewerPress == hit->gameObject()->ref();
                    m_viewerPress = {};
                    if (same) hit->Click();
                }
                break;
            }
            default: break;
        }
    }
}

void App::RunScriptActions() {
    for (const ScriptAction& a : m_script.Due(frame())) {
        // What a script plays is this run's input too: a game it finishes keeps a replay of it.
        if (m_recorder && a.kind != ScriptActionKind::Clock && a.kind != ScriptActionKind::Dump &&
            a.kind != ScriptActionKind::Screenshot && a.kind != ScriptActionKind::Quit) {
            m_recorder->Keep(frame(), a);
        }
        switch (a.kind) {
            case ScriptActionKind::Clock: break;
            case ScriptActionKind::Down: Input::PointerDown({a.x, a.y}); break;
            case ScriptActionKind::Move: Input::PointerMove({a.x, a.y}); break;
            case ScriptActionKind::Up: Input::PointerUp({a.x, a.y}); break;
            case ScriptActionKind::Back: Input::Back(); break;
            case ScriptActionKind::Tap: {
                const ButtonRecord* b = UISystem::FindButton(a.handler, a.arg.empty() ? nullptr : &a.arg);
                if (!b) {
                    // Quoted, escaped and cut as every other script error: the name is outside text.
                    const std::string& input = replaying() ? (m_options.replayFile.empty() ? m_options.verifyReplayFile
                                                                                            : m_options.replayFile)
                                                           : m_options.scriptFile;
                    Fail(input + ":" + std::to_string(a.line) + ": no visible button for " +
                         ScriptQuote(a.handler) + (a.arg.empty() ? "" : " " + ScriptQuote(a.arg)));
                    return;
                }
                m_tapX = b->rect.x + b->rect.width / 2;
                m_tapY = b->rect.y + b->rect.height / 2;
                Input::PointerDown({m_tapX, m_tapY});
                m_releaseTapNextFrame = true;
                break;
            }
            case ScriptActionKind::Dump: m_pendingDumps.push_back(a.file); break;
            case ScriptActionKind::Screenshot: m_pendingShots.push_back(a.file); break;
            case ScriptActionKind::Quit: m_quit = true; break;
            case ScriptActionKind::Type: Input::TypeText(a.arg); break;
            case ScriptActionKind::Erase: Input::EraseText(); break;
            case ScriptActionKind::Key:
            case ScriptActionKind::Pad:
                m_releaseNextFrame.push_back(a);
                [[fallthrough]];
            case ScriptActionKind::KeyDown:
            case ScriptActionKind::PadDown:
                if (a.kind == ScriptActionKind::Key || a.kind == ScriptActionKind::KeyDown) ApplyKey(a.code, true, false);
                else ApplyPadButton(a.code, true, false);
                break;
            case ScriptActionKind::KeyUp: ApplyKey(a.code, false, false); break;
            case ScriptActionKind::PadUp: ApplyPadButton(a.code, false, false); break;
            case ScriptActionKind::Stick: ApplyStick(a.x, a.y, false); break;
        }
    }
}

void App::AfterDraw() {
    // A failed write sets the exit code to 2, but the remaining files are still written and the
    // run goes on.
    for (const std::string& f : m_pendingShots) WriteScreenshot(f);
    m_pendingShots.clear();
    for (const std::string& f : m_pendingDumps) WriteDump(f);
    m_pendingDumps.clear();
}

bool App::Frame() {
    if (m_quit) return false;
    // Input handled inside this call may set m_quit, in which case the frame still completes and
    // this same call returns false.
    m_engine->Frame();
    if (m_services->QuitRequested()) m_quit = true;
    if (m_options.frames >= 0 && frame() >= m_options.frames) m_quit = true;
    return !m_quit;
}

void App::DrawNow() { m_engine->DrawOnly(); }

std::string App::DumpText() { return BuildDump(*this); }

// A failed output fails the run (exit 2); the writer has already named the file and why.
bool App::WriteDump(const std::string& path) {
    std::string text = DumpText();
    if (!WriteDumpFile(path, text)) {
        m_exitCode = 2;
        return false;
    }
    return true;
}

bool App::WriteScreenshot(const std::string& path) {
    if (!m_device->SaveScreenshot(path)) {
        m_exitCode = 2;
        return false;
    }
    return true;
}

int App::Run() {
    // Headless, the autoplay bot says when it will read the layout, as do dumps, pictures and presses;
    // a script's taps or any other input hook may read it at any frame, so those runs lay out each frame.
    if (m_options.headless && m_options.autoplay && !m_hasScript) UISystem::SetLayoutOnDemand(true);
    const FramePace pace = m_options.headless ? FramePace::Unpaced : FramePace::Display;
    return RunFrameLoop(pace, [this] { return Frame(); }, [this] { return Finish(); });
}

int App::Finish() {
    if (!m_exitMessage.empty()) return m_exitCode;
    if (!m_options.screenshotFile.empty()) {
        if (m_options.headless) DrawNow();
        WriteScreenshot(m_options.screenshotFile);
    }
    if (!m_options.dumpFile.empty()) WriteDump(m_options.dumpFile);
    if (m_recorder && !m_options.recordFile.empty()) {
        m_recorder->Quit(frame());
        m_recorder->Finish();
    }
    return m_exitCode;
}

namespace {
// What stands at `path` when it is there and is not a regular file ("a folder", "a device"), else "".
std::string WhatIsThereInstead(const std::string& path) {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
    if (S_ISFIFO(st.st_mode)) return "a pipe";
    return "not a regular file";
}
}  // namespace

int RunApp(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    OptionsResult parsed = ParseOptions(args);
    if (parsed.help) {
        std::fputs(HelpText().c_str(), stdout);
        return 0;
    }
    if (parsed.version) {
        std::fputs(VersionText().c_str(), stdout);
        return 0;
    }
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "velk: %s\n%s", parsed.error.c_str(), UsageText().c_str());
        return 2;
    }
    // A folder or a device where a file belongs is named as such, not misread as a file too large
    // or unreadable; and an output's temporary file is never renamed over it.
    const AppOptions& o = parsed.options;
    const std::pair<const std::string*, const char*> files[] = {
        {&o.replayFile, "a replay file"},       {&o.scriptFile, "a script file"},
        {&o.recordFile, "a file to record into"}, {&o.dumpFile, "a file to dump into"},
        {&o.screenshotFile, "a picture file"}};
    for (const auto& [path, what] : files) {
        if (const std::string kind = WhatIsThereInstead(*path); !kind.empty()) {
            std::fprintf(stderr, "velk: %s: %s, not %s\n", EscapeControlBytes(*path, 300).c_str(), kind.c_str(), what);
            return 2;
        }
    }
    // The demo's reader wants its paragraph, not the log (which still goes to the log file).
    if (parsed.options.demoReport) SetLogStderrLevel(LogLevel::Error);
    if (!parsed.options.verifyReplayFile.empty()) return VerifyReplay(parsed.options);
    int code;
    {
        // A replay's viewer may be asked to play it again: a fresh run of the same replay.
        for (bool again = true; again;) {
            App app(parsed.options);
            std::string error;
            if (!app.Init(&error)) {
                std::fprintf(stderr, "velk: %s\n", error.c_str());
                return app.exitCode() != 0 ? app.exitCode() : 1;
            }
            code = app.Run();
            if (!app.exitMessage().empty()) std::fprintf(stderr, "velk: %s\n", app.exitMessage().c_str());
            if (code == 0 && parsed.options.demoReport) PrintDemoReport(app);
            again = code == 0 && app.watchAgain();
        }
    }
    ShutDownPlatform();
    return code;
}

}  // namespace velk
