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
#include "frontend/GameFeel.h"
#include "frontend/GamelistItem.h"
#include "frontend/LanguageManager.h"
#include "frontend/LumerfoldGames.h"
#include "frontend/SfxAddPointLabel.h"
#include "frontend/SfxDamageLabel.h"
#include "frontend/UIGameDataLoadEvent.h"
#include "frontend/UILodingEvent.h"
#include "frontend/UIManager.h"
#include "frontend/UISfxVelk.h"
#include "frontend/UISpriteFullScreen.h"
#include "frontend/UIText.h"
#include "frontend/UITextLabel.h"
#include "playfield/GameManager.h"
#include "platform/core/Layers.h"
#include "platform/core/Object.h"
#include "platform/core/Scene.h"
#include "platform/render/Camera.h"
#include "platform/render/RenderDevice.h"
#include "platform/render/Screen.h"
#include "platform/render/SpriteLibrary.h"
#include "platform/services/AppServices.h"
#include "platform/services/Resources.h"
#include "platform/services/Settings.h"
#include "platform/ui/UIBuilder.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/PanelTheme.h"
#include "platform/ui/UIPanel.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UISprite.h"
#include "platform/ui/UITextRow.h"
#include "gamecore/RemoveObjectTime.h"

namespace velk {

// The top banner's strip stays free of buttons: every screen's top bar sits just under it.
constexpr float kTopBarY = 640 - kBannerHeight - 50;

// ---------------------------------------------------------------------------------------------
// The scene.
namespace {

// The values ScreenKit::Button reads to draw a wide button. The constants below fill it by
// position, so a new field belongs at the end; one placed in the middle would shift every value
// after it. A list that stops early leaves primary false.
struct ButtonStyle {
    const char* sprite = "ui_btn";
    Color color = palette::kPrimary;
    Color textColor = palette::kText;
    int fontSize = 34;
    bool primary = false;  // the focus ring starts on it when its screen or dialog comes up
};
// Of the four shared styles only this one sets primary, so using it also decides where the focus
// starts. A screen that needs another font size copies a style and changes the copy.
const ButtonStyle kPrimary{"ui_btn", palette::kPrimary, palette::kText, 36, true};
const ButtonStyle kSecondary{"ui_btn", palette::kSecondary, palette::kText, 32};
const ButtonStyle kDanger{"ui_btn", palette::kDanger, palette::kText, 32};
const ButtonStyle kGoldStyle{"ui_btn", palette::kGold, {0.25f, 0.14f, 0.0f, 1}, 32};

// The screens' own widgets, made of the builder's: captions that follow the language, raised
// buttons, round icon buttons, dialogs, gold amounts. Screen buttons call the screen controller.
struct ScreenKit {
    // The width follows the screen's shape at a fixed height of 1280: a 1080 x 1920 screen gives
    // 1280 * 1080 / 1920 = 720 units. A height of zero counts as 1, which avoids dividing by zero.
    // The value is taken once, so a layout built from it fits another screen shape only after the
    // scene is built again.
    ScreenKit(Scene& scene, UIManager* manager, float density)
        : ui(scene),
          controller(manager->gameObject()->ref()),
          W(1280.0f * float(Screen::width()) / float(std::max(1, Screen::height()))),
          k(ArtScale(density)) {}

    const UIBuilder ui;
    // The receiver passed with the handler names of the kit's buttons. It is taken from the
    // manager's object, so the UIManager component has to exist before the kit is made.
    const ObjectRef controller;
    const float W;  // the screen's width in UI units (its height is 1280)
    const float k;  // texture pixels per UI unit of the art: nine-slice borders are given in units

    float Left() const { return -W / 2; }
    float Right() const { return W / 2; }
    // The width content may use: the screen less margins, at most a phone's.
    float ContentWidth() const { return std::min(W, 720.0f) - 48; }
    // A one-line label's box; width 0 takes the content width.
    Vector2 Line(int fontSize, float width = 0) const {
        // The height is one and a half times the font size, so a 34-unit label gets a box 51 high.
        // A width of zero or less means the content width, which is 672 on a 720-unit screen.
        return {width > 0 ? width : ContentWidth(), float(fontSize) * 1.5f};
    }

    // A label that shows string `number` and follows the language.
    UILabel* Text(const std::string& name, Object* parent, Vector3 pos, int number, const char* english,
                  int fontSize, Color color = palette::kText, float width = 0,
                  TextAlign align = TextAlign::Center) const {
        // The text is set here so the label reads correctly from the start, and the same number
        // and English text go to the UITextLabel below. The two must agree, or the label would
        // change its wording when that component writes it.
        UILabel* l = ui.Label(name, parent, pos, UIText(number, english), fontSize, Line(fontSize, width),
                              {.color = color, .alignment = align, .shrinkToFit = true});
        auto* t = l->gameObject()->AddComponent<UITextLabel>();
        t->m_Number = number;
        t->m_English = english;
        return l;
    }

    // Wrapped body text in a box `width` x `height`.
    UILabel* Body(const std::string& name, Object* parent, Vector3 pos, int number, const char* english,
                  float width, float height, int fontSize = 28, Color color = palette::kMuted) const {
        // Built as a one-line label first, then given its real height and allowed to wrap. It
        // keeps shrinkToFit from Text, so a long translation still has a way to fit the box.
        UILabel* l = Text(name, parent, pos, number, english, fontSize, color, width);
        l->size.y = height;
        l->wrap = true;
        return l;
    }

    // A wide button: raised body, optional icon at its left, a caption.
    Object* Button(const std::string& name, Object* parent, Vector3 pos, const char* handler, Vector2 size,
                   const ButtonStyle& style, int number, const char* english, const char* icon = nullptr,
                   const std::string& arg = {}) const {
        // The handler is a name in a string, so a misspelt one still compiles and nothing here
        // would report it. Spellings such as GoRoby or InviteSocre must be changed at both ends or
        // not at all. The argument travels with the press and is empty for most buttons.
        UIButton* button = ui.Button(name, parent, pos, style.sprite, size,
                                     {.color = style.color, .sliceBorder = 32 * k}, handler, arg, controller);
        button->primary = style.primary;
        Object* o = button->gameObject();
        float textX = 0;
        // Without an icon the caption is centred and leaves 20 units free at each side. Both
        // values are replaced below when there is an icon.
        float textW = size.x - 40;
        if (icon) {
            // The icon takes the smallest of three limits, so it suits low buttons and small
            // captions alike. For a 440 x 100 button with 32-unit text these are 56, 52 and 48, so
            // it is 48 wide and starts at -198. The caption then runs from -142 to 206: centre 32,
            // width 348.
            float is = std::min({size.y * 0.56f, 52.0f, float(style.fontSize) * 1.5f});
            float left = -size.x / 2 + 22;
            ui.Sprite("Icon", o, {left + is / 2, 2, 0}, icon, {is, is}, {.color = style.textColor});
            // The caption takes the room right of the icon, centred there.
            textX = (left + is + 8 + size.x / 2 - 14) / 2;
            textW = size.x / 2 - 14 - (left + is + 8);
        }
        // A null text makes a button without a caption, for callers that lay out their own, as the
        // stage-start offer does. The child has to be named "Label", because OneTextSize finds
        // captions by that name.
        if (english) {
            UILabel* l =
                Text("Label", o, {textX, 2, 0}, number, english, style.fontSize, style.textColor, textW);
            // The caption may use nearly the whole height of the button, so a long translation can
            // break into lines. The box from Text is only one line high, so wrapping needs the new
            // height as well.
            l->wrap = true;
            l->size.y = size.y - 8;
        }
        return o;
    }

    // A round icon button, at least 88 units to touch.
    Object* IconButton(const std::string& name, Object* parent, Vector3 pos, const char* handler,
                       float diameter, const char* icon, Color color, Color iconColor = palette::kText,
                       const std::string& arg = {}) const {
        UIButton* b = ui.Button(name, parent, pos, "ui_round", {diameter, diameter}, {.color = color},
                                handler, arg, controller);
        // Only the touch area grows, not the picture. The 72-unit close button, for example, looks
        // small but answers within an 88-unit square; larger buttons keep the area the builder
        // gave them.
        if (diameter < 88) b->hitSize = {88, 88};
        Object* o = b->gameObject();
        ui.Sprite("Icon", o, {0, 2, 0}, icon, {diameter * 0.58f, diameter * 0.58f}, {.color = iconColor});
        return o;
    }

    // A press-taking dim layer over the whole screen.
    void Backdrop(Object* parent, Color color = palette::kBackdrop) const {
        // It reaches 4 units past each edge of the screen, so no bright line shows at the border.
        // It takes presses as well as dimming, which keeps them from the screen underneath while a
        // dialog is up.
        ui.Sprite("Backdrop", parent, {}, "white", {W + 8, 1288}, {.color = color, .raycastTarget = true});
    }

    // A dialog: a hidden group with a backdrop and a card; returns the card.
    Object* Dialog(const std::string& name, Object* parent, Vector2 size, int titleNumber, const char* title,
                   Object** group, Color titleColor = palette::kText, Color backdrop = palette::kBackdrop) const {
        // The group is handed back through the pointer, usually straight into a UIManager field,
        // and showing the dialog means activating that group. The card is returned separately
        // because the contents are placed relative to its centre. The backdrop is made before the
        // card so that it lies behind it.
        Object* g = ui.Group(name, parent, {}, false);
        Backdrop(g, backdrop);
        Object* card =
            ui.Sprite("Card", g, {}, "ui_panel", size, {.sliceBorder = 40 * k, .raycastTarget = true})
                ->gameObject();
        if (title)
            Text("Title", card, {0, size.y / 2 - 66, 0}, titleNumber, title, 44, titleColor, size.x - 140);
        *group = g;
        return card;
    }

