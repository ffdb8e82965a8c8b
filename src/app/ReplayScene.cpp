// The bar over a replay played in a window: the last of the UI root's children, over every screen.
// Its buttons are kept apart from the game's input: the game plays the recording's presses and
// focus moves, and the viewer's own clicks reach only the bar (see App::PollReplayWindow).
#include "app/App.h"
#include "app/GameReplays.h"
#include "app/ReplayProgress.h"
#include "app/SceneBuilder.h"
#include "app/art/Art.h"
#include "app/art/Palette.h"
#include "frontend/UIText.h"
#include "frontend/UITextLabel.h"
#include "platform/core/Layers.h"
#include "platform/core/Scene.h"
#include "platform/render/Screen.h"
#include "platform/ui/UIBuilder.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UISprite.h"
#include "platform/ui/UISystem.h"

namespace velk {

namespace {
// The string table's numbers of the end's two captions.
constexpr int kWatchAgainString = 180;
constexpr int kCloseString = 11;
}  // namespace

void BuildReplayBar(Scene& scene, App& app, Object* uiRoot) {
    const UIBuilder ui(scene);
    // Over every screen and dialog of the game, under the platform's overlays.
    constexpr int kDepth = UISystem::OverlayDepth::kAdBanner - 100;
    // The UI is 1280 units high; the bar runs along the bottom edge.
    const float width = 1280.0f * float(Screen::width()) / float(Screen::height());
    const float full = width - 80;
    // While the run before the game plays through, a plain screen stands over it.
    UISprite* cover = ui.Sprite("Loading", uiRoot, {}, "bg_screen", {width + 8, 1290}, {.depth = kDepth});
    ui.Sprite("Spinner", cover->gameObject(), {}, "icon_spinner", {96, 96}, {.color = palette::kMuted, .depth = kDepth + 1});
    Object* bar = ui.Group("Replay Bar", uiRoot, {0, -640 + 28, 0});
    ui.Sprite("Track", bar, {}, "ui_line", {full, 12}, {.color = WithAlpha(palette::kMuted, 0.35f), .depth = kDepth + 1});
    UISprite* fill = ui.Sprite("Fill", bar, {-full / 2, 0, 0}, "ui_line", {0, 12}, {.color = palette::kPink, .depth = kDepth + 2});
    auto* progress = bar->AddComponent<ReplayProgress>();
    const ObjectRef handlers = bar->ref();
    constexpr const char* kSpeeds[] = {"1", "2", "4"};
    constexpr float kButtonW = 96, kButtonH = 60, kRowY = 54;
    for (int i = 0; i < 3; ++i) {
        const std::string speed = kSpeeds[i];
        UIButton* b = ui.Button("Speed" + speed, bar, {-full / 2 + kButtonW / 2 + float(i) * (kButtonW + 16), kRowY, 0},
                                "ui_btn", {kButtonW, kButtonH}, {.color = palette::kSecondary, .depth = kDepth + 3},
                                "SetReplaySpeed", speed, handlers);
        b->apartFromInput = true;
        ui.Label("Caption", b->gameObject(), {}, speed + "\u00d7", 30, {kButtonW, kButtonH},
                 {.color = palette::kText, .depth = kDepth + 4});
        progress->m_SpeedButtons[i] = b->gameObject()->GetComponent<UISprite>();
    }
    UIButton* close = ui.Button("Leave", bar, {full / 2 - kButtonH / 2, kRowY, 0}, "ui_round", {kButtonH, kButtonH},
                                {.color = palette::kSecondary, .depth = kDepth + 3}, "LeaveReplay", {}, handlers);
    close->apartFromInput = true;
    ui.Sprite("Icon", close->gameObject(), {}, "icon_close", {40, 40}, {.color = palette::kText, .depth = kDepth + 4});

    // At the end the result stays in view over the bar's track, with the viewer's two choices.
    Object* end = ui.Group("End", bar, {0, kRowY + 110, 0});
    constexpr float kEndW = 300, kEndH = 88;
    struct Choice {
        const char* name;
        const char* handler;
        int number;
        const char* english;
        float x;
        Color color;
    };
    const Choice choices[] = {{"WatchAgain", "WatchReplayAgain", kWatchAgainString, "Watch again", -kEndW / 2 - 12, palette::kPink},
                              {"Close", "LeaveReplay", kCloseString, "Close", kEndW / 2 + 12, palette::kSecondary}};
    for (const Choice& c : choices) {
        // Wide buttons keep their rounded ends: the sprite's corners are not stretched.
        UIButton* b = ui.Button(c.name, end, {c.x, 0, 0}, "ui_btn", {kEndW, kEndH},
                                {.color = c.color, .depth = kDepth + 3, .sliceBorder = 32 * ArtScale(1)}, c.handler, {},
                                handlers);
        b->apartFromInput = true;
        UILabel* l = ui.Label("Caption", b->gameObject(), {}, UIText(c.number, c.english), 32, {kEndW - 24, kEndH},
                              {.color = palette::kText, .depth = kDepth + 4, .shrinkToFit = true});
        auto* t = l->gameObject()->AddComponent<UITextLabel>();
        t->m_Number = c.number;
        t->m_English = c.english;
    }
    end->SetActive(false);
    progress->m_End = end;

    progress->m_Fill = fill;
    progress->m_Cover = cover;
    progress->m_FullWidth = full;
    progress->m_Left = -full / 2;
    progress->progress = [&app] { return app.replays().Progress(); };
    progress->loading = [&app] { return app.replays().Loading(); };
    progress->loadProgress = [&app] { return app.replays().LoadProgress(); };
    progress->speed = [&app] { return app.replaySpeed(); };
    progress->setSpeed = [&app](int speed) { app.SetReplaySpeed(speed); };
    progress->leave = [&app] { app.LeaveReplay(); };
    progress->watchAgain = [&app] { app.WatchReplayAgain(); };
    progress->ended = [&app] { return app.replays().Ended(); };
}

}  // namespace velk
