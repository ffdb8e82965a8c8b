// The page of the maker's other games as authored: its window, the scrolled panel of rows, the
// row template, the close and play buttons, and the games' icons drawn in code.
#include <algorithm>
#include <cmath>
#include <functional>

#include "app/App.h"
#include "app/SceneBuilder.h"
#include "frontend/GamelistItem.h"
#include "frontend/LumerfoldGames.h"
#include "frontend/UITextLabel.h"
#include "platform/core/Layers.h"
#include "platform/core/Scene.h"
#include "platform/render/Canvas.h"
#include "platform/render/RenderDevice.h"
#include "platform/render/Screen.h"
#include "platform/render/SpriteLibrary.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIPanel.h"
#include "platform/ui/UIBuilder.h"
#include "platform/ui/UIScrollBar.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UISprite.h"
#include "platform/ui/UISystem.h"

namespace velk {
namespace {

// Over the screens' widgets: the page opens over the lobby at launch.
constexpr int kDepth = UISystem::OverlayDepth::kPage;
// The window: rows 200 apart in three columns, lines 230 apart; three lines show at a time.
constexpr float kWindowWidth = 680;
constexpr float kWindowHeight = 1000;
constexpr float kViewWidth = 640;
constexpr float kViewHeight = 670;
constexpr float kViewY = 60;
// The first line's top (300 + half a row) meets the view's top.
constexpr float kPanelY = kViewHeight / 2 - 405;
constexpr Vector2 kRowSize{184, 210};

void TextOf(Object* o, int number, const char* english) {
    auto* t = o->AddComponent<UITextLabel>();
    t->m_Number = number;
    t->m_English = english;
    if (auto* l = o->GetComponent<UILabel>()) l->text = english;
}

Object* PageButton(const UIBuilder& ui, const char* name, Object* parent, Vector3 pos, Vector2 size,
                   Color color, const char* handler, Object* target, int number, const char* english) {
    Object* o =
        ui.Button(name, parent, pos, "rounded", size,
                  {.color = color, .depth = kDepth + 5, .sliceBorder = 12}, handler, {}, target->ref())
            ->gameObject();
    Object* text = ui.Label("Label", o, {0, 0, 0}, english, 38, {size.x - 16, size.y}, {.depth = kDepth + 6})
                       ->gameObject();
    if (number >= 0) TextOf(text, number, english);  // below 0: a sign, the same in every language
    return o;
}

// --- Icons: each game its own colours and shape, on a rounded tile ---

struct Icon {
    const char* sprite;
    Color top, bottom;
    std::function<void(Canvas&, float s)> draw;  // s: the tile's side in pixels
};

void Tile(Canvas& c, float s, Color top, Color bottom) {
    Canvas grad(c.Width(), c.Height());
    grad.LinearGradient(0, 0, 0, s, top, bottom);
    Canvas mask(c.Width(), c.Height());
    mask.FillRoundedRect(1, 1, s - 2, s - 2, s * 0.2f, {1, 1, 1, 1});
    for (int y = 0; y < c.Height(); ++y) {
        for (int x = 0; x < c.Width(); ++x) {
            Color g = grad.At(x, y);
            g.a *= mask.At(x, y).a;
            c.SetPixel(x, y, g);
        }
    }
}

const Color kWhite{1, 1, 1, 1};
const Color kShade{0, 0, 0, 0.25f};

std::vector<Icon> GameIcons() {
    return {
        {"icon_velk", {0.25f, 0.55f, 1, 1}, {0.1f, 0.2f, 0.55f, 1},
         [](Canvas& c, float s) {
             for (int i = 0; i < 3; ++i) {
                 c.FillRoundedRect(s * (0.16f + 0.24f * i), s * 0.18f, s * 0.2f, s * 0.2f, s * 0.04f,
                                   {1, 0.55f + 0.15f * i, 0.3f, 1});
             }
             c.FillCircle(s * 0.62f, s * 0.7f, s * 0.1f, kWhite);
         }},
        {"icon_fernhop", {0.45f, 0.85f, 0.35f, 1}, {0.1f, 0.45f, 0.2f, 1},
         [](Canvas& c, float s) {
             c.FillCircle(s * 0.42f, s * 0.5f, s * 0.24f, {0.85f, 1, 0.7f, 1});
             c.FillCircle(s * 0.6f, s * 0.4f, s * 0.2f, {0.6f, 0.95f, 0.45f, 1});
             c.FillRect(s * 0.48f, s * 0.55f, s * 0.05f, s * 0.3f, {0.25f, 0.5f, 0.15f, 1});
             c.FillCircle(s * 0.72f, s * 0.72f, s * 0.06f, kWhite);
         }},
        {"icon_dashmoor", {0.65f, 0.35f, 0.95f, 1}, {0.25f, 0.1f, 0.45f, 1},
         [](Canvas& c, float s) {
             for (int i = 0; i < 3; ++i) {
                 c.FillRoundedRect(s * 0.14f, s * (0.3f + 0.16f * i), s * (0.34f - 0.06f * i), s * 0.07f, s * 0.035f,
                                   {1, 1, 1, 0.85f});
             }
             c.FillCircle(s * 0.66f, s * 0.46f, s * 0.16f, {1, 0.85f, 0.3f, 1});
         }},
        {"icon_pebblerun", {0.95f, 0.85f, 0.6f, 1}, {0.7f, 0.55f, 0.35f, 1},
         [](Canvas& c, float s) {
             c.FillCircle(s * 0.5f, s * 0.7f, s * 0.2f, {0.45f, 0.4f, 0.38f, 1});
             c.FillCircle(s * 0.5f, s * 0.44f, s * 0.14f, {0.6f, 0.55f, 0.5f, 1});
             c.FillCircle(s * 0.5f, s * 0.25f, s * 0.09f, {0.78f, 0.74f, 0.7f, 1});
         }},
        {"icon_skyloom", {0.55f, 0.85f, 1, 1}, {0.25f, 0.55f, 0.9f, 1},
         [](Canvas& c, float s) {
             c.RadialGlow(s * 0.68f, s * 0.32f, s * 0.26f, {1, 0.95f, 0.5f, 1}, 1.2f);
             c.FillCircle(s * 0.68f, s * 0.32f, s * 0.11f, {1, 0.9f, 0.35f, 1});
             c.FillCircle(s * 0.36f, s * 0.62f, s * 0.13f, kWhite);
             c.FillCircle(s * 0.52f, s * 0.58f, s * 0.16f, kWhite);
             c.FillRoundedRect(s * 0.24f, s * 0.62f, s * 0.48f, s * 0.12f, s * 0.06f, kWhite);
         }},
        {"icon_knotwise", {0.3f, 0.85f, 0.8f, 1}, {0.05f, 0.4f, 0.42f, 1},
         [](Canvas& c, float s) {
             c.Ring(s * 0.4f, s * 0.5f, s * 0.18f, s * 0.07f, kWhite);
             c.Ring(s * 0.6f, s * 0.5f, s * 0.18f, s * 0.07f, {1, 0.8f, 0.4f, 1});
         }},
        {"icon_glimmerdrift", {0.15f, 0.18f, 0.4f, 1}, {0.03f, 0.04f, 0.15f, 1},
         [](Canvas& c, float s) {
             const float stars[][3] = {{0.3f, 0.3f, 0.1f}, {0.7f, 0.38f, 0.07f}, {0.5f, 0.66f, 0.13f}, {0.24f, 0.72f, 0.05f}};
             for (const auto& st : stars) {
                 c.RadialGlow(s * st[0], s * st[1], s * st[2] * 2, {0.7f, 0.85f, 1, 0.9f}, 1.5f);
                 c.FillCircle(s * st[0], s * st[1], s * st[2] * 0.45f, kWhite);
             }
         }},
        {"icon_tidecrank", {0.2f, 0.6f, 0.75f, 1}, {0.05f, 0.25f, 0.4f, 1},
         [](Canvas& c, float s) {
             c.Ring(s * 0.5f, s * 0.36f, s * 0.14f, s * 0.06f, {0.95f, 0.8f, 0.45f, 1});
             c.FillCircle(s * 0.5f, s * 0.36f, s * 0.05f, {0.95f, 0.8f, 0.45f, 1});
             for (int i = 0; i < 2; ++i) {
                 c.FillRoundedRect(s * 0.14f, s * (0.6f + 0.13f * i), s * 0.72f, s * 0.08f, s * 0.04f,
                                   {0.8f, 0.95f, 1, 0.9f - 0.3f * i});
             }
         }},
        {"icon_mossbell", {0.7f, 0.75f, 0.3f, 1}, {0.35f, 0.42f, 0.12f, 1},
         [](Canvas& c, float s) {
             c.FillCircle(s * 0.5f, s * 0.42f, s * 0.2f, {1, 0.85f, 0.35f, 1});
             c.FillRect(s * 0.3f, s * 0.42f, s * 0.4f, s * 0.2f, {1, 0.85f, 0.35f, 1});
             c.FillRoundedRect(s * 0.24f, s * 0.6f, s * 0.52f, s * 0.07f, s * 0.035f, {1, 0.75f, 0.25f, 1});
             c.FillCircle(s * 0.5f, s * 0.72f, s * 0.05f, {0.6f, 0.4f, 0.1f, 1});
         }},
        {"icon_emberling", {1, 0.55f, 0.2f, 1}, {0.6f, 0.1f, 0.08f, 1},
         [](Canvas& c, float s) {
             c.RadialGlow(s * 0.5f, s * 0.58f, s * 0.34f, {1, 0.85f, 0.3f, 0.9f}, 1.4f);
             c.FillCircle(s * 0.5f, s * 0.6f, s * 0.15f, {1, 0.95f, 0.6f, 1});
             c.FillCircle(s * 0.5f, s * 0.44f, s * 0.08f, {1, 0.95f, 0.6f, 1});
         }},
        {"icon_quillstack", {0.98f, 0.95f, 0.85f, 1}, {0.8f, 0.72f, 0.55f, 1},
         [](Canvas& c, float s) {
             const Color inks[] = {{0.8f, 0.25f, 0.25f, 1}, {0.25f, 0.45f, 0.8f, 1}, {0.25f, 0.65f, 0.35f, 1}};
             for (int i = 0; i < 3; ++i) {
                 c.FillRoundedRect(s * (0.2f + 0.06f * i), s * (0.62f - 0.17f * i), s * 0.5f, s * 0.13f, s * 0.03f, inks[i]);
             }
         }},
        {"icon_brambleway", {0.6f, 0.2f, 0.3f, 1}, {0.3f, 0.05f, 0.12f, 1},
         [](Canvas& c, float s) {
             for (int i = 0; i < 5; ++i) {
                 float x = s * (0.16f + 0.15f * i), y = s * (i % 2 == 0 ? 0.6f : 0.4f);
                 c.FillRoundedRect(x, y, s * 0.12f, s * 0.12f, s * 0.03f, {0.95f, 0.6f, 0.7f, 1});
             }
             c.FillCircle(s * 0.78f, s * 0.28f, s * 0.07f, {0.5f, 0.1f, 0.5f, 1});
         }},
        {"icon_orbitoad", {0.55f, 0.4f, 0.9f, 1}, {0.18f, 0.1f, 0.38f, 1},
         [](Canvas& c, float s) {
             c.Ring(s * 0.5f, s * 0.5f, s * 0.3f, s * 0.025f, {1, 1, 1, 0.7f});
             c.FillCircle(s * 0.5f, s * 0.5f, s * 0.17f, {0.5f, 0.85f, 0.45f, 1});
             c.FillCircle(s * 0.44f, s * 0.45f, s * 0.04f, kShade);
             c.FillCircle(s * 0.78f, s * 0.36f, s * 0.06f, {1, 0.95f, 0.8f, 1});
         }},
    };
}

void MakeGameIcons(RenderDevice& device) {
    int side = std::max(16, static_cast<int>(std::lround(128 * device.PixelDensity())));
    float s = static_cast<float>(side);
    for (const Icon& icon : GameIcons()) {
        Canvas c(side, side);
        Tile(c, s, icon.top, icon.bottom);
        icon.draw(c, s);
        SpriteLibrary::Add(icon.sprite, {c.Upload(device), side, side});
    }
}

// One row: a card with the game's icon over its name; the whole card is the button.
Object* RowTemplate(const UIBuilder& ui) {
    Object* row = ui.Template("GameListItem");
    row->AddComponent<UIPanel>();
    UIBuilder::AddSprite(row, "rounded", kRowSize,
                         {.color = {1, 1, 1, 0.08f}, .depth = kDepth + 3, .sliceBorder = 14});
    UIBuilder::AddButton(row, "OnClick");
    auto* item = row->AddComponent<GamelistItem>();
    item->m_Icon = ui.Sprite("Icon", row, {0, 22, 0}, "white", {136, 136}, {.depth = kDepth + 4});
    item->m_NameLabel = ui.Label("Name", row, {0, -77, 0}, "", 26, {kRowSize.x - 8, 40},
                                 {.color = {1, 1, 1, 0.95f}, .depth = kDepth + 4});
    return row;
}

}  // namespace

void BuildGamesList(Scene& scene, App& app, SceneContext& ctx) {
    if (!SpriteLibrary::Has("icon_velk")) MakeGameIcons(app.device());
    const UIBuilder ui(scene);

    // Configured before it wakes: the controller loads and builds when first active.
    Object* controller = ui.Group("LumerfoldGames", ctx.uiRoot);
    controller->SetActive(false);
    auto* games = controller->AddComponent<LumerfoldGames>();

    Object* page = ui.Group("GameListPage", controller);
    page->AddComponent<UIPanel>();
    // The window fits narrow screens: the UI is 1280 units high and as wide as the screen's shape.
    float uiWidth = 1280.0f * static_cast<float>(Screen::width()) / static_cast<float>(std::max(1, Screen::height()));
    float scale = std::min(1.0f, (uiWidth - 16) / kWindowWidth);
    page->SetLocalScale({scale, scale, 1});

    ui.Sprite("Backdrop", page, {}, "white", {6000, 6000},
              {.color = {0, 0, 0, 0.7f}, .depth = kDepth, .raycastTarget = true});
    ui.Sprite("Window", page, {}, "rounded", {kWindowWidth, kWindowHeight},
              {.color = {0.1f, 0.11f, 0.17f, 0.98f},
               .depth = kDepth + 1,
               .sliceBorder = 20,
               .raycastTarget = true});
    Object* title = ui.Label("Title", page, {0, kWindowHeight / 2 - 70, 0}, "", 46, {kWindowWidth - 160, 70},
                             {.depth = kDepth + 2})
                        ->gameObject();
    TextOf(title, 18, "More games");

    Object* view = ui.Group("GameListScrollView", page, {0, kViewY, 0});
    Object* panel = ui.Group("GameListPanel", view, {0, kPanelY, 0});
    panel->AddComponent<UIPanel>();
    auto* scroll = view->AddComponent<UIScrollView>();
    scroll->axis = UIScrollView::Axis::Vertical;
    scroll->size = {kViewWidth, kViewHeight};
    scroll->content = panel;
    scroll->SetEnabled(false);  // switched on when the page opens with more than nine games

    Object* bar =
        ui.Sprite("GameListScrollBar", page, {kViewWidth / 2 + 6, kViewY, 0}, "rounded", {10, kViewHeight},
                  {.color = {1, 1, 1, 0.12f}, .depth = kDepth + 2, .sliceBorder = 4})
            ->gameObject();
    auto* scrollBar = bar->AddComponent<UIScrollBar>();
    scrollBar->size = {10, kViewHeight};
    scrollBar->scrollView = scroll;
    Object* thumb = ui.Sprite("Thumb", bar, {}, "rounded", {10, 100},
                              {.color = {1, 1, 1, 0.6f}, .depth = kDepth + 3, .sliceBorder = 4})
                        ->gameObject();
    scrollBar->thumb = thumb;

    PageButton(ui, "CloseButton", page, {kWindowWidth / 2 - 60, kWindowHeight / 2 - 60, 0}, {80, 80},
               {0.32f, 0.33f, 0.4f, 1}, "Close", controller, -1, "X");
    PageButton(ui, "PlayButton", page, {0, -kWindowHeight / 2 + 85, 0}, {320, 100}, {0.95f, 0.55f, 0.2f, 1},
               "GameStart", controller, 0, "PLAY");

    games->m_GameListPage = page;
    games->m_GameListPanel = panel;
    games->m_GameListItem = RowTemplate(ui);
    games->m_GameListItemScrollView = scroll;
    games->m_GameListItemScrollBar = scrollBar;
    controller->SetActive(true);
}

}  // namespace velk