    // The round close button in a card's top-right corner; the title keeps clear of it.
    void CloseButton(Object* card, Vector2 cardSize, const char* handler) const {
        // Call this after the title has been made, since the title is found by name and narrowed
        // here; a card without one just gets the button. The title is centred, so the room is kept
        // on both sides: the button's inset of 56, half its 88-unit touch area and a gap of 6. On
        // a 560-unit card that leaves 348 instead of 420.
        if (Object* title = card->Find("Title")) {
            if (auto* l = title->GetComponent<UILabel>())
                l->size.x = std::min(l->size.x, cardSize.x - 2 * (56 + 44 + 6));
        }
        IconButton("Close", card, {cardSize.x / 2 - 56, cardSize.y / 2 - 60, 0}, handler, 72, "icon_close",
                   palette::kSecondary);
    }

    // Buttons side by side whose captions ("Label") share one size; the row lives on their parent.
    void OneTextSize(Object* parent, std::initializer_list<Object*> buttons) const {
        // Each call adds a separate row to the parent, so buttons that should match must be passed
        // together in one call. Null entries and buttons without a "Label" child, such as the
        // round ones, are passed over.
        auto* row = parent->AddComponent<UITextRow>();
        for (Object* b : buttons) {
            if (Object* label = b ? b->Find("Label") : nullptr) row->labels.push_back(label->GetComponent<UILabel>());
        }
    }

