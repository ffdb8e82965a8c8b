// The screens, dialogs and HUD, authored with the screen controller.
#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/SceneBuilder.h"
#include "app/art/Art.h"
#include "app/art/Palette.h"
#include "platform/services/ads/AdNetwork.h"
#include "frontend/LanguageManager.h"
#include "frontend/SfxAddPointLabel.h"
#include "frontend/SfxDamageLabel.h"
#include "frontend/UIGameDataLoadEvent.h"
#include "frontend/UILodingEvent.h"
#include "frontend/UIManager.h"
#include "frontend/UISfxVelk.h"
#include "frontend/UISpriteFullScreen.h"
#include "frontend/UIText.h"
#include "frontend/UITextLabel.h"
#include "platform/core/Layers.h"
#include "platform/core/Object.h"
#include "platform/core/Scene.h"
#include "platform/render/Camera.h"
#include "platform/render/RenderDevice.h"
#include "platform/render/Screen.h"
#include "platform/render/SpriteLibrary.h"
#include "platform/services/Settings.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIPanel.h"
#include "platform/ui/UISprite.h"
#include "gamecore/RemoveObjectTime.h"

namespace velk {

// The top banner's strip stays free of buttons: every screen's top bar sits just under it.
constexpr float kTopBarY = 640 - kBannerHeight - 50;

// ---------------------------------------------------------------------------------------------
// The scene.
namespace {

struct ButtonStyle {
    const char* sprite = "ui_btn";
    Color color = palette::kPrimary;
    Color textColor = palette::kText;
    int fontSize = 34;
};
const ButtonStyle kPrimary{"ui_btn", palette::kPrimary, palette::kText, 36};
const ButtonStyle kSecondary{"ui_btn", palette::kSecondary, palette::kText, 32};
const ButtonStyle kDanger{"ui_btn", palette::kDanger, palette::kText, 32};
const ButtonStyle kGoldStyle{"ui_btn", palette::kGold, {0.25f, 0.14f, 0.0f, 1}, 32};

// Authors the screens the way a scene editor would: groups, widgets and bindings.
class ScreensBuilder {
  public:
    ScreensBuilder(Scene& scene, UIManager* ui, float density)
        : s(scene),
          m_ui(ui),
          m_target(ui->gameObject()->ref()),
          W(1280.0f * float(Screen::width()) / float(std::max(1, Screen::height()))),
          m_slice(ArtScale(density)) {}

    Scene& s;
    UIManager* m_ui;
    ObjectRef m_target;
    const float W;        // the screen's width in UI units (its height is 1280)
    const float m_slice;  // texture pixels per UI unit of the art

    float Left() const { return -W / 2; }
    float Right() const { return W / 2; }
    // The width content may use: the screen less margins, at most a phone's.
    float ContentWidth() const { return std::min(W, 720.0f) - 48; }

    Object* Group(const std::string& name, Object* parent, Vector3 pos = {}, bool active = true) {
        Object* o = s.CreateObject(name, parent);
        o->SetLayer(kLayerUI);
        o->SetLocalPosition(pos);
        if (!active) o->SetActive(false);
        return o;
    }

    UISprite* Sprite(Object* parent, const std::string& name, const char* sprite, Vector3 pos, Vector2 size,
                     Color color = {1, 1, 1, 1}, float sliceUnits = 0) {
        Object* o = Group(name, parent, pos);
        auto* sp = o->AddComponent<UISprite>();
        sp->spriteName = sprite;
        sp->size = size;
        sp->color = color;
        sp->sliceBorder = sliceUnits * m_slice;
        return sp;
    }

    UILabel* Label(Object* parent, const std::string& name, const std::string& text, Vector3 pos,
                   int fontSize, Color color = palette::kText, float width = 0,
                   TextAlign align = TextAlign::Center) {
        Object* o = Group(name, parent, pos);
        auto* l = o->AddComponent<UILabel>();
        l->text = text;
        l->fontSize = fontSize;
        l->color = color;
        l->alignment = align;
        l->size = {width > 0 ? width : ContentWidth(), float(fontSize) * 1.5f};
        return l;
    }

    // A label that shows string `number` and follows the language.
    UILabel* Text(Object* parent, const std::string& name, int number, const char* english, Vector3 pos,
                  int fontSize, Color color = palette::kText, float width = 0,
                  TextAlign align = TextAlign::Center) {
        UILabel* l = Label(parent, name, UIText(number, english), pos, fontSize, color, width, align);
        auto* t = l->gameObject()->AddComponent<UITextLabel>();
        t->m_Number = number;
        t->m_English = english;
        return l;
    }

    // Wrapped body text in a box `width` x `height`.
    UILabel* Body(Object* parent, const std::string& name, int number, const char* english, Vector3 pos,
                  float width, float height, int fontSize = 28, Color color = palette::kMuted) {
        UILabel* l = Text(parent, name, number, english, pos, fontSize, color, width);
        l->size.y = height;
        l->wrap = true;
        return l;
    }

    UIButton* Bind(Object* o, const char* handler, const std::string& arg = {}) {
        auto* b = o->AddComponent<UIButton>();
        b->target = m_target;
        b->handler = handler;
        b->arg = arg;
        return b;
    }

