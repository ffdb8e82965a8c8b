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
#include "platform/core/Log.h"
#include "platform/core/Object.h"
#include "platform/core/Scene.h"
#include "platform/render/RenderDevice.h"
#include "platform/render/Screen.h"
#include "platform/render/SpriteLibrary.h"
#include "platform/services/AppServices.h"
#include "platform/ui/UIBuilder.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UISprite.h"
#include "platform/ui/UISystem.h"
#include "playfield/GameManager.h"

namespace velk {
namespace {

// The play field's ball pictures, painted large for the shop.
std::string BallSpriteName(int type) { return "ball_large_" + std::to_string(type); }

// About how wide a price reads in the gold format: digits and their thousands commas.
float PriceWidth(int price, int fontSize) {
    int digits = 1;
    for (int p = price; p >= 10; p /= 10) ++digits;
    return float(fontSize) * (0.64f * float(digits) + 0.32f * float((digits - 1) / 3));
}

// String numbers of the shop's own labels.
constexpr int kStringBuy = 41;
constexpr int kStringPlay = 42;
constexpr int kStringLineBonus = 43;
constexpr int kStringPlusBonus = 44;

constexpr float kItemSpacing = 250;
constexpr float kItemSize = 200;

// What the shop's widgets are built with: the widget builder, the string table its labels follow,
// the screen's width and the art's scale.
struct ShopKit {
    ShopKit(Scene& scene, LanguageManager* lm)
        : ui(scene),
          lm(lm),
          W(1280.0f * float(Screen::width()) / float(std::max(1, Screen::height()))),
          k(ArtScale(1)) {}

    const UIBuilder ui;
    LanguageManager* const lm;
    const float W;  // the screen's width in UI units
    const float k;  // texture pixels per UI unit of the art: nine-slice borders are given in units