    // Coin and amount side by side.
    UILabel* GoldAmount(const std::string& name, Object* parent, Vector3 pos, int fontSize, float width,
                        TextAlign align = TextAlign::Left) const {
        // The width covers the coin and the number together, centred on pos. With font 30 and
        // width 190 the coin is 34.5 wide and starts at -95, and the number runs from -48.5 to 95,
        // which leaves 12 units between them.
        float coin = float(fontSize) * 1.15f;
        ui.Sprite(name + "Coin", parent, {pos.x - width / 2 + coin / 2, pos.y, 0}, "coin", {coin, coin});
        // A plain label, because a number needs no translation. It starts at "0" and is returned
        // so that the caller can keep it or replace its text and colour, as the price tags do.
        return ui.Label(name, parent, {pos.x + coin / 2 + 6, pos.y, 0}, "0", fontSize,
                        Line(fontSize, width - coin - 12),
                        {.color = palette::kGold, .alignment = align, .shrinkToFit = true});
    }
};

// --- Screens ---

void BuildLobby(const ScreenKit& b, Object* root, UIManager* ui) {
    // This group is built active, while the other screens start hidden, so the lobby is what
    // stands behind the loading curtain at first. The pointers stored in the UIManager along the
    // way are how the controller reaches these widgets later.
    Object* lobby = b.ui.Group("LobyScene", root);
    ui->m_LobyScene = lobby;
    UISprite* bg = b.ui.Sprite("Background", lobby, {}, "bg_screen", {b.W + 4, 1284});
    bg->gameObject()->AddComponent<UISpriteFullScreen>();
    bg->raycastTarget = true;

    // Block silhouettes in the open spaces only: beside the best score, and in the side gutters by the
    // buttons where the screen is wide enough for them to stand clear; never half behind a button.
    const Color deco[4] = {palette::kCyan, palette::kPink, palette::kYellow, palette::kGreen};
    // These two flank the best score on every screen. The others are added below only when the
    // gutters have room.
    std::vector<Vector3> decoAt{{-200, 165, 0}, {205, 118, 0}};
    constexpr float kContentHalf = 240, kDecoSize = 62;
    const float gutter = b.W / 2 - kContentHalf;
    // A 62-unit block needs a gutter of at least 99.2, which means a screen of about 678 units or
    // more. At 720 the gutter is 120 and the blocks stand at 300 from the centre, reaching from
    // 269 to 331, clear of both the buttons and the edge.
    if (gutter >= kDecoSize * 1.6f) {
        const float x = kContentHalf + gutter / 2;
        for (float y : {-20.0f, -310.0f}) {
            decoAt.push_back({-x, y, 0});
            // The right-hand block sits 40 lower than its partner, so the pairs do not look like a
            // mirrored grid.
            decoAt.push_back({x, y - 40, 0});
        }
    }
    for (size_t i = 0; i < decoAt.size(); ++i) {
        UISprite* d = b.ui.Sprite("Deco" + std::to_string(i), lobby, decoAt[i], "deco_block",
                                  {kDecoSize, kDecoSize}, {.color = WithAlpha(deco[i % 4], 0.3f)});
        // The index is turned into an int before the subtraction. As an unsigned value, 0 * 17 -
        // 40 would wrap to a huge number instead of giving -40. The angles run -40, -23, -6, 11
        // and so on, so each block leans differently.
        d->gameObject()->SetLocalEulerAngles({0, 0, float(int(i) * 17 - 40)});
    }

    // Top bar: the gold (opens the gold shop) and the menu.
    const float top = kTopBarY;
    // Placed by its centre: a margin of 24 plus half the width of 220 puts it at -226 on a
    // 720-unit screen. The touch area set below is taller than the drawn pill.
    UIButton* goldButton = b.ui.Button("Gold", lobby, {b.Left() + 24 + 110, top, 0}, "ui_pill", {220, 72},
                                       {.sliceBorder = 31 * b.k}, "ShowGoldShop", {}, b.controller);
    goldButton->hitSize = {220, 92};
    Object* gold = goldButton->gameObject();
    ui->m_LobuMyGoldLabel = b.GoldAmount("MyGold", gold, {0, 0, 0}, 30, 190);
    b.IconButton("MenuButton", lobby, {b.Right() - 24 - 46, top, 0}, "LobyMenuShow", 92, "icon_menu",
                 palette::kSecondary);

    // Title.
    UISprite* glow = b.ui.Sprite("TitleGlow", lobby, {0, 322, 0}, "glow", {720, 360},
                                 {.color = WithAlpha(palette::kCyan, 0.35f)});
    auto* pulse = glow->gameObject()->AddComponent<UISfxVelk>();
    pulse->m_Speed = 0.5f;
    pulse->m_ToColor = WithAlpha(palette::kViolet, 0.45f);
    float logoW = std::min(b.W - 60, 560.0f);
    // The logo is drawn only when the library knows it and its width is above zero, since the
    // height comes from dividing by that width. Otherwise the lobby is built without it. The
    // height follows the picture's own proportions, so the art can change shape without a change
    // here.
    if (const SpriteInfo* info = SpriteLibrary::Find("logo"); info && info->width > 0) {
        b.ui.Sprite("Logo", lobby, {0, 325, 0}, "logo",
                    {logoW, logoW * float(info->height) / float(info->width)});
    }

    // Best score.
    b.Text("BestCaption", lobby, {0, 178, 0}, 2, "BEST", 26, palette::kMuted);
    ui->m_LobyBestPoint = b.ui.Label("BestPoint", lobby, {0, 132, 0}, "0", 50, b.Line(50),
                                     {.color = palette::kText, .shrinkToFit = true});

    // Play, and the ball shop with its stage-start offer.
    Object* play =
        b.Button("PlayButton", lobby, {0, -10, 0}, "GameStartFirst", {440, 132}, kPrimary, 0, "PLAY");
    // Enlarged after the button is made, so the shared kPrimary style stays as it is for the other
    // buttons. Button has already given the caption a box 124 units high, so the larger text needs
    // no new box.
    play->GetComponentInChildren<UILabel>()->fontSize = 48;
    auto* playPulse = play->AddComponent<UISfxVelk>();
    playPulse->m_Speed = 0.8f;
    playPulse->m_ToColor = palette::kPrimary;
    b.Button("BallShopButton", lobby, {0, -170, 0}, "MoveBallListShopScene", {440, 100}, kSecondary, 40,
             "Ball shop", "icon_ball");

    // A row of round buttons.
    const float rowY = -310, pitch = std::min(124.0f, (b.W - 48) / 4);
    // The four centres lie at half and one and a half pitches either side of the middle: -186,
    // -62, 62 and 186 at the full pitch of 124. On narrower screens the pitch shrinks so the row
    // stays inside the margins; a 500-unit screen gives 113.
    b.IconButton("HelpButton", lobby, {-1.5f * pitch, rowY, 0}, "ShowHelpPage", 96, "icon_help",
                 palette::kSecondary);
    b.IconButton("LanguageButton", lobby, {-0.5f * pitch, rowY, 0}, "GameLanguageOption", 96, "icon_globe",
                 palette::kSecondary);
    b.IconButton("MoreGamesButton", lobby, {0.5f * pitch, rowY, 0}, "ShowLumerfold", 96, "icon_games",
                 palette::kSecondary);
    b.IconButton("InviteButton", lobby, {1.5f * pitch, rowY, 0}, "Invite", 96, "icon_share",
                 palette::kSecondary);
    // The social panel of friends' scores: nothing fills it on this platform; the play screen hides it.
    ui->m_FBFrind = b.ui.Group("FBFrind", lobby, {}, false);

    // Promotional panels: one at a time, drawn again at every visit.
    const float cardW = std::min(b.W - 48, 560.0f);
    // One promotional card. A null title marks the game's own ball shop, whose name comes from the
    // string table; a given title is a game's name and is shown untranslated.
    struct Promo {
        const char* name;
        const char* icon;
        const char* title;
        const char* handler;
        Color accent;
    };
    const Promo promos[] = {
        {"PromoFernhop", "icon_fernhop", "Fernhop", "GoStoreFernhop", palette::kGreen},
        {"PromoDashmoor", "icon_dashmoor", "Dashmoor", "GoStoreDashmoor", palette::kViolet},
        {"PromoBallShop", "promo_balls", nullptr, "MoveBallListShopScene", palette::kCyan},
    };
    // All the cards are built at the same place and left active, so they overlap until the
    // controller picks one from m_MainGameList. A new entry in the table joins that choice without
    // further work here.
    for (const Promo& p : promos) {
        UISprite* card =
            b.ui.Sprite(p.name, lobby, {0, -500, 0}, "ui_card", {cardW, 150}, {.sliceBorder = 26 * b.k});
        Object* c = card->gameObject();
        b.ui.Sprite("Icon", c, {-cardW / 2 + 20 + 55, 0, 0}, p.icon, {110, 110});
        // The text sits between the picture and the round button. On a 560-unit card it runs from
        // -130 to 150, and the button begins at 164.
        float textX = -cardW / 2 + 150;
        float textW = cardW - 150 - 130;
        // A game shows its name over a translated line; the ball shop has a single line, so that
        // one is centred on the card.
        if (p.title) {
            b.ui.Label("Name", c, {textX + textW / 2, 22, 0}, p.title, 34, b.Line(34, textW),
                       {.color = palette::kText, .alignment = TextAlign::Left, .shrinkToFit = true});
            b.Text("Caption", c, {textX + textW / 2, -24, 0}, 18, "More games", 24, p.accent, textW,
                   TextAlign::Left);
        } else {
            b.Text("Name", c, {textX + textW / 2, 0, 0}, 40, "Ball shop", 34, palette::kText, textW,
                   TextAlign::Left);
        }
        b.IconButton("Go", c, {cardW / 2 - 20 - 48, 0, 0}, p.handler, 96, "icon_play", p.accent,
                     palette::kInk);
        ui->m_MainGameList.push_back(c);
    }
}

// Builds only the frame of the shop: background, top bar, title, an empty "Content" group and the
// stage-start offer. BuildBallShop adds the rest, so it depends on this having run and on the
// names used here.
void BuildBallShopScreen(const ScreenKit& b, Object* root, UIManager* ui) {
    Object* shop = b.ui.Group("BallListShopScene", root, {}, false);
    ui->m_BallListShopScene = shop;
    UISprite* bg = b.ui.Sprite("Background", shop, {}, "bg_screen", {b.W + 4, 1284});
    bg->gameObject()->AddComponent<UISpriteFullScreen>();
    bg->raycastTarget = true;
    const float top = kTopBarY;
    b.IconButton("BackButton", shop, {b.Left() + 24 + 46, top, 0}, "GoRoby", 92, "icon_back",
                 palette::kSecondary);
    // The title has a row of its own under the back button and the gold, whatever its length.
    UILabel* title = b.Text("Title", shop, {0, top - 88, 0}, 40, "Ball shop", 44, palette::kText, b.W - 48);
    title->shrinkToFit = true;
    // The shop's own content (balls, prices, buy and play) goes under "Content".
    b.ui.Group("Content", shop);

    // The stage-start offer, shown when the best stage allows one.
    Object* offer = b.Button("StageStartButton", shop, {0, -560, 0}, "GameStartUserStage",
                             {std::min(b.W - 48, 560.0f), 100}, kGoldStyle, 1, nullptr, "icon_star");
    // Button was given no caption, so the offer draws two rows of its own, the stage above and the
    // price below. The stage text has a {0} to be filled in, and carries no UITextLabel, which
    // knows only a number and a fixed English text.
    ui->m_StageStartButton = offer;
    float w = std::min(b.W - 48, 560.0f);
    ui->m_StageStartLabel =
        b.ui.Label("Label", offer, {10, 14, 0}, UIText(1, "Start at stage {0}"), 30, b.Line(30, w - 150),
                   {.color = kGoldStyle.textColor, .shrinkToFit = true});
    // GoldAmount writes in gold, which would be lost on a gold button, so the number takes the
    // button's dark text colour instead. The text set here is what the label shows until something
    // else writes it.
    UILabel* price = b.GoldAmount("Price", offer, {10, -22, 0}, 24, 110);
    price->text = "500";
    price->color = kGoldStyle.textColor;
    offer->SetActive(false);
}

// Where the board stands in UI units once the play field has fitted its camera to the screen's
// width (GameManager::FitCamera): the HUD hugs it instead of the screen's edges.
struct BoardBand {
    // Heights are measured from the middle of the screen, upwards positive. bottom is where the
    // world's height 0 appears, and halfWidth is the distance from the centre to a side wall.
    float top, bottom, halfWidth;
};
// Predicts the fitted view, because the HUD is laid out before the play field adjusts its camera.
// It repeats that calculation and the ceiling height, so a change to the fit or to the board must
// be made here too. Without a camera it uses a half height of 26.75 and a centre at height 15.
BoardBand BoardOnScreen(const Camera* camera, float fit) {
    constexpr float kCeiling = 33.0f;  // the ceiling's face, as the play field authors it
    float half = camera ? camera->orthographicSize : 26.75f;
    const float camY = camera ? camera->gameObject()->position().y : 15.0f;
    const float wall = GameManager::RIGHT_WALL_POSX;
    // At the camera's present size, 640 UI units cover half of the view's height. Dividing by fit
    // turns the board's width into the units of the scaled view node, where 720 spans the room it
    // may use.
    const float measured = 2 * wall * 640 / half / fit;  // the fit's measure, in its 720-unit space
    // A board that is too wide makes the view grow in proportion, so everything looks smaller. Its
    // half width then comes out as exactly 360 * fit: 360 on a normal phone, 300 on a 600-unit
    // screen. A board that already fits leaves the camera's size alone.
    if (measured > 720.0f) half = half * measured / 720.0f;
    // UI units for one world unit. With a half height of 26.75 it is about 23.9, so a ceiling 18
    // above the camera's centre appears about 431 units above the middle of the screen.
    const float s = 640 / half;
    return {(kCeiling - camY) * s, -camY * s, wall * s};
}

// Needs ctx.mainCamera for the board's place, and fills ctx.gameViewCheck and ctx.uiGameRoot for
// the play field. It therefore has to run after the cameras are made and before anything that
// reads those two.
void BuildGameScreen(const ScreenKit& b, Object* root, UIManager* ui, SceneContext& ctx) {
    Object* game = b.ui.Group("GameScene", root, {}, false);
    ui->m_GameScene = game;

    // The play field's measure: a node whose parent's units fit the board across narrow screens.
    const float fit = std::min(1.0f, b.W / 720.0f);
    // fit is 1 from a width of 720 upwards and falls below it on narrower screens: 600 units give
    // 0.83. The board's place depends on it, so both must come from the same width.
    const BoardBand board = BoardOnScreen(ctx.mainCamera, fit);
    // On a tablet the HUD spans the board, not the screen.
    const float hudHalf = std::min(b.W / 2, board.halfWidth);
    // The scale makes 720 of this node's units span a narrow screen exactly. The child below has
    // no picture; it exists so that its parent's space can be measured, so the scale must stay on
    // the parent.
    Object* view = b.ui.Group("GameView", game);
    view->SetLocalScale({fit, fit, 1});
    ctx.gameViewCheck = b.ui.Group("GameViewCheck", view);

    // Floating labels live in a space 1280 units up the screen from its bottom-left corner.
    Object* labels = b.ui.Group("uiGameRoot", game, {b.Left(), -640, 0});
    // The group is shifted to the corner, so a label at (W / 2, 640) in its space stands in the
    // middle of the screen. Positions converted from the world must be counted from that corner,
    // not from the centre as for other widgets.
    ui->m_uiGameRoot = labels;
    ctx.uiGameRoot = labels;

    // Under the banner strip, or just over the board on tall screens: pause, the score, gold; the
    // best score under the score.
    const float top = std::min(kTopBarY, board.top + 74);
    // The buttons are placed from the edges of the HUD rather than of the screen, so on a wide
    // tablet they stay beside the board. On tall screens the row comes down to 74 above the
    // ceiling: with the ceiling at 431, it would be at about 505 if the banner allows.
    b.IconButton("PauseButton", game, {-hudHalf + 24 + 44, top, 0}, "GamePlayExitCheck", 88, "icon_pause",
                 palette::kSecondary);
    UIButton* goldButton = b.ui.Button("Gold", game, {hudHalf - 24 - 100, top, 0}, "ui_pill", {200, 68},
                                       {.sliceBorder = 31 * b.k}, "ShowGoldShop", {}, b.controller);
    goldButton->hitSize = {200, 92};
    Object* gold = goldButton->gameObject();
    ui->m_MyGoldLabel = b.GoldAmount("MyGold", gold, {0, 0, 0}, 28, 172);
    // The width leaves 220 units at each side for the buttons: 280 units of score on a 720-unit
    // screen. The label is stored before GameFeel is added below, because GameFeel is handed this
    // same pointer.
    ui->m_GamePlayPoint = b.ui.Label("Score", game, {0, top + 4, 0}, "0", 56, b.Line(56, b.W - 440),
                                     {.color = palette::kText, .shrinkToFit = true});
    // The game's feel over the play screen: the score's pop and the game-over moment.
    game->AddComponent<GameFeel>()->m_Score = ui->m_GamePlayPoint;
    // The best score's value starts right of the centre, up to the gold; on a narrow HUD the row moves
    // left so that a long best keeps room beside the gold.
    const float goldLeft = hudHalf - 24 - 200;
    // The value should have at least 120 units before the gold. With a half width of 360 the gold
    // starts at 136, there are 122 units free, and nothing moves. With 300 it starts at 76, only
    // 62 are free, so the row moves 58 to the left and the value again gets 120.
    const float bestShift = std::max(0.0f, 120.0f - (goldLeft - 8 - 6));
    const float valueLeft = 6 - bestShift;
    const float valueWidth = std::min(160.0f, goldLeft - 8 - valueLeft);
    // Right-aligned in a 120-unit box that ends at -6, while the value begins at 6. Both move by
    // the same shift, so the gap of 12 between them stays.
    b.Text("BestCaption", game, {-66 - bestShift, top - 44, 0}, 2, "BEST", 20, palette::kMuted, 120,
           TextAlign::Right);
    ui->m_GameBestPoint =
        b.ui.Label("BestPoint", game, {valueLeft + valueWidth / 2, top - 44, 0}, "0", 22, b.Line(22, valueWidth),
                   {.color = palette::kYellow, .alignment = TextAlign::Left, .shrinkToFit = true});

    // Bottom: the ball count under the launch point (the play field makes it follow the launcher),
    // the play items and the speed switch, close under the board on tall screens.
    ui->m_BallCountLabel = b.ui.Label("BallCount", game, {0, board.bottom - 40, 0}, "0", 30, b.Line(30, 160),
                                      {.color = palette::kText, .shrinkToFit = true});
    ui->m_BallCountLabel->bold = true;
    // Hidden from the start, so the opening "0" is not seen; it has to be activated before the
    // count can show.
    ui->m_BallCountLabel->gameObject()->SetActive(false);

    // The row lies 150 below the board, but never lower than -536. The item buttons are 128 high,
    // so at that limit their lower edge is at -600, 40 units above the end of the screen.
    const float bottom = std::max(-640.0f + 104, board.bottom - 150);
    const float itemW = 196, gap = 14, speedD = 104;
    const float total = itemW * 2 + gap * 2 + speedD;
    // The row is centred as a whole: two items of 196, two gaps of 14 and the speed button of 104
    // make 524, so it starts at -262. x then marks the left edge of the next free place.
    float x = -total / 2;
    // Each call places one item and moves x on, so the order of the calls is the order on the
    // screen. The items come out centred at -164 and 46, and x ends at 158, where the speed button
    // begins. A third item would also have to be counted in total.
    auto item = [&](const char* name, const char* handler, const char* icon, Color iconColor, int number,
                    const char* english, Color accent, Color ink) {
        Object* o = b.ui.Button(name, game, {x + itemW / 2, bottom, 0}, "ui_btn", {itemW, 128},
                                {.color = accent, .sliceBorder = 32 * b.k}, handler, {}, b.controller)
                        ->gameObject();
        b.ui.Sprite("Icon", o, {-itemW / 2 + 42, 18, 0}, icon, {56, 56}, {.color = iconColor});
        UILabel* price = b.GoldAmount("Price", o, {24, 18, 0}, 28, 110);
        price->text = "100";
        price->color = ink;
        b.Text("Label", o, {0, -32, 0}, number, english, 20, ink, itemW - 20);
        x += itemW + gap;
        return o;
    };
    // A used item's place shows its boost at work until the turn ends.
    auto active = [&](const char* name, Object* button, const char* icon, Color iconColor, Color accent) {
        // It copies the button's position instead of using x, so it covers the same place and does
        // not disturb the row. It is a sprite rather than a button, so a boost already at work
        // offers nothing to press there.
        Object* o = b.ui.Sprite(name, game, button->localPosition(), "ui_pill", {itemW, 128},
                                {.color = WithAlpha(accent, 0.9f), .sliceBorder = 31 * b.k})
                        ->gameObject();
        b.ui.Sprite("Icon", o, {-itemW / 2 + 42, 18, 0}, icon, {56, 56}, {.color = iconColor});
        b.ui.Sprite("Check", o, {itemW / 2 - 44, 18, 0}, "icon_check", {44, 44}, {.color = palette::kGreen});
        b.Text("Label", o, {0, -32, 0}, 27, "Active", 22, palette::kGreen, itemW - 20);
        // The boosts start unused, so only the buttons show at first. Button and active mark share
        // one place and are meant to be shown in turn.
        o->SetActive(false);
        return o;
    };
    ui->m_BallDamageUp = item("BallDamageUp", "BallDamageUP", "icon_damage", palette::kInk, 24,
                              "Double damage", palette::kYellow, palette::kInk);
    ui->m_BallDamageUpActive =
        active("BallDamageUpActive", ui->m_BallDamageUp, "icon_damage", palette::kYellow, palette::kYellow);
    ui->m_NextBlockChange = item("NextBlockChange", "GameBlockChage", "icon_colour", {1, 1, 1, 1}, 25,
                                 "Change colour", palette::kViolet, palette::kText);
    ui->m_NextBlockChangeActive =
        active("NextBlockChangeActive", ui->m_NextBlockChange, "icon_colour", {1, 1, 1, 1}, palette::kViolet);
    // The row component sits on the whole game screen, because the two buttons have no closer
    // parent in common. The active marks keep their own text size.
    b.OneTextSize(game, {ui->m_BallDamageUp, ui->m_NextBlockChange});
    Object* speed = b.IconButton("SpeedUpButton", game, {x + speedD / 2, bottom + 8, 0}, "GamePlaySpeedUp",
                                 speedD, "icon_speed", palette::kSecondary);
    // Lit while speed-up is on.
    UISprite* on =
        b.ui.Sprite("SpeedUpOn", speed, {}, "ui_round", {speedD, speedD}, {.color = palette::kGreen});
    // A second icon in dark ink at the same 0.58 of the diameter as in IconButton, so it lands
    // exactly on the light one. The lit disc covers the ordinary one, and switching the state only
    // takes showing or hiding this one child.
    b.ui.Sprite("Icon", on->gameObject(), {0, 2, 0}, "icon_speed", {speedD * 0.58f, speedD * 0.58f},
                {.color = palette::kInk});
    ui->m_GameSpeedUpOn = on->gameObject();
    // Belongs to the button itself, not to the lit disc, so the caption stays visible in both
    // states. It hangs 18 units below the edge of the disc.
    b.Text("Caption", speed, {0, -speedD / 2 - 18, 0}, 23, "Speed up", 18, palette::kMuted, 180);

    // Templates of the floating labels (pooled, released by their timed remover).
    auto labelTemplate = [&](const char* name, int fontSize, Color color) {
        Object* t = b.ui.Template(name);
        // The label is added to the template object itself rather than to a child, so GetComponent
        // on the template, or on a copy of it, finds the label directly. The lines below rely on
        // this.
        UIBuilder::AddLabel(t, "", fontSize, {160, float(fontSize) * 1.4f}, {.color = color});
        return t;
    };
    ui->m_PointLabelObject = labelTemplate("PointLabel", 30, palette::kText);
    {
        // The blocks' hit points: bold digits that fill the block, ringed in the ink so a number in
        // full tier colour reads on its own glow; long numbers shrink to the block's width.
        auto* digits = ui->m_PointLabelObject->GetComponent<UILabel>();
        digits->bold = true;
        digits->textScale = 1.45f;
        digits->outline = 0.09f;
        digits->outlineColor = WithAlpha(palette::kInk, 0.9f);
        digits->shrinkToFit = true;
        // Replaces the box of 160 x 42 that labelTemplate gave it. With shrinkToFit on, this width
        // decides when a long number starts to get smaller.
        digits->size = {100, 64};
    }
    // A pickup's "+1" in the HUD's type: the ball count's bold white at the size of the HUD's numbers,
    // touched with the ball item's green and ringed like the blocks' numbers.
    Object* add = labelTemplate("AddPointLabel", 44, Lerp(palette::kGreen, palette::kText, 0.7f));
    {
        auto* plus = add->GetComponent<UILabel>();
        plus->bold = true;
        plus->outline = 0.09f;
        plus->outlineColor = WithAlpha(palette::kInk, 0.9f);
    }
    // This template and the damage label carry a remover; the hit-point label does not, since it
    // has to stay as long as its block. Whoever takes a hit-point label must also give it back.
    add->AddComponent<RemoveObjectTime>();
    add->AddComponent<SfxAddPointLabel>();
    ui->m_AddPointLabelObject = add;
    Object* dmg = labelTemplate("AddDamageLabel", 26, palette::kPink);
    dmg->AddComponent<RemoveObjectTime>();
    dmg->AddComponent<SfxDamageLabel>();
    ui->m_AddDamageLabelObject = dmg;
}

// Laid out by hand rather than through Dialog, because the card sits 40 above the centre and the
// title has a glow of its own behind it. The screen covers the finished game with its own darker
// backdrop and starts hidden.
void BuildResultScreen(const ScreenKit& b, Object* root, UIManager* ui) {
    Object* result = b.ui.Group("GameResultScene", root, {}, false);
    ui->m_GameResultScene = result;
    b.Backdrop(result, {0.01f, 0.015f, 0.04f, 0.8f});
    const Vector2 size{std::min(b.W - 40, 600.0f), 760};
    UISprite* card = b.ui.Sprite("Card", result, {0, 40, 0}, "ui_panel", size, {.sliceBorder = 40 * b.k});
    Object* c = card->gameObject();
    UISprite* glow = b.ui.Sprite("TitleGlow", c, {0, size.y / 2 - 70, 0}, "glow", {460, 160},
                                 {.color = WithAlpha(palette::kPink, 0.35f)});
    glow->gameObject()->AddComponent<UISfxVelk>()->m_ToColor = WithAlpha(palette::kPink, 0.5f);
    b.Text("Title", c, {0, size.y / 2 - 70, 0}, 30, "GAME OVER", 56, palette::kPink, size.x - 60);
    b.Text("ScoreCaption", c, {0, 190, 0}, 3, "SCORE", 28, palette::kMuted, size.x - 60);
    ui->m_GameResultPoint = b.ui.Label("Score", c, {0, 120, 0}, "0", 84, b.Line(84, size.x - 40),
                                       {.color = palette::kText, .shrinkToFit = true});
    // The best score under the score, and a mark over its corner when this game set it.
    Object* best = b.ui.Group("Best", c, {0, 50, 0});
    // The caption ends at -5 and the value starts at 0 in the group's space, so the pair reads as
    // one line whatever the length of the translated word.
    b.Text("Caption", best, {-70, 0, 0}, 2, "BEST", 24, palette::kMuted, 130, TextAlign::Right);
    ui->m_GameResultBestPoint = b.ui.Label("BestPoint", best, {75, 0, 0}, "0", 28, b.Line(28, 150),
                                           {.color = palette::kYellow, .alignment = TextAlign::Left, .shrinkToFit = true});
    // On a 600-unit card the badge reaches to 20 units from the right edge. It is tilted as a
    // whole, so its label, being a child, tilts with it. It stays hidden unless the controller
    // shows it.
    Object* newBest = b.ui.Sprite("NewBest", c, {size.x / 2 - 104, 204, 0}, "ui_btn", {168, 54},
                                  {.color = palette::kGold, .sliceBorder = 32 * b.k})
                          ->gameObject();
    newBest->SetLocalEulerAngles({0, 0, 8});
    b.Text("Label", newBest, {0, 2, 0}, 34, "New best!", 24, palette::kGoldInk, 160);
    newBest->AddComponent<UISfxVelk>()->m_ToColor = Shade(palette::kGold, 1.15f);
    newBest->SetActive(false);
    ui->m_GameResultNewBest = newBest;
    b.ui.Sprite("Divider", c, {0, 26, 0}, "ui_line", {size.x - 120, 4},
                {.color = WithAlpha(palette::kMuted, 0.25f)});
    b.Text("GoldCaption", c, {0, -10, 0}, 31, "Gold earned", 28, palette::kMuted, size.x - 60);
    b.ui.Sprite("GoldCoin", c, {-90, -66, 0}, "coin", {52, 52});
    // The field's name speaks of a stage, but the label shows the gold under the "Gold earned"
    // caption.
    ui->m_GameClearStage = b.ui.Label("Gold", c, {10, -66, 0}, "0", 44, b.Line(44, 150),
                                      {.color = palette::kGold, .shrinkToFit = true});
    const float bw = size.x - 80;
    // Play again takes most of the row; the last game's replay sits beside it.
    const float pw = (bw - 16) * 0.6f, rw = bw - 16 - pw;
    // On a 600-unit card the row is 520 wide: 302.4 for this button, 16 between and 201.6 for the
    // replay. Both are placed from the outer edges inwards, so the row lines up with the one
    // below.
    Object* again = b.Button("PlayAgainButton", c, {-bw / 2 + pw / 2, -190, 0}, "GameStart", {pw, 108}, kPrimary,
                             33, "Play again", "icon_retry");
    // A copy, so that the shared style keeps its size of 32. The replay button is narrow and has
    // an icon, which leaves little room for the caption.
    ButtonStyle replay = kSecondary;
    replay.fontSize = 26;
    Object* watch = b.Button("ReplayButton", c, {bw / 2 - rw / 2, -190, 0}, "WatchReplay", {rw, 108}, replay, 125,
                             "Replay", "icon_play");
    // Two equal halves with 16 between them: 252 each on a 600-unit card, centred at -134 and 134.
    // Their outer edges meet those of the upper row.
    const float hw = (bw - 16) / 2;
    ButtonStyle half = kSecondary;
    half.fontSize = 26;
    Object* home = b.Button("HomeButton", c, {-hw / 2 - 8, -310, 0}, "GoRoby", {hw, 96}, half, 32, "Home", "icon_home");
    Object* share = b.Button("ShareButton", c, {hw / 2 + 8, -310, 0}, "InviteSocre", {hw, 96}, half, 17,
                             "Share score", "icon_share");
    // The four read as one set: every caption at one size.
    b.OneTextSize(c, {again, watch, home, share});
}

// --- Dialogs ---

void BuildPlayDialogs(const ScreenKit& b, Object* root, UIManager* ui) {
    {
        const Vector2 size{std::min(b.W - 40, 580.0f), 640};
        Object* card =
            b.Dialog("GamePlayExitMessageBox", root, size, 20, "Paused", &ui->m_GamePlayExitMessageBox);
        b.Body("Message", card, {0, 150, 0}, 26, "If you leave now, this game ends and cannot be resumed.",
               size.x - 80, 110);
        const float bw = size.x - 80;
        // The only button here in the primary style, so the focus starts on carrying on with the
        // game and not on leaving it. The card has no close button; these three are the ways out
        // that it offers.
        b.Button("ResumeButton", card, {0, 20, 0}, "GamePlayExitCancel", {bw, 108}, kPrimary, 21, "Resume",
                 "icon_play");
        b.Button("OptionButton", card, {0, -104, 0}, "GamePlayOption", {bw, 96}, kSecondary, 4, "Options",
                 "icon_gear");
        b.Button("ExitButton", card, {0, -218, 0}, "GamePlayExit", {bw, 96}, kDanger, 22, "Leave game",
                 "icon_home");
    }
    {
        const Vector2 size{std::min(b.W - 40, 580.0f), 980};
        Object* card =
            b.Dialog("GamePlayOptionMessageBox", root, size, 4, "Options", &ui->m_GamePlayOptionMessageBox);
        b.CloseButton(card, size, "GamePlayOptionClose");
        const float rowW = size.x - 64;
        // Builds one setting with its two buttons and hands their sprites back through the last
        // two pointers, straight into the UIManager's fields. Both buttons begin with the same
        // picture, so the row does not show which is chosen; that has to be set through the stored
        // sprites.
        auto optionRow = [&](const char* name, float y, const char* icon, int number, const char* english,
                             const char* onHandler, const char* offHandler, UISprite** onSprite,
                             UISprite** offSprite) {
            Object* row = b.ui.Group(name, card, {0, y, 0});
            const float tw = 112;
            // What is left after the two buttons, the gap between them, the icon and some air. On
            // a 580-unit card the row is 516 wide and the label gets 206, from -194 to 12; the On
            // button begins at 24. The label may wrap, since translations of the setting names can
            // be long.
            const float labelW = rowW - 2 * tw - 10 - 64 - 12;
            b.ui.Sprite("Icon", row, {-rowW / 2 + 26, 0, 0}, icon, {46, 46}, {.color = palette::kMuted});
            UILabel* l = b.Text("Label", row, {-rowW / 2 + 64 + labelW / 2, 0, 0}, number, english, 28,
                                palette::kText, labelW, TextAlign::Left);
            l->size.y = 88;
            l->wrap = true;
            auto toggle = [&](const char* tname, const char* handler, float tx, int tnum, const char* ten) {
                Object* o = b.ui.Button(tname, row, {tx, 0, 0}, "btn_off", {tw, 88},
                                        {.sliceBorder = 30 * b.k}, handler, {}, b.controller)
                                ->gameObject();
                b.Text("Label", o, {0, 2, 0}, tnum, ten, 28, palette::kText, tw - 16);
                return o->GetComponent<UISprite>();
            };
            *onSprite = toggle("OnButton", onHandler, rowW / 2 - tw * 1.5f - 10, 7, "On");
            *offSprite = toggle("OffButton", offHandler, rowW / 2 - tw / 2, 8, "Off");
            b.OneTextSize(row, {(*onSprite)->gameObject(), (*offSprite)->gameObject()});
        };
        // The rows stand 105 apart with buttons 88 high. A further row would have to come above
        // the language button at -130, so the lower part of the card would need to move.
        optionRow("Sound", 300, "icon_sound", 5, "Sound", "GameSoundOn", "GameSoundOff",
                  &ui->m_GameSoundOnSprite, &ui->m_GameSoundOffSprite);
        optionRow("Guide", 195, "icon_guide", 6, "Aiming guide", "GameGuildOn", "GameGuildOff",
                  &ui->m_GameGuildOnSprite, &ui->m_GameGuildOffSprite);
        optionRow("ColourAid", 90, "icon_colour", 107, "Colour aid", "ColourAidOn", "ColourAidOff",
                  &ui->m_ColourAidOnSprite, &ui->m_ColourAidOffSprite);
        optionRow("ReduceMotion", -15, "icon_speed", 126, "Reduce motion", "ReduceMotionOn", "ReduceMotionOff",
                  &ui->m_ReduceMotionOnSprite, &ui->m_ReduceMotionOffSprite);
        const float bw = size.x - 80;
        b.Button("LanguageButton", card, {0, -130, 0}, "GameLanguageOption", {bw, 96}, kSecondary, 10,
                 "Language", "icon_globe");
        b.Button("HelpButton", card, {0, -242, 0}, "ShowHelpPage", {bw, 96}, kSecondary, 13, "How to play",
                 "icon_help");
        // The same handler as the round button in the corner, offered again at the foot of a tall
        // card. Its primary style also gives the dialog its starting focus.
        b.Button("CloseButtonWide", card, {0, -size.y / 2 + 70, 0}, "GamePlayOptionClose", {bw, 96}, kPrimary,
                 11, "Close");
    }
}

// The lobby's panel of the maker's other games: a card per game of the other-games table (the game
// itself left out), its icon over its name; a tap opens its store page.
void BuildMoreGames(const ScreenKit& b, Object* content, Vector2 cardSize) {
    // The game's own package name is needed to leave it out of the list. The settings supply it
    // when there is no services object.
    AppServices* services = AppServices::Current();
    const std::string own = services ? services->PackageId() : Settings::Get("app.packageId");
    const char* kTable = "table/LumerfoldGames";
    const std::vector<LUMERFOLD_GAMES_DATA> games =
        LumerfoldGames::ReadGamesTable(Resources::LoadText(kTable), kTable, own);
    // The window the cards scroll in. The 680 x 950 card gives 632 x 760, and the part taken from
    // the height leaves room for the title and the close button above.
    const Vector2 view{cardSize.x - 48, cardSize.y - 190};
    constexpr int kColumns = 3;
    // On the widest card a column is about 205 units and a cell about 189 x 168, so neighbours
    // have 16 units between them. The line pitch of 182 leaves 14 between lines.
    const float cellW = (view.x - 16) / kColumns;
    const Vector2 cell{cellW - 16, 168};
    constexpr float kPitchY = 182;
    const float icon = std::min(cell.x - 40, 104.0f);

    Object* viewObj = b.ui.Group("GamesView", content, {0, -10, 0});
    auto* scroll = viewObj->AddComponent<UIScrollView>();
    scroll->axis = UIScrollView::Axis::Vertical;
    scroll->size = view;
    Object* items = b.ui.Group("Games", viewObj);
    scroll->content = items;
    // Rounded up, so seven games take three lines and an empty table takes none. Four lines need
    // 728 of the 760 units; the fifth, from the thirteenth game on, is what turns scrolling on.
    const int lines = (int(games.size()) + kColumns - 1) / kColumns;
    // Scrolling only when the lines overflow the card.
    scroll->SetEnabled(float(lines) * kPitchY > view.y);
    for (size_t i = 0; i < games.size(); ++i) {
        const int column = int(i) % kColumns, line = int(i) / kColumns;
        // The columns stand at -1, 0 and 1 times the column width. Lines count down from the top
        // of the window, the first centre at 289 when the window is 760 high, so a short list
        // begins at the top and is not centred.
        const Vector3 at{(float(column) - (kColumns - 1) / 2.0f) * cellW,
                         view.y / 2 - kPitchY / 2 - float(line) * kPitchY, 0};
        // No receiver is passed, unlike for the kit's buttons, so the press is not addressed to
        // the screen controller. The store address goes along as the argument.
        Object* row = b.ui.Button("Game" + std::to_string(i), items, at, "ui_btn", cell,
                                  {.color = Shade(palette::kSecondary, 0.8f), .sliceBorder = 32 * b.k},
                                  "OnClick", games[i].andUrl)
                          ->gameObject();
        // The item gets an empty label and a plain white square, together with its table entry, to
        // fill in itself. These fields are set after AddComponent returns, so the item cannot
        // count on them any earlier. The index counts the games that are left once the own one is
        // taken out.
        auto* entry = row->AddComponent<GamelistItem>();
        entry->m_Icon = b.ui.Sprite("Icon", row, {0, 22, 0}, "white", {icon, icon});
        entry->m_NameLabel = b.ui.Label("Name", row, {0, -cell.y / 2 + 26, 0}, "", 24, {cell.x - 12, 36},
                                        {.color = palette::kText});
        entry->m_NameLabel->shrinkToFit = true;
        entry->m_nIndex = int(i);
        entry->m_Data = games[i];
    }
}

// The blocks below are independent cards, each in its own scope so that names such as size and
// card can be used again. The order still matters: later cards are drawn over earlier ones, so the
// cloud questions come after the service page they appear on.
void BuildLobbyDialogs(const ScreenKit& b, Object* root, UIManager* ui) {
    {
        const Vector2 size{std::min(b.W - 40, 560.0f), 880};
        Object* card = b.Dialog("LobyMenu", root, size, 12, "Menu", &ui->m_LobyMenu);
        b.CloseButton(card, size, "LobyMenuHide");
        const float bw = size.x - 80, step = 100;
        float y = 260;
        // The button has a group of its own so that the whole entry can be hidden. The group for
        // the other platform takes the same row, which is why y moves on only after both. The rows
        // then go down by 100, from 260 to -340.
        Object* google = b.ui.Group("GoogleMenu", card);
        ui->m_GoogleMenu = google;
        b.Button("GameServiceButton", google, {0, y, 0}, "GoogleOptionShow", {bw, 92}, kSecondary, 60,
                 "Game service", "icon_trophy");
        // The other phone platform's menu: present, never shown on this one.
        ui->m_IOSMenu = b.ui.Group("IOSMenu", card, {0, y, 0}, false);
        y -= step;
        b.Button("MoreGamesButton", card, {0, y, 0}, "ShowLumerfold", {bw, 92}, kSecondary, 18, "More games",
                 "icon_games");
        y -= step;
        b.Button("LanguageButton", card, {0, y, 0}, "GameLanguageOption", {bw, 92}, kSecondary, 10,
                 "Language", "icon_globe");
        y -= step;
        b.Button("HelpButton", card, {0, y, 0}, "ShowHelpPage", {bw, 92}, kSecondary, 13, "How to play",
                 "icon_help");
        y -= step;
        b.Button("ReviewButton", card, {0, y, 0}, "Review", {bw, 92}, kSecondary, 15, "Rate the game",
                 "icon_star");
        y -= step;
        b.Button("InviteButton", card, {0, y, 0}, "Invite", {bw, 92}, kSecondary, 16, "Invite friends",
                 "icon_share");
        y -= step;
        b.Button("ExitButton", card, {0, y, 0}, "ExitGame", {bw, 92}, kDanger, 19, "Exit", "icon_exit");
    }
    {
        const Vector2 size{std::min(b.W - 40, 560.0f), 620};
        Object* card = b.Dialog("GoogleOption", root, size, 60, "Game service", &ui->m_GoogleOption);
        b.CloseButton(card, size, "GoogleOptionHide");
        const float bw = size.x - 80;
        // Sign-in state, one of the two shown: a status line in a quiet chip, never a button.
        auto status = [&](const char* name, Color dot, int number, const char* english, bool shown) {
            // Both states stand at the same place, so exactly one should be visible at a time.
            // They begin as not signed in, and whoever changes the state must switch both. The
            // fields that hold them speak of buttons, but these groups take no presses.
            Object* g = b.ui.Group(name, card, {0, 168, 0}, shown);
            const float chipW = std::min(bw, 380.0f);
            b.ui.Sprite("Chip", g, {}, "ui_pill", {chipW, 60}, {.color = WithAlpha({1, 1, 1, 1}, 0.55f), .sliceBorder = 31 * b.k});
            b.ui.Sprite("Dot", g, {-chipW / 2 + 34, 0, 0}, "ui_dot", {18, 18}, {.color = dot});
            b.Text("Label", g, {14, 1, 0}, number, english, 26, dot, chipW - 80);
            return g;
        };
        ui->m_GoogleStateLoginButton = status("StateLogin", palette::kGreen, 72, "Signed in", false);
        ui->m_GoogleStateLogOutButton = status("StateLogOut", palette::kMuted, 73, "Not signed in", true);
        b.Button("LeaderboardButton", card, {0, 60, 0}, "ShowLeaderBoard", {bw, 96}, kSecondary, 63,
                 "Leaderboard", "icon_trophy");
        // This and the next button use the handlers ending in Show, while GoogleSave and
        // GoogleLoad sit on the OK buttons of the questions below. Both actions overwrite progress
        // somewhere, so the two steps should stay apart.
        b.Button("SaveButton", card, {0, -52, 0}, "GoogleSaveShow", {bw, 96}, kSecondary, 64, "Save to cloud",
                 "icon_cloud");
        b.Button("LoadButton", card, {0, -164, 0}, "GoogleLoadShow", {bw, 96}, kSecondary, 65,
                 "Load from cloud", "icon_cloud");
    }
    // Over the page: the same card size, on a backdrop dense enough that nothing of the page reads
    // through, titled with what it asks.
    const Vector2 pageSize{std::min(b.W - 40, 560.0f), 620};
    const Color overPage = WithAlpha(palette::kBackdrop, 0.9f);
    // One builder for both questions, so that saving and loading look alike and differ only in
    // texts and handlers. There is no round close button; the answer is given with one of the two
    // below.
    auto confirm = [&](const char* name, Object** group, int titleNumber, const char* title, int textNumber,
                       const char* text, const char* okHandler, const char* cancelHandler) {
        const Vector2 size = pageSize;
        Object* card = b.Dialog(name, root, size, titleNumber, title, group, palette::kText, overPage);
        b.ui.Sprite("Icon", card, {0, 150, 0}, "icon_cloud", {84, 84}, {.color = palette::kCyan});
        b.Body("Message", card, {0, 10, 0}, textNumber, text, size.x - 80, 150);
        // Two buttons with 20 between them and 40 to the card's edges: on a 560-unit card each is
        // 230 wide and they are centred at -125 and 125.
        const float bw = (size.x - 100) / 2;
        Object* cancel = b.Button("CancelButton", card, {-bw / 2 - 10, -size.y / 2 + 90, 0}, cancelHandler,
                                  {bw, 96}, kSecondary, 71, "Cancel");
        Object* ok =
            b.Button("OkButton", card, {bw / 2 + 10, -size.y / 2 + 90, 0}, okHandler, {bw, 96}, kPrimary, 70, "OK");
        b.OneTextSize(card, {cancel, ok});
    };
    confirm("SaveGoogleData", &ui->m_SaveGoogleData, 64, "Save to cloud", 66,
            "Save your progress to the cloud? The copy in the cloud will be replaced.", "GoogleSave",
            "GoogleSavehide");
    confirm("LoadGoogleData", &ui->m_LoadGoogleData, 65, "Load from cloud", 67,
            "Load your progress from the cloud? The progress on this phone will be replaced.", "GoogleLoad",
            "GoogleLoadhide");
    {
        const Vector2 size = pageSize;
        Object* card = b.Dialog("GoogleSaveMessage", root, size, 64, "Save to cloud", &ui->m_GoogleSaveMessage,
                                palette::kText, overPage);
        b.ui.Sprite("Icon", card, {0, 150, 0}, "icon_cloud", {84, 84}, {.color = palette::kGreen});
        b.Body("Message", card, {0, 20, 0}, 68, "Your progress is being saved to the cloud.", size.x - 80,
               110);
        b.Button("OkButton", card, {0, -size.y / 2 + 90, 0}, "GoogleSaveOK", {size.x - 80, 96}, kPrimary, 70, "OK");
    }
    {
        const Vector2 size = pageSize;
        Object* card = b.Dialog("GoogleLoadMessage", root, size, 65, "Load from cloud", &ui->m_GoogleLoadMessage,
                                palette::kText, overPage);
        // This card has no button, and its backdrop takes the presses, so the player cannot close
        // it from here. Whatever starts the load must hide it again on every outcome, failures
        // included.
        b.Body("Message", card, {0, 60, 0}, 69, "Loading your progress from the cloud...", size.x - 80, 90);
        b.ui.Sprite("Spinner", card, {0, -100, 0}, "icon_spinner", {88, 88}, {.color = palette::kCyan})
            ->gameObject()
            ->AddComponent<UILodingEvent>();
    }
    {
        // How a cloud load ended, when it did not restart the game: a note over the lobby's foot.
        const float w = std::min(b.W - 48, 560.0f);
        UISprite* note = b.ui.Sprite("GoogleLoadNote", root, {0, -380, 0}, "ui_card", {w, 150}, {.sliceBorder = 26 * b.k});
        // Not a dialog: it has no backdrop, so the lobby around it stays usable while it shows.
        // The text is empty at first, because it depends on how the load ended, and must be set
        // before the note is shown.
        ui->m_GoogleLoadNote = note->gameObject();
        b.ui.Sprite("Icon", ui->m_GoogleLoadNote, {-w / 2 + 56, 0, 0}, "icon_cloud", {64, 64}, {.color = palette::kCyan});
        ui->m_GoogleLoadNoteLabel = b.ui.Label("Label", ui->m_GoogleLoadNote, {40, 0, 0}, "", 26, {w - 130, 130},
                                               {.color = palette::kText, .alignment = TextAlign::Left, .wrap = true});
        ui->m_GoogleLoadNote->SetActive(false);
    }
    {
        const Vector2 size{std::min(b.W - 24, 680.0f), 950};
        Object* card = b.Dialog("Lumerfold", root, size, 18, "More games", &ui->m_Lumerfold);
        b.CloseButton(card, size, "CloseLumerfold");
        // The group is lowered by 40 and the list inside it by another 10, so the 760-unit window
        // runs from 330 down to -430. The title at 409 stays above it.
        BuildMoreGames(b, b.ui.Group("Content", card, {0, -40, 0}), size);
    }
    {
        const Vector2 size{std::min(b.W - 40, 560.0f), 480};
        Object* card = b.Dialog("ReViewMessage", root, size, 15, "Rate the game", &ui->m_ReViewMessage);
        b.Body("Message", card, {0, 60, 0}, 80, "Enjoying the game? Please take a moment to rate it.",
               size.x - 80, 120);
        const float bw = (size.x - 100) / 2;
        Object* no = b.Button("NoButton", card, {-bw / 2 - 10, -140, 0}, "ReviewMessageNo", {bw, 96}, kSecondary,
                              82, "Later");
        Object* yes = b.Button("YesButton", card, {bw / 2 + 10, -140, 0}, "ReviewMessageYes", {bw, 96}, kPrimary,
                               81, "Rate now");
        b.OneTextSize(card, {no, yes});
    }
    {
        const Vector2 size{std::min(b.W - 40, 560.0f), 500};
        Object* card = b.Dialog("NewVersion", root, size, 136, "Update available", &ui->m_NewVersion);
        b.Body("Message", card, {0, 30, 0}, 83, "A new version is available. Update for the latest features.",
               size.x - 80, 150);
        b.Button("CloseButton", card, {0, -160, 0}, "CloseNewVersion", {size.x - 80, 96}, kPrimary, 70, "OK");
        // The store's notice: in the phone's language, as the store's own screens are.
        std::vector<UITextLabel*> texts;
        // Done last, once the title, the message and the button exist. A text added to this card
        // after this point would follow the language chosen in the game instead.
        card->GetComponentsInChildren(texts, true);
        for (UITextLabel* t : texts) t->m_SystemLanguage = true;
    }
}

void BuildGoldShop(const ScreenKit& b, Object* root, UIManager* ui) {
    const Vector2 size{std::min(b.W - 40, 580.0f), 640};
    Object* card = b.Dialog("GoldShop", root, size, 50, "Gold shop", &ui->m_GoldShop, palette::kGold);
    b.CloseButton(card, size, "CloseGoldShop");
    UISprite* glow = b.ui.Sprite("CoinGlow", card, {0, 120, 0}, "glow", {300, 300},
                                 {.color = WithAlpha(palette::kGold, 0.4f)});
    glow->gameObject()->AddComponent<UISfxVelk>()->m_ToColor = WithAlpha(palette::kGold, 0.55f);
    b.ui.Sprite("Coin", card, {0, 120, 0}, "coin", {140, 140});
    // The player's gold (the ball shop keeps it current).
    UILabel* gold = b.ui.Label("MyGoldShop", card, {0, 10, 0}, "0", 44, b.Line(44, size.x - 80),
                               {.color = palette::kGold, .shrinkToFit = true});
    // The label is not stored in a UIManager field, so code that updates it has to find it some
    // other way. Take care with its name for that reason.
    gold->text = "0";
    // The rewarded video: the ads controller shows the button or the countdown.
    Object* ads = b.ui.Group("Ads", card, {0, -150, 0});
    b.Body("Offer", ads, {0, 56, 0}, 51, "Watch a video to get 1,000 gold", size.x - 80, 80, 28,
           palette::kText);
    // The gold style does not set primary, so it is set on the button here to give the shop its
    // starting focus.
    b.Button("PlayButton", ads, {0, -44, 0}, "ShowADS", {size.x - 80, 104}, kGoldStyle, 52, "Watch",
             "icon_video")
        ->GetComponent<UIButton>()
        ->primary = true;
    // The button, this line and the notice below share one place, and just one of them should
    // show. At first it is the button. None is stored in the UIManager here, so their names should
    // be treated as fixed.
    UILabel* wait = b.Text("Wait", ads, {0, -44, 0}, 53, "Next video in", 28, palette::kMuted, size.x - 80);
    wait->gameObject()->SetActive(false);
    Object* none = b.ui.Group("NoVideo", ads, {0, -44, 0}, false);
    b.ui.Sprite("Chip", none, {}, "ui_pill", {size.x - 80, 96}, {.color = WithAlpha({1, 1, 1, 1}, 0.5f), .sliceBorder = 31 * b.k});
    b.ui.Sprite("Icon", none, {-(size.x - 80) / 2 + 48, 2, 0}, "icon_video", {48, 48}, {.color = palette::kMuted});
    // Moved to the right to clear the icon: on a 580-unit card the text runs from -171 to 219 and
    // the icon ends at -178. It may take several lines within the height of the chip.
    b.Body("Label", none, {24, 2, 0}, 54, "No video available right now. Try again later.", size.x - 190, 88, 24);
}

void BuildLanguageChooser(const ScreenKit& b, Object* root, UIManager* ui) {
    const Vector2 size{std::min(b.W - 40, 580.0f), 660};
    Object* card =
        b.Dialog("GamePlayLanguageOption", root, size, 10, "Language", &ui->m_GamePlayLanguageOption);
    b.CloseButton(card, size, "GameLanguageOptionClose");
    // One language of the chooser. The code does double duty, as the end of the button's name and
    // as the argument of its press, and stands in for the language's name if that cannot be found.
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
    // The presses go to this object instead of the screen controller. Without an instance the
    // buttons are still built, but with an empty receiver, so the language manager should be made
    // first.
    LanguageManager* lm = LanguageManager::Instance();
    const float bw = (size.x - 90) / 2;
    // Every language's name at one size, so none looks more important than another.
    auto* names = card->AddComponent<UITextRow>();
    // Two columns filled from left to right. The seventh entry has i = 6, which puts it in the
    // left column at 150 - 3 * 110 = -180, alone on the last line.
    int i = 0;
    for (const Choice& c : choices) {
        float x = (i % 2 == 0) ? -bw / 2 - 10 : bw / 2 + 10;
        float y = 150 - float(i / 2) * 110;
        // The string table's chooser takes these codes.
        Object* o = b.ui.Button(std::string("Language") + c.code, card, {x, y, 0}, "ui_btn", {bw, 96},
                                {.color = palette::kSecondary, .sliceBorder = 32 * b.k}, "ChnageLanguage",
                                c.code, lm ? lm->gameObject()->ref() : ObjectRef{})
                        ->gameObject();
        // Looks up the name of each language under that language itself, so players find their own
        // even when the game is set to one they cannot read.
        const std::string* name = LanguageManager::FindString(LanguageManager::kLanguageName, c.language);
        // Made with the builder and not with Text, so no UITextLabel is attached: these names must
        // stay the same when the game's language changes.
        UILabel* l = b.ui.Label("Label", o, {0, 2, 0}, name ? *name : c.code, 26, b.Line(26, bw - 20),
                                {.color = palette::kText, .shrinkToFit = true});
        l->language = c.font;
        names->labels.push_back(l);
        ++i;
    }
}

// The pages lie on top of each other in one card, and only the first starts active. The controller
// turns them through m_HelpObject, so the order of the table is the order of reading, and a new
// page needs only a new entry.
void BuildHelp(const ScreenKit& b, Object* root, UIManager* ui) {
    Object* help = b.ui.Group("HelpPage", root, {}, false);
    ui->m_HelpPage = help;
    b.Backdrop(help, {0.01f, 0.015f, 0.04f, 0.86f});
    const Vector2 size{std::min(b.W - 40, 600.0f), 900};
    UISprite* card = b.ui.Sprite("Card", help, {}, "ui_panel", size, {.sliceBorder = 40 * b.k});
    card->raycastTarget = true;
    Object* c = card->gameObject();
    b.Text("Title", c, {0, size.y / 2 - 66, 0}, 13, "How to play", 44, palette::kText, size.x - 60);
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
        Object* page = b.ui.Group("Page" + std::to_string(i + 1), c, {}, i == 0);
        // The pictures are 420 x 300, so the height follows from the width: 460 gives about 329.
        // The number positions below rest on these same proportions and on the picture's centre at
        // 120.
        b.ui.Sprite("Art", page, {0, 120, 0}, pages[i].art, {artW, artW * 300 / 420});
        if (i == 1) {
            // The numbers on the pictured blocks.
            const float sx = artW / 420;
            // The numbers are labels and not part of the art. One is made for each of the five
            // blocks in the picture.
            const char* hp[5] = {"12", "7", "25", "3", "9"};
            for (int j = 0; j < 5; ++j) {
                // Turns a place in the picture, counted from its top-left corner, into one on the
                // page, counted from the centre upwards. At full size the first block's middle is
                // (71, 91), which gives -139 and 179; the second is lower at (143, 161), giving
                // -67 and 109. If the picture moves its blocks, these numbers must follow.
                float bx = (40 + j * 72 + 31 - 210) * sx, by = 120 + (150 - (60 + (j % 2) * 70 + 31)) * sx;
                b.ui.Label("Number" + std::to_string(j), page, {bx, by + 2, 0}, hp[j], int(28 * sx),
                           b.Line(int(28 * sx), 60 * sx), {.color = palette::kText});
            }
        }
        b.Body("Text", page, {0, -150, 0}, pages[i].number, pages[i].text, size.x - 80, 200, 30,
               palette::kText);
        // Each page draws the whole set with its own dot lit, so turning a page needs no update of
        // the dots. Four pages put them at -45, -15, 15 and 45.
        for (int j = 0; j < count; ++j) {
            b.ui.Sprite("Dot" + std::to_string(j), page, {(j - (count - 1) / 2.0f) * 30, -300, 0}, "ui_dot",
                        {14, 14}, {.color = j == i ? palette::kCyan : WithAlpha(palette::kMuted, 0.4f)});
        }
        // Each page has its own button: the last one says that it closes the help.
        const bool last = i == count - 1;
        // The handler is the same on the last page, where the button says "Close", so HelpNextPage
        // itself has to notice that no page is left and close the help.
        b.Button("NextButton", page, {0, -size.y / 2 + 80, 0}, "HelpNextPage", {size.x - 80, 100}, kPrimary,
                 last ? 11 : 14, last ? "Close" : "Next", last ? "icon_check" : "icon_play");
        ui->m_HelpObject.push_back(page);
    }
    // Comes after the title, which it narrows from 540 to 388 units on a 600-unit card.
    b.CloseButton(c, size, "CloseHelpPage");
}

// The platform's own panels (share chooser, leaderboard, ad views) wear the game's dialog skin.
void HandPanelsTheTheme(const ScreenKit& b) {
    // The theme is set once for the program rather than passed along, so it must be in place
    // before such a panel is built. The border sizes include the art's scale and therefore have to
    // be set again if the art is made for another density.
    PanelTheme t;
    t.cardSprite = "ui_panel";
    t.cardSlice = 40 * b.k;
    t.cardColor = {1, 1, 1, 1};
    t.buttonSprite = "ui_btn";
    t.buttonSlice = 32 * b.k;
    t.primary = palette::kPrimary;
    t.secondary = palette::kSecondary;
    t.textOnPrimary = palette::kText;
    t.roundSprite = "ui_round";
    t.closeIcon = "icon_close";
    t.closeColor = palette::kSecondary;
    t.backdrop = WithAlpha(palette::kBackdrop, 0.88f);
    t.text = palette::kText;
    t.subText = palette::kMuted;
    t.accent = palette::kGold;
    t.accentText = palette::kGoldInk;
    t.verifiedIcon = "icon_check";
    t.verified = palette::kGreen;
    t.maxCardWidth = 600;
    t.margin = 40;
    PanelTheme::Set(t);
}

void BuildCurtain(const ScreenKit& b, Object* root, UIManager* ui) {
    // Built active and last, so it covers the lobby from the first moment. Its background also
    // takes presses, which keeps the player from starting anything before the curtain is gone.
    Object* curtain = b.ui.Group("GameDataLoadEvent", root);
    curtain->AddComponent<UIPanel>();
    curtain->AddComponent<UIGameDataLoadEvent>();
    ui->m_GameDataLoadEvent = curtain;
    UISprite* bg = b.ui.Sprite("Background", curtain, {}, "bg_screen", {b.W + 4, 1284});
    bg->gameObject()->AddComponent<UISpriteFullScreen>();
    bg->raycastTarget = true;
    float logoW = std::min(b.W - 100, 460.0f);
    // The same condition as in the lobby: without a usable logo the curtain still shows its
    // spinner and text.
    if (const SpriteInfo* info = SpriteLibrary::Find("logo"); info && info->width > 0) {
        b.ui.Sprite("Logo", curtain, {0, 80, 0}, "logo",
                    {logoW, logoW * float(info->height) / float(info->width)});
    }
    b.ui.Sprite("Spinner", curtain, {0, -120, 0}, "icon_spinner", {80, 80}, {.color = palette::kCyan})
        ->gameObject()
        ->AddComponent<UILodingEvent>();
    b.Text("Loading", curtain, {0, -200, 0}, 94, "Loading...", 26, palette::kMuted);
}

}  // namespace