    // A wide button: raised body, optional icon at its left, a caption.
    Object* Button(Object* parent, const std::string& name, const char* handler, Vector3 pos, Vector2 size,
                   const ButtonStyle& style, int number, const char* english, const char* icon = nullptr,
                   const std::string& arg = {}) {
        UISprite* bg = Sprite(parent, name, style.sprite, pos, size, style.color, 32);
        Object* o = bg->gameObject();
        Bind(o, handler, arg);
        float textX = 0;
        float textW = size.x - 40;
        if (icon) {
            float is = std::min({size.y * 0.56f, 52.0f, float(style.fontSize) * 1.5f});
            float left = -size.x / 2 + 22;
            Sprite(o, "Icon", icon, {left + is / 2, 2, 0}, {is, is}, style.textColor);
            // The caption takes the room right of the icon, centred there.
            textX = (left + is + 8 + size.x / 2 - 14) / 2;
            textW = size.x / 2 - 14 - (left + is + 8);
        }
        if (english) {
            UILabel* l =
                Text(o, "Label", number, english, {textX, 2, 0}, style.fontSize, style.textColor, textW);
            l->wrap = true;
            l->size.y = size.y - 8;
        }
        return o;
    }

    // A round icon button, at least 88 units to touch.
    Object* IconButton(Object* parent, const std::string& name, const char* handler, Vector3 pos,
                       float diameter, const char* icon, Color color, Color iconColor = palette::kText,
                       const std::string& arg = {}) {
        UISprite* bg = Sprite(parent, name, "ui_round", pos, {diameter, diameter}, color);
        Object* o = bg->gameObject();
        UIButton* b = Bind(o, handler, arg);
        if (diameter < 88) b->hitSize = {88, 88};
        Sprite(o, "Icon", icon, {0, 2, 0}, {diameter * 0.58f, diameter * 0.58f}, iconColor);
        return o;
    }

    // A press-taking dim layer over the whole screen.
    void Backdrop(Object* parent, Color color = palette::kBackdrop) {
        UISprite* b = Sprite(parent, "Backdrop", "white", {}, {W + 8, 1288}, color);
        b->raycastTarget = true;
    }

    // A dialog: a hidden group with a backdrop and a card; returns the card.
    Object* Dialog(Object* parent, const std::string& name, Vector2 size, int titleNumber, const char* title,
                   Object** group, Color titleColor = palette::kText) {
        Object* g = Group(name, parent, {}, false);
        Backdrop(g);
        UISprite* card = Sprite(g, "Card", "ui_panel", {}, size, {1, 1, 1, 1}, 40);
        card->raycastTarget = true;
        if (title)
            Text(card->gameObject(), "Title", titleNumber, title, {0, size.y / 2 - 66, 0}, 44, titleColor,
                 size.x - 140);
        *group = g;
        return card->gameObject();
    }

    // The round close button in a card's top-right corner.
    void CloseButton(Object* card, Vector2 cardSize, const char* handler) {
        IconButton(card, "Close", handler, {cardSize.x / 2 - 56, cardSize.y / 2 - 60, 0}, 72, "icon_close",
                   palette::kSecondary);
    }

