// The bar over a replay played in a window: the last of the UI root's children, over every screen,
// with nothing to press (the overlay root would take the replay's presses from the game).
#include "app/App.h"
#include "app/ReplayProgress.h"
#include "app/SceneBuilder.h"
#include "app/art/Palette.h"
#include "platform/core/Layers.h"
#include "platform/core/Scene.h"
#include "platform/render/Screen.h"
#include "platform/ui/UIBuilder.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UISprite.h"
#include "platform/ui/UISystem.h"

namespace velk {

void BuildReplayBar(Scene& scene, App& app, Object* uiRoot) {
    const UIBuilder ui(scene);
    // The UI is 1280 units high; the bar runs along the bottom edge.
    const float width = 1280.0f * float(Screen::width()) / float(Screen::height());
    const float full = width - 80;
    Object* bar = ui.Group("Replay Bar", uiRoot, {0, -640 + 70, 0});
    ui.Sprite("Track", bar, {}, "ui_line", {full, 12}, {.color = WithAlpha(palette::kMuted, 0.35f)});
    UISprite* fill = ui.Sprite("Fill", bar, {-full / 2, 0, 0}, "ui_line", {0, 12}, {.color = palette::kPink, .depth = 1});
    UILabel* speed = ui.Label("Speed", bar, {0, 34, 0}, "1x", 26, {full, 36}, {.color = palette::kText});
    auto* progress = bar->AddComponent<ReplayProgress>();
    progress->m_Fill = fill;
    progress->m_Speed = speed;
    progress->m_FullWidth = full;
    progress->m_Left = -full / 2;
    progress->progress = [&app] { return app.replayProgress(); };
    progress->speed = [&app] { return app.replaySpeed(); };
}

}  // namespace velk
