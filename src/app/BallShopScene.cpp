// The ball shop's content inside the screens' ball-shop screen, with its controller, and the flags
// on the language chooser's buttons.
#include <algorithm>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/SceneBuilder.h"
#include "app/art/Art.h"
#include "app/art/Palette.h"
#include "frontend/BallListShopManager.h"
#include "frontend/LanguageManager.h"
#include "frontend/UIManager.h"
#include "platform/core/Layers.h"
#include "platform/core/Log.h"
#include "platform/core/Object.h"
#include "platform/core/Scene.h"
#include "platform/render/RenderDevice.h"
#include "platform/render/Screen.h"
#include "platform/render/SpriteLibrary.h"
#include "platform/services/AppServices.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UISprite.h"
#include "platform/ui/UISystem.h"
#include "playfield/GameManager.h"

namespace velk {
namespace {

// The shop's name for the palette's WithAlpha.
constexpr auto& WithAlphaOf = WithAlpha;

// The play field's ball pictures: the shop shows the same sprites the balls are drawn with.
std::string BallSpriteName(int type) { return "ball_" + std::to_string(type); }

// The shop's name for the game's palette.
namespace look = palette;

// String numbers of the shop's own labels.
constexpr int kStringBuy = 41;
constexpr int kStringPlay = 42;
constexpr int kStringLineBonus = 43;
constexpr int kStringPlusBonus = 44;

constexpr float kItemSpacing = 250;
constexpr float kItemSize = 200;

class ShopBuilder {
  public:
    ShopBuilder(Scene& scene, LanguageManager* lm)
        : s(scene), m_lm(lm), W(1280.0f * float(Screen::width()) / float(std::max(1, Screen::height()))) {}

    Scene& s;
    LanguageManager* m_lm;
    const float W;  // the screen's width in UI units