void BuildScreens(Scene& scene, App& app, SceneContext& ctx) {
    // The controller's object and component come first, because the kit takes its receiver from
    // them and each builder below writes into its fields. It lives with the other controllers and
    // not under the UI root, so hiding a screen never stops it.
    Object* managerObject = scene.CreateObject("UIManager", ctx.controllers);
    auto* ui = managerObject->AddComponent<UIManager>();
    // The package names of the two promoted games come from the settings, so a build can change
    // them without touching the scene.
    ui->m_FernhopPackage = Settings::Get("siblings.fernhop");
    ui->m_DashmoorPackage = Settings::Get("siblings.dashmoor");

    // The kit lasts only for this call. It fixes the screen width and the art's scale for all the
    // builders below, so they share one layout.
    const ScreenKit b(scene, ui, app.device().PixelDensity());
    Object* root = ctx.uiRoot;
    HandPanelsTheTheme(b);

    // The play screen's world group: the play field lives under it and shows only with that screen.
    Object* gameEvent = scene.CreateObject("GameEventManager");
    gameEvent->SetLayer(kLayerDefault);
    // The game screen also starts hidden, and the two belong together. The group has no parent, so
    // it stands in the world and is not affected by the UI root; the controller needs its own
    // pointer to switch it along with the screen.
    gameEvent->SetActive(false);
    ui->m_GameEventManager = gameEvent;
    // BuildPlayfield hangs the board under this group. If it were left empty, that builder would
    // make an active group of its own, and the board would show behind the lobby as well.
    ctx.gameEvent = gameEvent;

    // Screens, then what stands over them, in drawing order.
    BuildLobby(b, root, ui);
    BuildBallShopScreen(b, root, ui);
    // The only screen that takes ctx, as it both reads the main camera and leaves hooks for the
    // play field.
    BuildGameScreen(b, root, ui, ctx);
    BuildResultScreen(b, root, ui);
    BuildPlayDialogs(b, root, ui);
    BuildLobbyDialogs(b, root, ui);
    BuildGoldShop(b, root, ui);
    // Comes after the pause options and the lobby menu, since both can open it and it has to
    // appear over either. The same holds for the help that follows.
    BuildLanguageChooser(b, root, ui);
    BuildHelp(b, root, ui);
    BuildCurtain(b, root, ui);
}

}  // namespace velk
