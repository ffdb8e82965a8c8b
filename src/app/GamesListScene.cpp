// The page of the maker's other games as authored: its window, the scrolled panel of rows, the
// row template, and the close and play buttons.
#include <algorithm>

#include "app/App.h"
#include "app/SceneBuilder.h"
#include "app/art/Art.h"
#include "frontend/GamelistItem.h"
#include "frontend/LumerfoldGames.h"
#include "frontend/UITextLabel.h"
#include "platform/core/Layers.h"
#include "platform/core/Scene.h"
#include "platform/render/RenderDevice.h"
#include "platform/render/Screen.h"
#include "platform/render/SpriteLibrary.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIPanel.h"
#include "platform/ui/UIBuild.h"
#include "platform/ui/UIScrollBar.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UISprite.h"

namespace velk {
namespace {

// Over the screens' widgets: the page opens over the lobby at launch.
constexpr int kDepth = 600;
// The window: rows 200 apart in three columns, lines 230 apart; three lines show at a time.
constexpr float kWindowWidth = 680;
constexpr float kWindowHeight = 1000;
constexpr float kViewWidth = 640;
constexpr float kViewHeight = 670;
constexpr float kViewY = 60;
// The first line's top (300 + half a row) meets the view's top.
constexpr float kPanelY = kViewHeight / 2 - 405;
constexpr Vector2 kRowSize{184, 210};

Object* Ui(Scene& scene, const char* name, Object* parent, Vector3 pos = {0, 0, 0}) {
    return CreateUIObject(scene, name, parent, pos);
}

UISprite* Sprite(Object* o, const char* sprite, Color color, Vector2 size, int depth, float slice = 0) {
    return AddUISprite(o, sprite, color, size, depth, slice);
}

UILabel* Label(Object* o, int fontSize, Color color, Vector2 size, int depth) {
    return AddUILabel(o, fontSize, color, size, depth);
}

void TextOf(Object* o, int number, const char* english) {
    auto* t = o->AddComponent<UITextLabel>();
    t->m_Number = number;
    t->m_English = english;
    if (auto* l = o->GetComponent<UILabel>()) l->text = english;
}

Object* Button(Scene& scene, const char* name, Object* parent, Vector3 pos, Vector2 size, Color color,
               const char* handler, Object* target, int number, const char* english) {
    Object* o = Ui(scene, name, parent, pos);
    Sprite(o, "rounded", color, size, kDepth + 5, 12);
    auto* b = o->AddComponent<UIButton>();
    b->handler = handler;
    b->target = target->ref();
    Object* text = Ui(scene, "Label", o);
    Label(text, 38, {1, 1, 1, 1}, {size.x - 16, size.y}, kDepth + 6)->text = english;
    if (number >= 0) TextOf(text, number, english);  // below 0: a sign, the same in every language
    return o;
}

// One row: a card with the game's icon over its name; the whole card is the button.
Object* RowTemplate(Scene& scene) {
    Object* row = scene.CreateTemplate("GameListItem");
    row->SetLayer(kLayerUI);
    row->AddComponent<UIPanel>();
    Sprite(row, "rounded", {1, 1, 1, 0.08f}, kRowSize, kDepth + 3, 14);
    auto* button = row->AddComponent<UIButton>();
    button->handler = "OnClick";
    auto* item = row->AddComponent<GamelistItem>();
    Object* icon = Ui(scene, "Icon", row, {0, 22, 0});
    item->m_Icon = Sprite(icon, "white", {1, 1, 1, 1}, {136, 136}, kDepth + 4);
    Object* name = Ui(scene, "Name", row, {0, -77, 0});
    item->m_NameLabel = Label(name, 26, {1, 1, 1, 0.95f}, {kRowSize.x - 8, 40}, kDepth + 4);
    return row;
}

}  // namespace

void BuildGamesList(Scene& scene, App& app, SceneContext& ctx) {
    if (!SpriteLibrary::Has("icon_velk")) MakeGameIconArt(app.device(), app.device().PixelDensity());

    // Configured before it wakes: the controller loads and builds when first active.
    Object* controller = Ui(scene, "LumerfoldGames", ctx.uiRoot);
    controller->SetActive(false);
    auto* games = controller->AddComponent<LumerfoldGames>();

    Object* page = Ui(scene, "GameListPage", controller);
    page->AddComponent<UIPanel>();
    // The window fits narrow screens: the UI is 1280 units high and as wide as the screen's shape.
    float uiWidth = 1280.0f * static_cast<float>(Screen::width()) / static_cast<float>(std::max(1, Screen::height()));
    float scale = std::min(1.0f, (uiWidth - 16) / kWindowWidth);
    page->SetLocalScale({scale, scale, 1});

    Sprite(Ui(scene, "Backdrop", page), "white", {0, 0, 0, 0.7f}, {6000, 6000}, kDepth)->raycastTarget = true;
    Object* window = Ui(scene, "Window", page);
    Sprite(window, "rounded", {0.1f, 0.11f, 0.17f, 0.98f}, {kWindowWidth, kWindowHeight}, kDepth + 1, 20)
        ->raycastTarget = true;
    Object* title = Ui(scene, "Title", page, {0, kWindowHeight / 2 - 70, 0});
    Label(title, 46, {1, 1, 1, 1}, {kWindowWidth - 160, 70}, kDepth + 2);
    TextOf(title, 18, "More games");

    Object* view = Ui(scene, "GameListScrollView", page, {0, kViewY, 0});
    Object* panel = Ui(scene, "GameListPanel", view, {0, kPanelY, 0});
    panel->AddComponent<UIPanel>();
    auto* scroll = view->AddComponent<UIScrollView>();
    scroll->axis = UIScrollView::Axis::Vertical;
    scroll->size = {kViewWidth, kViewHeight};
    scroll->content = panel;
    scroll->SetEnabled(false);  // switched on when the page opens with more than nine games

    Object* bar = Ui(scene, "GameListScrollBar", page, {kViewWidth / 2 + 6, kViewY, 0});
    Sprite(bar, "rounded", {1, 1, 1, 0.12f}, {10, kViewHeight}, kDepth + 2, 4);
    auto* scrollBar = bar->AddComponent<UIScrollBar>();
    scrollBar->size = {10, kViewHeight};
    scrollBar->scrollView = scroll;
    Object* thumb = Ui(scene, "Thumb", bar);
    Sprite(thumb, "rounded", {1, 1, 1, 0.6f}, {10, 100}, kDepth + 3, 4);
    scrollBar->thumb = thumb;

    Button(scene, "CloseButton", page, {kWindowWidth / 2 - 60, kWindowHeight / 2 - 60, 0}, {80, 80},
           {0.32f, 0.33f, 0.4f, 1}, "Close", controller, -1, "X");
    Button(scene, "PlayButton", page, {0, -kWindowHeight / 2 + 85, 0}, {320, 100}, {0.95f, 0.55f, 0.2f, 1},
           "GameStart", controller, 0, "PLAY");

    games->m_GameListPage = page;
    games->m_GameListPanel = panel;
    games->m_GameListItem = RowTemplate(scene);
    games->m_GameListItemScrollView = scroll;
    games->m_GameListItemScrollBar = scrollBar;
    controller->SetActive(true);
}

}  // namespace velk
