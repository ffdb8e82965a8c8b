// The page of the maker's other games as authored: its window, the scrolled panel of rows, the
// row template, and the close and play buttons.
#include <algorithm>

#include "app/App.h"
#include "app/SceneBuilder.h"
#include "app/art/Art.h"
#include "app/art/Palette.h"
#include "frontend/GamelistItem.h"
#include "frontend/LumerfoldGames.h"
#include "frontend/UITextLabel.h"
#include "platform/core/Scene.h"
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

// The screens' raised button, captioned.
Object* PageButton(const UIBuilder& ui, float k, const char* name, Object* parent, Vector3 pos, Vector2 size,
                   Color color, const char* handler, Object* target, int number, const char* english) {
    Object* o = ui.Button(name, parent, pos, "ui_btn", size,
                          {.color = color, .depth = kDepth + 5, .sliceBorder = 32 * k}, handler, {}, target->ref())
                    ->gameObject();
    Object* text = ui.Label("Label", o, {0, 2, 0}, english, 40, {size.x - 16, size.y},
                            {.color = palette::kText, .depth = kDepth + 6})
                       ->gameObject();
    TextOf(text, number, english);
    return o;
}

// The screens' round close button with its icon.
void CloseButton(const UIBuilder& ui, Object* parent, Vector3 pos, Object* target) {
    UIButton* b = ui.Button("CloseButton", parent, pos, "ui_round", {72, 72},
                            {.color = palette::kSecondary, .depth = kDepth + 5}, "Close", {}, target->ref());
    b->hitSize = {88, 88};
    ui.Sprite("Icon", b->gameObject(), {0, 2, 0}, "icon_close", {42, 42}, {.color = palette::kText, .depth = kDepth + 6});
}

// One row: a card with the game's icon over its name; the whole card is the button.
Object* RowTemplate(const UIBuilder& ui, float k) {
    Object* row = ui.Template("GameListItem");
    row->AddComponent<UIPanel>();
    UIBuilder::AddSprite(row, "ui_card", kRowSize, {.depth = kDepth + 3, .sliceBorder = 26 * k});
    UIBuilder::AddButton(row, "OnClick");
    auto* item = row->AddComponent<GamelistItem>();
    item->m_Icon = ui.Sprite("Icon", row, {0, 22, 0}, "white", {136, 136}, {.depth = kDepth + 4});
    item->m_NameLabel = ui.Label("Name", row, {0, -77, 0}, "", 26, {kRowSize.x - 8, 40},
                                 {.color = palette::kText, .depth = kDepth + 4});
    return row;
}

}  // namespace

void BuildGamesList(Scene& scene, App& app, SceneContext& ctx) {
    if (!SpriteLibrary::Has("icon_velk")) MakeArtWhenNeeded(app, "gameicons", &MakeGameIconArt);
    const UIBuilder ui(scene);
    const float k = ArtScale(app.device().PixelDensity());

    // Configured before it wakes: the controller loads and builds when first active.
    Object* controller = ui.Group("LumerfoldGames", ctx.uiRoot);
    controller->SetActive(false);
    auto* games = controller->AddComponent<LumerfoldGames>();

    Object* page = ui.Group("GameListPage", controller);
    page->AddComponent<UIPanel>();
    // The window fits narrow screens: the UI is 1280 units high and as wide as the screen's shape.
    float uiWidth = 1280.0f * static_cast<float>(Screen::width()) / static_cast<float>(std::max(1, Screen::height()));
    float scale = std::min(1.0f, (uiWidth - 40) / kWindowWidth);
    page->SetLocalScale({scale, scale, 1});

    // The screens' dialog: their backdrop, card and type.
    ui.Sprite("Backdrop", page, {}, "white", {6000, 6000},
              {.color = palette::kBackdrop, .depth = kDepth, .raycastTarget = true});
    ui.Sprite("Window", page, {}, "ui_panel", {kWindowWidth, kWindowHeight},
              {.depth = kDepth + 1, .sliceBorder = 40 * k, .raycastTarget = true});
    Object* title = ui.Label("Title", page, {0, kWindowHeight / 2 - 70, 0}, "", 46, {kWindowWidth - 180, 70},
                             {.color = palette::kText, .depth = kDepth + 2})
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
                  {.color = WithAlpha(palette::kMuted, 0.18f), .depth = kDepth + 2, .sliceBorder = 4})
            ->gameObject();
    auto* scrollBar = bar->AddComponent<UIScrollBar>();
    scrollBar->size = {10, kViewHeight};
    scrollBar->scrollView = scroll;
    Object* thumb = ui.Sprite("Thumb", bar, {}, "rounded", {10, 100},
                              {.color = WithAlpha(palette::kCyan, 0.8f), .depth = kDepth + 3, .sliceBorder = 4})
                        ->gameObject();
    scrollBar->thumb = thumb;

    CloseButton(ui, page, {kWindowWidth / 2 - 60, kWindowHeight / 2 - 62, 0}, controller);
    PageButton(ui, k, "PlayButton", page, {0, -kWindowHeight / 2 + 90, 0}, {360, 108}, palette::kPrimary,
               "GameStart", controller, 0, "PLAY")
        ->GetComponent<UIButton>()
        ->primary = true;

    games->m_GameListPage = page;
    games->m_GameListPanel = panel;
    games->m_GameListItem = RowTemplate(ui, k);
    games->m_GameListItemScrollView = scroll;
    games->m_GameListItemScrollBar = scrollBar;
    controller->SetActive(true);
}

}  // namespace velk