    // A one-line label's box.
    static Vector2 Line(int fontSize, float width) { return {width, float(fontSize) * 1.5f}; }
    // A label that shows string `number` in the language in use.
    UILabel* Text(const std::string& name, Object* parent, Vector3 pos, int number, int fontSize, Color color,
                  float width, TextAlign align = TextAlign::Center) const {
        UILabel* l = ui.Label(name, parent, pos, "", fontSize, Line(fontSize, width),
                              {.color = color, .alignment = align, .shrinkToFit = true});
        if (lm) lm->AddLanguageLabel(number, l);
        return l;
    }
};

// The carousel: one item per ball type, named by its number, with its price under it.
void BuildCarousel(const ShopKit& b, Object* content, BallListShopManager* shop) {
    const float y = 200;
    // The centre slot stands out: a soft glow and a ring the centred ball sits in.
    b.ui.Sprite("CenterGlow", content, {0, y, 0}, "glow", {420, 420},
                {.color = WithAlpha(palette::kCyan, 0.28f)});
    b.ui.Sprite("CenterRing", content, {0, y, 0}, "ring", {kItemSize + 36, kItemSize + 36},
                {.color = WithAlpha(palette::kCyan, 0.55f)});

    Object* view = b.ui.Group("BallScrollView", content, {0, y, 0});
    auto* scroll = view->AddComponent<UIScrollView>();
    scroll->size = {b.W, 430};
    scroll->axis = UIScrollView::Axis::Horizontal;
    scroll->snapToCenter = true;
    // The whole view takes presses, also between the balls, so a drag can start anywhere on it.
    b.ui.Sprite("DragArea", view, {}, "white", scroll->size, {.color = {0, 0, 0, 0.01f}, .raycastTarget = true});
    Object* items = b.ui.Group("Items", view);
    scroll->content = items;
    shop->m_CenteronChild = scroll;

    shop->m_BallPriceList = BallListShopManager::DefaultPrices();
    for (int i = 0; i < GameManager::kBallTypeCount; ++i) {
        UISprite* ball =
            b.ui.Sprite(std::to_string(i), items, {float(i) * kItemSpacing, 0, 0}, BallSpriteName(i),
                        {kItemSize, kItemSize}, {.color = {0.86f, 0.88f, 0.95f, 1}});
        // A tap on a ball centres it; a drag that starts on it scrolls.
        ball->raycastTarget = true;
        shop->m_BallSprite.push_back(ball);
        // The coin and the price side by side, centred together: the text starts right of the coin,
        // so the coin never covers a long price.
        constexpr int kPriceFont = 32;
        constexpr float kCoin = 34, kGap = 8;
        const float textW = PriceWidth(shop->m_BallPriceList[size_t(i)], kPriceFont);
        const float left = -(kCoin + kGap + textW) / 2;
        const float labelW = kItemSize + 40;
        UILabel* price = b.ui.Label(
            "Price", ball->gameObject(), {left + kCoin + kGap + labelW / 2, -kItemSize / 2 - 44, 0}, "",
            kPriceFont, b.Line(kPriceFont, labelW), {.color = palette::kText, .alignment = TextAlign::Left, .shrinkToFit = true});
        b.ui.Sprite("Coin", price->gameObject(), {-labelW / 2 - kGap - kCoin / 2, 0, 0}, "coin",
                    {kCoin, kCoin});
        shop->m_BallPriceListLabel.push_back(price);
    }
}

void BuildBonuses(const ShopKit& b, Object* content, BallListShopManager* shop) {
    const float w = std::min(b.W - 48, 560.0f);
    UISprite* panel =
        b.ui.Sprite("Bonuses", content, {0, -150, 0}, "ui_panel", {w, 200}, {.sliceBorder = 40 * b.k});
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
        Object* row = b.ui.Group(r.name, panel->gameObject(), {0, r.y, 0});
        b.ui.Sprite("Icon", row, {-w / 2 + 56, 0, 0}, r.icon, {56, 56});
        b.Text("Caption", row, {-w / 2 + 100 + (w - 260) / 2, 0, 0}, r.number, 30, palette::kText, w - 260,
               TextAlign::Left);
        *r.value = b.ui.Label("Value", row, {w / 2 - 80, 0, 0}, "+0", 38, b.Line(38, 120),
                              {.color = palette::kGold, .alignment = TextAlign::Right, .shrinkToFit = true});
    }
}

void BuildButtons(const ShopKit& b, Object* content, BallListShopManager* shop) {
    const Vector2 size{std::min(b.W - 120, 440.0f), 120};
    const Vector3 at{0, -370, 0};
    const ObjectRef target = shop->gameObject()->ref();
    Object* buy = b.ui.Button("BuyButton", content, at, "ui_btn", size,
                              {.color = palette::kGold, .sliceBorder = 32 * b.k}, "BuyBall", {}, target)
                      ->gameObject();
    b.ui.Sprite("Icon", buy, {-size.x / 2 + 56, 2, 0}, "coin", {56, 56});
    b.Text("Label", buy, {22, 2, 0}, kStringBuy, 40, palette::kGoldInk, size.x - 130);
    buy->GetComponent<UIButton>()->primary = true;
    shop->m_BallBuyButton = buy;

    Object* play = b.ui.Button("PlayButton", content, at, "ui_btn", size,
                               {.color = palette::kPrimary, .sliceBorder = 32 * b.k}, "GameStart", {}, target)
                       ->gameObject();
    b.ui.Sprite("Icon", play, {-size.x / 2 + 56, 2, 0}, "icon_play", {52, 52}, {.color = palette::kText});
    b.Text("Label", play, {22, 2, 0}, kStringPlay, 40, palette::kText, size.x - 130);
    play->GetComponent<UIButton>()->primary = true;
    shop->m_BallPlayButton = play;
    buy->SetActive(false);
}

void BuildGold(const ShopKit& b, Object* shopScreen, BallListShopManager* shop, UIManager* ui) {
    // The top row's right end, across from the back button; the title has the row under it.
    UIButton* button =
        b.ui.Button("Gold", shopScreen, {b.W / 2 - 24 - 110, 640 - 150, 0}, "ui_pill", {220, 72},
                    {.sliceBorder = 31 * b.k}, "ShowGoldShop", {}, ui->gameObject()->ref());
    button->hitSize = {220, 92};
    Object* pill = button->gameObject();
    b.ui.Sprite("Coin", pill, {-110 + 16 + 18, 0, 0}, "coin", {36, 36});
    shop->m_MyGoldLabel =
        b.ui.Label("MyGold", pill, {22, 0, 0}, "0", 30, b.Line(30, 146),
                   {.color = palette::kGold, .alignment = TextAlign::Left, .shrinkToFit = true});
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
void DecorateLanguageChoice(const ShopKit& b, LanguageManager* lm) {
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
            b.ui.Sprite("Flag", o, {-w / 2 + 44, 2, 0}, LanguageManager::FlagSprite(language), {54, 36});
            // The language in use: a lit frame and a check.
            Object* mark = b.ui.Group("Current", o, {}, false);
            b.ui.Sprite("Frame", mark, {}, "ui_frame", bg->size, {.color = palette::kCyan, .sliceBorder = 32 * b.k});
            // The check sits on the corner, clear of the longest names.
            Object* badge = b.ui.Sprite("Badge", mark, {w / 2 - 8, bg->size.y / 2 - 8, 0}, "ui_round", {38, 38},
                                        {.color = palette::kCyan})
                                ->gameObject();
            b.ui.Sprite("Check", badge, {0, 0, 0}, "icon_check", {30, 30}, {.color = palette::kInk});
            lm->m_ChoiceMarks.push_back({language, mark});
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
    if (!SpriteLibrary::Has("kr")) MakeArtWhenNeeded(app, "flags", &MakeFlagArt);
    UIManager* ui = UIManager::Instance();
    if (!ui || !ui->m_BallListShopScene) {
        LogError("ball shop: the screens made no ball-shop screen to fill");
        return;
    }
    LanguageManager* lm = LanguageManager::Instance();
    const ShopKit b(scene, lm);
    Object* screen = ui->m_BallListShopScene;
    Object* content = screen->Find("Content");
    if (!content) content = b.ui.Group("Content", screen);

    // The controller lives on the shop screen: created the first time the screen is shown.
    auto* shop = screen->AddComponent<BallListShopManager>();
    BuildCarousel(b, content, shop);
    BuildBonuses(b, content, shop);
    BuildButtons(b, content, shop);
    BuildGold(b, screen, shop, ui);
    DecorateLanguageChoice(b, lm);
}

}  // namespace velk