    Object* Group(const std::string& name, Object* parent, Vector3 pos = {}) {
        Object* o = s.CreateObject(name, parent);
        o->SetLayer(kLayerUI);
        o->SetLocalPosition(pos);
        return o;
    }
    UISprite* Sprite(Object* parent, const std::string& name, const std::string& sprite, Vector3 pos,
                     Vector2 size, Color color = {1, 1, 1, 1}, float sliceUnits = 0) {
        auto* sp = Group(name, parent, pos)->AddComponent<UISprite>();
        sp->spriteName = sprite;
        sp->size = size;
        sp->color = color;
        sp->sliceBorder = sliceUnits * ArtScale();
        return sp;
    }
    UILabel* Label(Object* parent, const std::string& name, const std::string& text, Vector3 pos,
                   int fontSize, Color color, float width, TextAlign align = TextAlign::Center) {
        auto* l = Group(name, parent, pos)->AddComponent<UILabel>();
        l->text = text;
        l->fontSize = fontSize;
        l->color = color;
        l->alignment = align;
        l->size = {width, float(fontSize) * 1.5f};
        return l;
    }
    // A label that shows string `number` in the language in use.
    UILabel* Text(Object* parent, const std::string& name, int number, Vector3 pos, int fontSize, Color color,
                  float width, TextAlign align = TextAlign::Center) {
        UILabel* l = Label(parent, name, "", pos, fontSize, color, width, align);
        if (m_lm) m_lm->AddLanguageLabel(number, l);
        return l;
    }
    UIButton* Bind(Object* o, const char* handler, Component* target) {
        auto* b = o->AddComponent<UIButton>();
        b->handler = handler;
        if (target) b->target = target->gameObject()->ref();
        return b;
    }
    static float ArtScale() { return std::max(0.5f, float(Screen::height()) / 1280.0f); }
};

// The carousel: one item per ball type, named by its number, with its price under it.
void BuildCarousel(ShopBuilder& b, Object* content, BallListShopManager* shop) {
    const float y = 200;
    // The centre slot stands out: a soft glow and a ring the centred ball sits in.
    b.Sprite(content, "CenterGlow", "glow", {0, y, 0}, {420, 420}, WithAlphaOf(look::kCyan, 0.28f));
    b.Sprite(content, "CenterRing", "ring", {0, y, 0}, {kItemSize + 36, kItemSize + 36},
             WithAlphaOf(look::kCyan, 0.55f));

    Object* view = b.Group("BallScrollView", content, {0, y, 0});
    auto* scroll = view->AddComponent<UIScrollView>();
    scroll->size = {b.W, 430};
    scroll->axis = UIScrollView::Axis::Horizontal;
    scroll->snapToCenter = true;
    // The whole view takes presses, also between the balls, so a drag can start anywhere on it.
    b.Sprite(view, "DragArea", "white", {}, scroll->size, {0, 0, 0, 0.01f})->raycastTarget = true;
    Object* items = b.Group("Items", view);
    scroll->content = items;
    shop->m_CenteronChild = scroll;

    shop->m_BallPriceList = BallListShopManager::DefaultPrices();
    for (int i = 0; i < GameManager::kBallTypeCount; ++i) {
        UISprite* ball =
            b.Sprite(items, std::to_string(i), BallSpriteName(i), {float(i) * kItemSpacing, 0, 0},
                     {kItemSize, kItemSize}, {0.86f, 0.88f, 0.95f, 1});
        // A tap on a ball centres it; a drag that starts on it scrolls.
        ball->raycastTarget = true;
        shop->m_BallSprite.push_back(ball);
        UILabel* price = b.Label(ball->gameObject(), "Price", "", {14, -kItemSize / 2 - 44, 0}, 32,
                                 look::kText, kItemSize);
        b.Sprite(price->gameObject(), "Coin", "coin", {-62, 0, 0}, {34, 34});
        shop->m_BallPriceListLabel.push_back(price);
    }
}

void BuildBonuses(ShopBuilder& b, Object* content, BallListShopManager* shop) {
    const float w = std::min(b.W - 48, 560.0f);
    UISprite* panel = b.Sprite(content, "Bonuses", "ui_panel", {0, -150, 0}, {w, 200}, {1, 1, 1, 1}, 40);
    struct Row {
        const char* name;
        const char* icon;
        int number;
        float y;
        UILabel** value;
    };
    const Row rows[] = {
        {"LineBonus", "pf_item_lineh", kStringLineBonus, 42, &shop->m_LineBlockRateLabel},
        {"PlusBonus", "pf_item_linehv", kStringPlusBonus, -42, &shop->m_PlusBlockRateLabel},
    };
    for (const Row& r : rows) {
        Object* row = b.Group(r.name, panel->gameObject(), {0, r.y, 0});
        b.Sprite(row, "Icon", r.icon, {-w / 2 + 56, 0, 0}, {56, 56});
        b.Text(row, "Caption", r.number, {-w / 2 + 100 + (w - 260) / 2, 0, 0}, 30, look::kText, w - 260,
               TextAlign::Left);
        *r.value = b.Label(row, "Value", "+0", {w / 2 - 80, 0, 0}, 38, look::kGold, 120, TextAlign::Right);
    }
}

void BuildButtons(ShopBuilder& b, Object* content, BallListShopManager* shop) {
    const Vector2 size{std::min(b.W - 120, 440.0f), 120};
    const Vector3 at{0, -370, 0};
    UISprite* buy = b.Sprite(content, "BuyButton", "ui_btn", at, size, look::kGold, 32);
    b.Bind(buy->gameObject(), "BuyBall", shop);
    b.Sprite(buy->gameObject(), "Icon", "coin", {-size.x / 2 + 56, 2, 0}, {56, 56});
    b.Text(buy->gameObject(), "Label", kStringBuy, {22, 2, 0}, 40, look::kGoldInk, size.x - 130);
    shop->m_BallBuyButton = buy->gameObject();

    UISprite* play = b.Sprite(content, "PlayButton", "ui_btn", at, size, look::kPrimary, 32);
    b.Bind(play->gameObject(), "GameStart", shop);
    b.Sprite(play->gameObject(), "Icon", "icon_play", {-size.x / 2 + 56, 2, 0}, {52, 52}, look::kText);
    b.Text(play->gameObject(), "Label", kStringPlay, {22, 2, 0}, 40, look::kText, size.x - 130);
    shop->m_BallPlayButton = play->gameObject();
    buy->gameObject()->SetActive(false);
}

void BuildGold(ShopBuilder& b, Object* shopScreen, BallListShopManager* shop, UIManager* ui) {
    // Under the title, which takes the top row in every language.
    UISprite* pill = b.Sprite(shopScreen, "Gold", "ui_pill", {0, 640 - 168, 0}, {220, 72}, {1, 1, 1, 1}, 31);
    b.Bind(pill->gameObject(), "ShowGoldShop", ui)->hitSize = {220, 92};
    b.Sprite(pill->gameObject(), "Coin", "coin", {-110 + 16 + 18, 0, 0}, {36, 36});
    shop->m_MyGoldLabel =
        b.Label(pill->gameObject(), "MyGold", "0", {22, 0, 0}, 30, look::kGold, 146, TextAlign::Left);
    // The gold shop's own gold label, kept current by the shop.
    if (ui->m_GoldShop) {
        std::vector<UILabel*> labels;
        ui->m_GoldShop->GetComponentsInChildren(labels, true);
        for (UILabel* l : labels) {
            if (l->gameObject()->name() == "MyGoldShop") shop->m_MyGoldShopLabel = l;
        }
    }
    if (!shop->m_MyGoldShopLabel)
        LogError("ball shop: the gold shop has no \"MyGoldShop\" label to keep current");
}

// The chooser's entries show their flags; the language buttons show the flag of the language in use.
void DecorateLanguageChoice(ShopBuilder& b, LanguageManager* lm) {
    if (!lm) return;
    lm->m_LanguageSetLabel.assign(1, nullptr);
    AppServices* services = AppServices::Current();
    const SystemLanguage system = services ? services->GetSystemLanguage() : SystemLanguage::Other;
    std::vector<UIButton*> buttons;
    if (Object* root = UISystem::root()) root->GetComponentsInChildren(buttons, true);
    for (UIButton* button : buttons) {
        Object* o = button->gameObject();
        auto* bg = o->GetComponent<UISprite>();
        if (button->handler == "ChnageLanguage" && bg && !o->Find("Flag")) {
            const int language = LanguageManager::LanguageFromCode(button->arg, system);
            const float w = bg->size.x;
            b.Sprite(o, "Flag", LanguageManager::FlagSprite(language), {-w / 2 + 44, 2, 0}, {54, 36});
            if (auto* label = o->Find("Label") ? o->Find("Label")->GetComponent<UILabel>() : nullptr) {
                label->gameObject()->SetLocalPosition({30, 2, 0});
                label->size.x = w - 100;
                label->fontSize = std::min(label->fontSize, 28);  // "Português", "Tiếng Việt" beside a flag
                // "CN" picks the script of the system: name what it picks.
                if (const std::string* name =
                        LanguageManager::FindString(LanguageManager::kLanguageName, language)) {
                    label->text = *name;
                }
                label->language = LanguageManager::FontLanguage(language);
            }
        } else if (button->handler == "GameLanguageOption") {
            if (Object* icon = o->Find("Icon")) {
                if (auto* sprite = icon->GetComponent<UISprite>()) {
                    const float h = sprite->size.y;
                    sprite->size = {h * 1.2f, h * 0.8f};
                    sprite->color = {1, 1, 1, 1};
                    lm->m_MainLanguageIcon.push_back(sprite);
                }
            }
        }
    }
}

}  // namespace

void BuildBallShop(Scene& scene, App& app, SceneContext&) {
    if (!SpriteLibrary::Has("kr")) MakeFlagArt(app.device(), app.device().PixelDensity());
    UIManager* ui = UIManager::Instance();
    if (!ui || !ui->m_BallListShopScene) {
        LogError("ball shop: the screens made no ball-shop screen to fill");
        return;
    }
    LanguageManager* lm = LanguageManager::Instance();
    ShopBuilder b(scene, lm);
    Object* screen = ui->m_BallListShopScene;
    Object* content = screen->Find("Content");
    if (!content) content = b.Group("Content", screen);

    // The controller lives on the shop screen: created the first time the screen is shown.
    auto* shop = screen->AddComponent<BallListShopManager>();
    BuildCarousel(b, content, shop);
    BuildBonuses(b, content, shop);
    BuildButtons(b, content, shop);
    BuildGold(b, screen, shop, ui);
    DecorateLanguageChoice(b, lm);
}

}  // namespace velk