    // Coin and amount side by side.
    UILabel* GoldAmount(Object* parent, const std::string& name, Vector3 pos, int fontSize, float width,
                        TextAlign align = TextAlign::Left) {
        float coin = float(fontSize) * 1.15f;
        Sprite(parent, name + "Coin", "coin", {pos.x - width / 2 + coin / 2, pos.y, 0}, {coin, coin});
        return Label(parent, name, "0", {pos.x + coin / 2 + 6, pos.y, 0}, fontSize, palette::kGold,
                     width - coin - 12, align);
    }
};

// --- Screens ---

void BuildLobby(ScreensBuilder& b, Object* root, UIManager* ui) {
    Object* lobby = b.Group("LobyScene", root);
    ui->m_LobyScene = lobby;
    UISprite* bg = b.Sprite(lobby, "Background", "bg_screen", {}, {b.W + 4, 1284});
    bg->gameObject()->AddComponent<UISpriteFullScreen>();
    bg->raycastTarget = true;

    // Drifting block silhouettes behind the title.
    const Color deco[4] = {palette::kCyan, palette::kPink, palette::kYellow, palette::kGreen};
    const Vector3 decoAt[6] = {{-250, 470, 0}, {230, 500, 0},   {-190, 120, 0},
                               {260, 90, 0},   {-270, -250, 0}, {250, -300, 0}};
    for (int i = 0; i < 6; ++i) {
        UISprite* d = b.Sprite(lobby, "Deco" + std::to_string(i), "deco_block", decoAt[i], {70, 70},
                               WithAlpha(deco[i % 4], 0.22f));
        d->gameObject()->SetLocalEulerAngles({0, 0, float(i * 17 - 40)});
    }

    // Top bar: the gold (opens the gold shop) and the menu.
    const float top = kTopBarY;
    Object* gold =
        b.Sprite(lobby, "Gold", "ui_pill", {b.Left() + 24 + 110, top, 0}, {220, 72}, {1, 1, 1, 1}, 31)
            ->gameObject();
    b.Bind(gold, "ShowGoldShop")->hitSize = {220, 92};
    ui->m_LobuMyGoldLabel = b.GoldAmount(gold, "MyGold", {0, 0, 0}, 30, 190);
    b.IconButton(lobby, "MenuButton", "LobyMenuShow", {b.Right() - 24 - 46, top, 0}, 92, "icon_menu",
                 palette::kSecondary);

    // Title.
    UISprite* glow =
        b.Sprite(lobby, "TitleGlow", "glow", {0, 322, 0}, {720, 360}, WithAlpha(palette::kCyan, 0.35f));
    auto* pulse = glow->gameObject()->AddComponent<UISfxVelk>();
    pulse->m_Speed = 0.5f;
    pulse->m_ToColor = WithAlpha(palette::kViolet, 0.45f);
    float logoW = std::min(b.W - 60, 560.0f);
    if (const SpriteInfo* info = SpriteLibrary::Find("logo"); info && info->width > 0) {
        b.Sprite(lobby, "Logo", "logo", {0, 325, 0},
                 {logoW, logoW * float(info->height) / float(info->width)});
    }

    // Best score.
    b.Text(lobby, "BestCaption", 2, "BEST", {0, 178, 0}, 26, palette::kMuted);
    ui->m_LobyBestPoint = b.Label(lobby, "BestPoint", "0", {0, 132, 0}, 50, palette::kText);

    // Play, and the ball shop with its stage-start offer.
    Object* play =
        b.Button(lobby, "PlayButton", "GameStartFirst", {0, -10, 0}, {440, 132}, kPrimary, 0, "PLAY");
    play->GetComponentInChildren<UILabel>()->fontSize = 48;
    auto* playPulse = play->AddComponent<UISfxVelk>();
    playPulse->m_Speed = 0.8f;
    playPulse->m_ToColor = palette::kPrimary;
    b.Button(lobby, "BallShopButton", "MoveBallListShopScene", {0, -170, 0}, {440, 100}, kSecondary, 40,
             "Ball shop", "icon_ball");

    // A row of round buttons.
    const float rowY = -310, pitch = std::min(124.0f, (b.W - 48) / 4);
    b.IconButton(lobby, "HelpButton", "ShowHelpPage", {-1.5f * pitch, rowY, 0}, 96, "icon_help",
                 palette::kSecondary);
    b.IconButton(lobby, "LanguageButton", "GameLanguageOption", {-0.5f * pitch, rowY, 0}, 96, "icon_globe",
                 palette::kSecondary);
    b.IconButton(lobby, "MoreGamesButton", "ShowLumerfold", {0.5f * pitch, rowY, 0}, 96, "icon_games",
                 palette::kSecondary);
    b.IconButton(lobby, "InviteButton", "Invite", {1.5f * pitch, rowY, 0}, 96, "icon_share",
                 palette::kSecondary);
    // The social panel of friends' scores: nothing fills it on this platform; the play screen hides it.
    ui->m_FBFrind = b.Group("FBFrind", lobby, {}, false);

    // Promotional panels: one at a time, drawn again at every visit.
    const float cardW = std::min(b.W - 48, 560.0f);
    struct Promo {
        const char* name;
        const char* icon;
        const char* title;
        const char* handler;
        Color accent;
    };
    const Promo promos[] = {
        {"PromoFernhop", "promo_fernhop", "Fernhop", "GoStoreFernhop", palette::kGreen},
        {"PromoDashmoor", "promo_dashmoor", "Dashmoor", "GoStoreDashmoor", palette::kViolet},
        {"PromoBallShop", "promo_balls", nullptr, "MoveBallListShopScene", palette::kCyan},
    };
    for (const Promo& p : promos) {
        UISprite* card = b.Sprite(lobby, p.name, "ui_card", {0, -500, 0}, {cardW, 150}, {1, 1, 1, 1}, 26);
        Object* c = card->gameObject();
        b.Sprite(c, "Icon", p.icon, {-cardW / 2 + 20 + 55, 0, 0}, {110, 110});
        float textX = -cardW / 2 + 150;
        float textW = cardW - 150 - 130;
        if (p.title) {
            b.Label(c, "Name", p.title, {textX + textW / 2, 22, 0}, 34, palette::kText, textW,
                    TextAlign::Left);
            b.Text(c, "Caption", 18, "More games", {textX + textW / 2, -24, 0}, 24, p.accent, textW,
                   TextAlign::Left);
        } else {
            b.Text(c, "Name", 40, "Ball shop", {textX + textW / 2, 0, 0}, 34, palette::kText, textW,
                   TextAlign::Left);
        }
        b.IconButton(c, "Go", p.handler, {cardW / 2 - 20 - 48, 0, 0}, 96, "icon_play", p.accent,
                     palette::kInk);
        ui->m_MainGameList.push_back(c);
    }
}

void BuildBallShopScreen(ScreensBuilder& b, Object* root, UIManager* ui) {
    Object* shop = b.Group("BallListShopScene", root, {}, false);
    ui->m_BallListShopScene = shop;
    UISprite* bg = b.Sprite(shop, "Background", "bg_screen", {}, {b.W + 4, 1284});
    bg->gameObject()->AddComponent<UISpriteFullScreen>();
    bg->raycastTarget = true;
    const float top = kTopBarY;
    b.IconButton(shop, "BackButton", "GoRoby", {b.Left() + 24 + 46, top, 0}, 92, "icon_back",
                 palette::kSecondary);
    b.Text(shop, "Title", 40, "Ball shop", {0, top, 0}, 44, palette::kText, b.W - 260);
    // The shop's own content (balls, prices, buy and play) goes under "Content".
    b.Group("Content", shop);

    // The stage-start offer, shown when the best stage allows one.
    Object* offer = b.Button(shop, "StageStartButton", "GameStartUserStage", {0, -560, 0},
                             {std::min(b.W - 48, 560.0f), 100}, kGoldStyle, 1, nullptr, "icon_star");
    ui->m_StageStartButton = offer;
    float w = std::min(b.W - 48, 560.0f);
    ui->m_StageStartLabel = b.Label(offer, "Label", UIText(1, "Start at stage {0}"), {10, 14, 0}, 30,
                                    kGoldStyle.textColor, w - 150);
    UILabel* price = b.GoldAmount(offer, "Price", {10, -22, 0}, 24, 110);
    price->text = "500";
    price->color = kGoldStyle.textColor;
    offer->SetActive(false);
}

void BuildGameScreen(ScreensBuilder& b, Object* root, UIManager* ui, SceneContext& ctx) {
    Object* game = b.Group("GameScene", root, {}, false);
    ui->m_GameScene = game;

    // The play field's measure: a node whose parent's units fit the board across narrow screens.
    const float fit = std::min(1.0f, b.W / 720.0f);
    Object* view = b.Group("GameView", game);
    view->SetLocalScale({fit, fit, 1});
    ctx.gameViewCheck = b.Group("GameViewCheck", view);

    // Floating labels live in a space 1280 units up the screen from its bottom-left corner.
    Object* labels = b.Group("uiGameRoot", game, {b.Left(), -640, 0});
    ui->m_uiGameRoot = labels;
    ctx.uiGameRoot = labels;

    // Under the banner strip: pause, the score, gold; the best score under the score.
    const float top = kTopBarY;
    b.IconButton(game, "PauseButton", "GamePlayExitCheck", {b.Left() + 24 + 44, top, 0}, 88, "icon_pause",
                 palette::kSecondary);
    Object* gold =
        b.Sprite(game, "Gold", "ui_pill", {b.Right() - 24 - 100, top, 0}, {200, 68}, {1, 1, 1, 1}, 31)
            ->gameObject();
    b.Bind(gold, "ShowGoldShop")->hitSize = {200, 92};
    ui->m_MyGoldLabel = b.GoldAmount(gold, "MyGold", {0, 0, 0}, 28, 172);
    ui->m_GamePlayPoint = b.Label(game, "Score", "0", {0, top + 4, 0}, 56, palette::kText, b.W - 440);
    b.Text(game, "BestCaption", 2, "BEST", {-66, top - 44, 0}, 20, palette::kMuted, 120, TextAlign::Right);
    ui->m_GameBestPoint =
        b.Label(game, "BestPoint", "0", {86, top - 44, 0}, 22, palette::kYellow, 160, TextAlign::Left);

    // Bottom: the ball count over the launch line, the play items and the speed switch.
    ui->m_BallCountLabel = b.Label(game, "BallCount", "0", {0, -398, 0}, 32, palette::kText, 300);
    ui->m_BallCountLabel->gameObject()->SetActive(false);

    const float bottom = -640 + 104;
    const float itemW = 196, gap = 14, speedD = 104;
    const float total = itemW * 2 + gap * 2 + speedD;
    float x = -total / 2;
    auto item = [&](const char* name, const char* handler, const char* icon, Color iconColor, int number,
                    const char* english, Color accent, Color ink) {
        UISprite* bg = b.Sprite(game, name, "ui_btn", {x + itemW / 2, bottom, 0}, {itemW, 128}, accent, 32);
        Object* o = bg->gameObject();
        b.Bind(o, handler);
        b.Sprite(o, "Icon", icon, {-itemW / 2 + 42, 18, 0}, {56, 56}, iconColor);
        UILabel* price = b.GoldAmount(o, "Price", {24, 18, 0}, 28, 110);
        price->text = "100";
        price->color = ink;
        b.Text(o, "Label", number, english, {0, -32, 0}, 20, ink, itemW - 20);
        x += itemW + gap;
        return o;
    };
    ui->m_BallDamageUp = item("BallDamageUp", "BallDamageUP", "icon_damage", palette::kInk, 24,
                              "Double damage", palette::kYellow, palette::kInk);
    ui->m_NextBlockChange = item("NextBlockChange", "GameBlockChage", "icon_colour", {1, 1, 1, 1}, 25,
                                 "Change colour", palette::kViolet, palette::kText);
    Object* speed = b.IconButton(game, "SpeedUpButton", "GamePlaySpeedUp", {x + speedD / 2, bottom + 8, 0},
                                 speedD, "icon_speed", palette::kSecondary);
    // Lit while speed-up is on.
    UISprite* on = b.Sprite(speed, "SpeedUpOn", "ui_round", {}, {speedD, speedD}, palette::kGreen);
    b.Sprite(on->gameObject(), "Icon", "icon_speed", {0, 2, 0}, {speedD * 0.58f, speedD * 0.58f},
             palette::kInk);
    ui->m_GameSpeedUpOn = on->gameObject();
    b.Text(speed, "Caption", 23, "Speed up", {0, -speedD / 2 - 18, 0}, 18, palette::kMuted, 180);

    // Templates of the floating labels (pooled, released by their timed remover).
    auto labelTemplate = [&](const char* name, int fontSize, Color color) {
        Object* t = b.s.CreateTemplate(name);
        t->SetLayer(kLayerUI);
        auto* l = t->AddComponent<UILabel>();
        l->fontSize = fontSize;
        l->color = color;
        l->size = {160, float(fontSize) * 1.4f};
        return t;
    };
    ui->m_PointLabelObject = labelTemplate("PointLabel", 30, palette::kText);
    // The blocks' hit points: large bold digits.
    ui->m_PointLabelObject->GetComponent<UILabel>()->bold = true;
    Object* add = labelTemplate("AddPointLabel", 30, palette::kGreen);
    add->AddComponent<RemoveObjectTime>();
    add->AddComponent<SfxAddPointLabel>();
    ui->m_AddPointLabelObject = add;
    Object* dmg = labelTemplate("AddDamageLabel", 26, palette::kPink);
    dmg->AddComponent<RemoveObjectTime>();
    dmg->AddComponent<SfxDamageLabel>();
    ui->m_AddDamageLabelObject = dmg;
}

void BuildResultScreen(ScreensBuilder& b, Object* root, UIManager* ui) {
    Object* result = b.Group("GameResultScene", root, {}, false);
    ui->m_GameResultScene = result;
    b.Backdrop(result, {0.01f, 0.015f, 0.04f, 0.8f});
    const Vector2 size{std::min(b.W - 40, 600.0f), 760};
    UISprite* card = b.Sprite(result, "Card", "ui_panel", {0, 40, 0}, size, {1, 1, 1, 1}, 40);
    Object* c = card->gameObject();
    UISprite* glow = b.Sprite(c, "TitleGlow", "glow", {0, size.y / 2 - 70, 0}, {460, 160},
                              WithAlpha(palette::kPink, 0.35f));
    glow->gameObject()->AddComponent<UISfxVelk>()->m_ToColor = WithAlpha(palette::kPink, 0.5f);
    b.Text(c, "Title", 30, "GAME OVER", {0, size.y / 2 - 70, 0}, 56, palette::kPink, size.x - 60);
    b.Text(c, "ScoreCaption", 3, "SCORE", {0, 190, 0}, 28, palette::kMuted, size.x - 60);
    ui->m_GameResultPoint = b.Label(c, "Score", "0", {0, 120, 0}, 84, palette::kText, size.x - 40);
    b.Sprite(c, "Divider", "ui_line", {0, 40, 0}, {size.x - 120, 4}, WithAlpha(palette::kMuted, 0.25f));
    b.Text(c, "GoldCaption", 31, "Gold earned", {0, -10, 0}, 28, palette::kMuted, size.x - 60);
    b.Sprite(c, "GoldCoin", "coin", {-90, -66, 0}, {52, 52});
    ui->m_GameClearStage = b.Label(c, "Gold", "0", {10, -66, 0}, 44, palette::kGold, 150);
    const float bw = size.x - 80;
    b.Button(c, "PlayAgainButton", "GameStart", {0, -190, 0}, {bw, 108}, kPrimary, 33, "Play again",
             "icon_retry");
    const float hw = (bw - 16) / 2;
    ButtonStyle half = kSecondary;
    half.fontSize = 26;
    b.Button(c, "HomeButton", "GoRoby", {-hw / 2 - 8, -310, 0}, {hw, 96}, half, 32, "Home", "icon_home");
    b.Button(c, "ShareButton", "InviteSocre", {hw / 2 + 8, -310, 0}, {hw, 96}, half, 17, "Share score",
             "icon_share");
}

// --- Dialogs ---

void BuildPlayDialogs(ScreensBuilder& b, Object* root, UIManager* ui) {
    {
        const Vector2 size{std::min(b.W - 40, 580.0f), 640};
        Object* card =
            b.Dialog(root, "GamePlayExitMessageBox", size, 20, "Paused", &ui->m_GamePlayExitMessageBox);
        b.Body(card, "Message", 26, "If you leave now, this game ends and cannot be resumed.", {0, 150, 0},
               size.x - 80, 110);
        const float bw = size.x - 80;
        b.Button(card, "ResumeButton", "GamePlayExitCancel", {0, 20, 0}, {bw, 108}, kPrimary, 21, "Resume",
                 "icon_play");
        b.Button(card, "OptionButton", "GamePlayOption", {0, -104, 0}, {bw, 96}, kSecondary, 4, "Options",
                 "icon_gear");
        b.Button(card, "ExitButton", "GamePlayExit", {0, -218, 0}, {bw, 96}, kDanger, 22, "Leave game",
                 "icon_home");
    }
    {
        const Vector2 size{std::min(b.W - 40, 580.0f), 760};
        Object* card =
            b.Dialog(root, "GamePlayOptionMessageBox", size, 4, "Options", &ui->m_GamePlayOptionMessageBox);
        b.CloseButton(card, size, "GamePlayOptionClose");
        const float rowW = size.x - 64;
        auto optionRow = [&](const char* name, float y, const char* icon, int number, const char* english,
                             const char* onHandler, const char* offHandler, UISprite** onSprite,
                             UISprite** offSprite) {
            Object* row = b.Group(name, card, {0, y, 0});
            const float tw = 112;
            const float labelW = rowW - 2 * tw - 10 - 64 - 12;
            b.Sprite(row, "Icon", icon, {-rowW / 2 + 26, 0, 0}, {46, 46}, palette::kMuted);
            UILabel* l = b.Text(row, "Label", number, english, {-rowW / 2 + 64 + labelW / 2, 0, 0}, 28,
                                palette::kText, labelW, TextAlign::Left);
            l->size.y = 88;
            l->wrap = true;
            auto toggle = [&](const char* tname, const char* handler, float tx, int tnum, const char* ten) {
                UISprite* sp = b.Sprite(row, tname, "btn_off", {tx, 0, 0}, {tw, 88}, {1, 1, 1, 1}, 30);
                b.Bind(sp->gameObject(), handler);
                b.Text(sp->gameObject(), "Label", tnum, ten, {0, 2, 0}, 28, palette::kText, tw - 16);
                return sp;
            };
            *onSprite = toggle("OnButton", onHandler, rowW / 2 - tw * 1.5f - 10, 7, "On");
            *offSprite = toggle("OffButton", offHandler, rowW / 2 - tw / 2, 8, "Off");
        };
        optionRow("Sound", 160, "icon_sound", 5, "Sound", "GameSoundOn", "GameSoundOff",
                  &ui->m_GameSoundOnSprite, &ui->m_GameSoundOffSprite);
        optionRow("Guide", 50, "icon_guide", 6, "Aiming guide", "GameGuildOn", "GameGuildOff",
                  &ui->m_GameGuildOnSprite, &ui->m_GameGuildOffSprite);
        const float bw = size.x - 80;
        b.Button(card, "LanguageButton", "GameLanguageOption", {0, -80, 0}, {bw, 96}, kSecondary, 10,
                 "Language", "icon_globe");
        b.Button(card, "HelpButton", "ShowHelpPage", {0, -192, 0}, {bw, 96}, kSecondary, 13, "How to play",
                 "icon_help");
        b.Button(card, "CloseButtonWide", "GamePlayOptionClose", {0, -size.y / 2 + 70, 0}, {bw, 96}, kPrimary,
                 11, "Close");
    }
}

void BuildLobbyDialogs(ScreensBuilder& b, Object* root, UIManager* ui) {
    {
        const Vector2 size{std::min(b.W - 40, 560.0f), 880};
        Object* card = b.Dialog(root, "LobyMenu", size, 12, "Menu", &ui->m_LobyMenu);
        b.CloseButton(card, size, "LobyMenuHide");
        const float bw = size.x - 80, step = 100;
        float y = 260;
        Object* google = b.Group("GoogleMenu", card);
        ui->m_GoogleMenu = google;
        b.Button(google, "GameServiceButton", "GoogleOptionShow", {0, y, 0}, {bw, 92}, kSecondary, 60,
                 "Game service", "icon_trophy");
        // The other phone platform's menu: present, never shown on this one.
        ui->m_IOSMenu = b.Group("IOSMenu", card, {0, y, 0}, false);
        y -= step;
        b.Button(card, "MoreGamesButton", "ShowLumerfold", {0, y, 0}, {bw, 92}, kSecondary, 18, "More games",
                 "icon_games");
        y -= step;
        b.Button(card, "LanguageButton", "GameLanguageOption", {0, y, 0}, {bw, 92}, kSecondary, 10,
                 "Language", "icon_globe");
        y -= step;
        b.Button(card, "HelpButton", "ShowHelpPage", {0, y, 0}, {bw, 92}, kSecondary, 13, "How to play",
                 "icon_help");
        y -= step;
        b.Button(card, "ReviewButton", "Review", {0, y, 0}, {bw, 92}, kSecondary, 15, "Rate the game",
                 "icon_star");
        y -= step;
        b.Button(card, "InviteButton", "Invite", {0, y, 0}, {bw, 92}, kSecondary, 16, "Invite friends",
                 "icon_share");
        y -= step;
        b.Button(card, "ExitButton", "ExitGame", {0, y, 0}, {bw, 92}, kDanger, 19, "Exit", "icon_exit");
    }
    {
        const Vector2 size{std::min(b.W - 40, 560.0f), 620};
        Object* card = b.Dialog(root, "GoogleOption", size, 60, "Game service", &ui->m_GoogleOption);
        b.CloseButton(card, size, "GoogleOptionHide");
        const float bw = size.x - 80;
        // Sign-in state: one of the two is shown.
        // Signed in: the service's mark lit; signed out: dimmed.
        ui->m_GoogleStateLoginButton = b.Group("StateLogin", card, {0, 160, 0}, false);
        b.Sprite(ui->m_GoogleStateLoginButton, "Dot", "ui_dot", {-bw / 2 + 20, 0, 0}, {18, 18},
                 palette::kGreen);
        b.Text(ui->m_GoogleStateLoginButton, "Label", 60, "Game service", {20, 0, 0}, 28, palette::kGreen,
               bw - 40, TextAlign::Left);
        ui->m_GoogleStateLogOutButton = b.Group("StateLogOut", card, {0, 160, 0});
        b.Sprite(ui->m_GoogleStateLogOutButton, "Dot", "ui_dot", {-bw / 2 + 20, 0, 0}, {18, 18},
                 palette::kMuted);
        b.Text(ui->m_GoogleStateLogOutButton, "Label", 61, "Sign in", {20, 0, 0}, 28, palette::kMuted,
               bw - 40, TextAlign::Left);
        b.Button(card, "LeaderboardButton", "ShowLeaderBoard", {0, 60, 0}, {bw, 96}, kSecondary, 63,
                 "Leaderboard", "icon_trophy");
        b.Button(card, "SaveButton", "GoogleSaveShow", {0, -52, 0}, {bw, 96}, kSecondary, 64, "Save to cloud",
                 "icon_cloud");
        b.Button(card, "LoadButton", "GoogleLoadShow", {0, -164, 0}, {bw, 96}, kSecondary, 65,
                 "Load from cloud", "icon_cloud");
    }
    auto confirm = [&](const char* name, Object** group, int textNumber, const char* text,
                       const char* okHandler, const char* cancelHandler) {
        const Vector2 size{std::min(b.W - 40, 560.0f), 500};
        Object* card = b.Dialog(root, name, size, 60, "Game service", group);
        b.Body(card, "Message", textNumber, text, {0, 70, 0}, size.x - 80, 150);
        const float bw = (size.x - 100) / 2;
        b.Button(card, "CancelButton", cancelHandler, {-bw / 2 - 10, -150, 0}, {bw, 96}, kSecondary, 71,
                 "Cancel");
        b.Button(card, "OkButton", okHandler, {bw / 2 + 10, -150, 0}, {bw, 96}, kPrimary, 70, "OK");
    };
    confirm("SaveGoogleData", &ui->m_SaveGoogleData, 66,
            "Save your progress to the cloud? The copy in the cloud will be replaced.", "GoogleSave",
            "GoogleSavehide");
    confirm("LoadGoogleData", &ui->m_LoadGoogleData, 67,
            "Load your progress from the cloud? The progress on this phone will be replaced.", "GoogleLoad",
            "GoogleLoadhide");
    {
        const Vector2 size{std::min(b.W - 40, 560.0f), 440};
        Object* card =
            b.Dialog(root, "GoogleSaveMessage", size, 64, "Save to cloud", &ui->m_GoogleSaveMessage);
        b.Body(card, "Message", 68, "Your progress is being saved to the cloud.", {0, 40, 0}, size.x - 80,
               110);
        b.Button(card, "OkButton", "GoogleSaveOK", {0, -120, 0}, {size.x - 80, 96}, kPrimary, 70, "OK");
    }
    {
        const Vector2 size{std::min(b.W - 40, 560.0f), 400};
        Object* card =
            b.Dialog(root, "GoogleLoadMessage", size, 65, "Load from cloud", &ui->m_GoogleLoadMessage);
        b.Body(card, "Message", 69, "Loading your progress from the cloud...", {0, 30, 0}, size.x - 80, 90);
        b.Sprite(card, "Spinner", "icon_spinner", {0, -100, 0}, {88, 88}, palette::kCyan)
            ->gameObject()
            ->AddComponent<UILodingEvent>();
    }
    {
        const Vector2 size{std::min(b.W - 24, 680.0f), 900};
        Object* card = b.Dialog(root, "Lumerfold", size, 18, "More games", &ui->m_Lumerfold);
        b.CloseButton(card, size, "CloseLumerfold");
        // The list of the maker's games goes under "Content".
        b.Group("Content", card, {0, -40, 0});
    }
    {
        const Vector2 size{std::min(b.W - 40, 560.0f), 480};
        Object* card = b.Dialog(root, "ReViewMessage", size, 15, "Rate the game", &ui->m_ReViewMessage);
        b.Body(card, "Message", 80, "Enjoying the game? Please take a moment to rate it.", {0, 60, 0},
               size.x - 80, 120);
        const float bw = (size.x - 100) / 2;
        b.Button(card, "NoButton", "ReviewMessageNo", {-bw / 2 - 10, -140, 0}, {bw, 96}, kSecondary, 82,
                 "Later");
        b.Button(card, "YesButton", "ReviewMessageYes", {bw / 2 + 10, -140, 0}, {bw, 96}, kPrimary, 81,
                 "Rate now");
    }
    {
        const Vector2 size{std::min(b.W - 40, 560.0f), 440};
        Object* card = b.Dialog(root, "NewVersion", size, 83, nullptr, &ui->m_NewVersion);
        b.Body(card, "Message", 83, "A new version is available. Update for the latest features.", {0, 50, 0},
               size.x - 80, 150);
        b.Button(card, "CloseButton", "CloseNewVersion", {0, -130, 0}, {size.x - 80, 96}, kPrimary, 70, "OK");
    }
}

void BuildGoldShop(ScreensBuilder& b, Object* root, UIManager* ui) {
    const Vector2 size{std::min(b.W - 40, 580.0f), 640};
    Object* card = b.Dialog(root, "GoldShop", size, 50, "Gold shop", &ui->m_GoldShop, palette::kGold);
    b.CloseButton(card, size, "CloseGoldShop");
    UISprite* glow =
        b.Sprite(card, "CoinGlow", "glow", {0, 120, 0}, {300, 300}, WithAlpha(palette::kGold, 0.4f));
    glow->gameObject()->AddComponent<UISfxVelk>()->m_ToColor = WithAlpha(palette::kGold, 0.55f);
    b.Sprite(card, "Coin", "coin", {0, 120, 0}, {140, 140});
    // The player's gold (the ball shop keeps it current).
    UILabel* gold = b.Label(card, "MyGoldShop", "0", {0, 10, 0}, 44, palette::kGold, size.x - 80);
    gold->text = "0";
    // The rewarded video: the ads controller shows the button or the countdown.
    Object* ads = b.Group("Ads", card, {0, -150, 0});
    b.Body(ads, "Offer", 51, "Watch a video to get 1,000 gold", {0, 56, 0}, size.x - 80, 80, 28,
           palette::kText);
    b.Button(ads, "PlayButton", "ShowADS", {0, -44, 0}, {size.x - 80, 104}, kGoldStyle, 52, "Watch",
             "icon_video");
    UILabel* wait = b.Text(ads, "Wait", 53, "Next video in", {0, -44, 0}, 28, palette::kMuted, size.x - 80);
    wait->gameObject()->SetActive(false);
}

void BuildLanguageChooser(ScreensBuilder& b, Object* root, UIManager* ui) {
    const Vector2 size{std::min(b.W - 40, 580.0f), 660};
    Object* card =
        b.Dialog(root, "GamePlayLanguageOption", size, 10, "Language", &ui->m_GamePlayLanguageOption);
    b.CloseButton(card, size, "GameLanguageOptionClose");
    struct Choice {
        const char* code;
        int language;
        LanguageHint font;
    };
    const Choice choices[] = {
        {"KR", eLanguageKor, LanguageHint::Korean},
        {"EN", eLanguageEng, LanguageHint::English},
        {"CN", eLanguageChinese, LanguageHint::ChineseTraditional},
        {"RU", eLanguageRussian, LanguageHint::Russian},
        {"TR", eLanguageTurkish, LanguageHint::Turkish},
        {"PT", eLanguagePortuguese, LanguageHint::Portuguese},
        {"VM", eLanguageVietnamese, LanguageHint::Vietnamese},
    };
    LanguageManager* lm = LanguageManager::Instance();
    const float bw = (size.x - 90) / 2;
    int i = 0;
    for (const Choice& c : choices) {
        float x = (i % 2 == 0) ? -bw / 2 - 10 : bw / 2 + 10;
        float y = 150 - float(i / 2) * 110;
        UISprite* bg = b.Sprite(card, std::string("Language") + c.code, "ui_btn", {x, y, 0}, {bw, 96},
                                palette::kSecondary, 32);
        // The string table's chooser takes these codes.
        auto* button = bg->gameObject()->AddComponent<UIButton>();
        button->handler = "ChnageLanguage";
        button->arg = c.code;
        if (lm) button->target = lm->gameObject()->ref();
        const std::string* name = LanguageManager::FindString(LanguageManager::kLanguageName, c.language);
        UILabel* l =
            b.Label(bg->gameObject(), "Label", name ? *name : c.code, {0, 2, 0}, 26, palette::kText, bw - 20);
        l->language = c.font;
        ++i;
    }
}

void BuildHelp(ScreensBuilder& b, Object* root, UIManager* ui) {
    Object* help = b.Group("HelpPage", root, {}, false);
    ui->m_HelpPage = help;
    b.Backdrop(help, {0.01f, 0.015f, 0.04f, 0.86f});
    const Vector2 size{std::min(b.W - 40, 600.0f), 900};
    UISprite* card = b.Sprite(help, "Card", "ui_panel", {}, size, {1, 1, 1, 1}, 40);
    card->raycastTarget = true;
    Object* c = card->gameObject();
    b.Text(c, "Title", 13, "How to play", {0, size.y / 2 - 66, 0}, 44, palette::kText, size.x - 60);
    struct Page {
        const char* art;
        int number;
        const char* text;
    };
    const Page pages[] = {
        {"help_aim", 90, "Drag on the screen to aim, then let go to fire all your balls."},
        {"help_blocks", 91,
         "Every hit lowers the number on a block.\nBreak the blocks before they reach the bottom line!"},
        {"help_colours", 92,
         "Each turn your balls pass through the blocks of one colour, shown dimmed. The colour changes every "
         "turn."},
        {"help_items", 93,
         "Pick up + for an extra ball. Line items strike every block in their row or column."},
    };
    const float artW = std::min(size.x - 60, 460.0f);
    const int count = int(std::size(pages));
    for (int i = 0; i < count; ++i) {
        Object* page = b.Group("Page" + std::to_string(i + 1), c, {}, i == 0);
        b.Sprite(page, "Art", pages[i].art, {0, 120, 0}, {artW, artW * 300 / 420});
        if (i == 1) {
            // The numbers on the pictured blocks.
            const float sx = artW / 420;
            const char* hp[5] = {"12", "7", "25", "3", "9"};
            for (int j = 0; j < 5; ++j) {
                float bx = (40 + j * 72 + 31 - 210) * sx, by = 120 + (150 - (60 + (j % 2) * 70 + 31)) * sx;
                b.Label(page, "Number" + std::to_string(j), hp[j], {bx, by + 2, 0}, int(28 * sx),
                        palette::kText, 60 * sx);
            }
        }
        b.Body(page, "Text", pages[i].number, pages[i].text, {0, -150, 0}, size.x - 80, 200, 30,
               palette::kText);
        for (int j = 0; j < count; ++j) {
            b.Sprite(page, "Dot" + std::to_string(j), "ui_dot", {(j - (count - 1) / 2.0f) * 30, -300, 0},
                     {14, 14}, j == i ? palette::kCyan : WithAlpha(palette::kMuted, 0.4f));
        }
        ui->m_HelpObject.push_back(page);
    }
    b.Button(c, "NextButton", "HelpNextPage", {0, -size.y / 2 + 80, 0}, {size.x - 80, 100}, kPrimary, 14,
             "Next", "icon_play");
}

void BuildCurtain(ScreensBuilder& b, Object* root, UIManager* ui) {
    Object* curtain = b.Group("GameDataLoadEvent", root);
    curtain->AddComponent<UIPanel>();
    curtain->AddComponent<UIGameDataLoadEvent>();
    ui->m_GameDataLoadEvent = curtain;
    UISprite* bg = b.Sprite(curtain, "Background", "bg_screen", {}, {b.W + 4, 1284});
    bg->gameObject()->AddComponent<UISpriteFullScreen>();
    bg->raycastTarget = true;
    float logoW = std::min(b.W - 100, 460.0f);
    if (const SpriteInfo* info = SpriteLibrary::Find("logo"); info && info->width > 0) {
        b.Sprite(curtain, "Logo", "logo", {0, 80, 0},
                 {logoW, logoW * float(info->height) / float(info->width)});
    }
    b.Sprite(curtain, "Spinner", "icon_spinner", {0, -120, 0}, {80, 80}, palette::kCyan)
        ->gameObject()
        ->AddComponent<UILodingEvent>();
    b.Text(curtain, "Loading", 94, "Loading...", {0, -200, 0}, 26, palette::kMuted);
}

}  // namespace

void BuildScreens(Scene& scene, App& app, SceneContext& ctx) {
    Object* managerObject = scene.CreateObject("UIManager", ctx.controllers);
    auto* ui = managerObject->AddComponent<UIManager>();
    ui->m_FernhopPackage = Settings::Get("siblings.fernhop");
    ui->m_DashmoorPackage = Settings::Get("siblings.dashmoor");

    ScreensBuilder b(scene, ui, app.device().PixelDensity());
    Object* root = ctx.uiRoot;

    // The play screen's world group: the play field lives under it and shows only with that screen.
    Object* gameEvent = scene.CreateObject("GameEventManager");
    gameEvent->SetLayer(kLayerDefault);
    gameEvent->SetActive(false);
    ui->m_GameEventManager = gameEvent;
    ctx.gameEvent = gameEvent;

    // Screens, then what stands over them, in drawing order.
    BuildLobby(b, root, ui);
    BuildBallShopScreen(b, root, ui);
    BuildGameScreen(b, root, ui, ctx);
    BuildResultScreen(b, root, ui);
    BuildPlayDialogs(b, root, ui);
    BuildLobbyDialogs(b, root, ui);
    BuildGoldShop(b, root, ui);
    BuildLanguageChooser(b, root, ui);
    BuildHelp(b, root, ui);
    BuildCurtain(b, root, ui);
}

}  // namespace velk
