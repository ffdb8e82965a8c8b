// The ball shop's content inside the screens' ball-shop screen, with its controller; the flags of
// the language chooser, drawn here.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/SceneBuilder.h"
#include "frontend/BallListShopManager.h"
#include "frontend/LanguageManager.h"
#include "frontend/UIManager.h"
#include "platform/core/Layers.h"
#include "platform/core/Log.h"
#include "platform/core/Object.h"
#include "platform/core/Scene.h"
#include "platform/render/Canvas.h"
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

// ---- Art: the seven flags of the language chooser -----------------------------------------------

namespace {

struct Pt {
    float x, y;
};

Pt Rotate(Pt p, Pt centre, float degrees) {
    const float a = degrees * 3.14159265f / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    const float dx = p.x - centre.x, dy = p.y - centre.y;
    return {centre.x + dx * c - dy * s, centre.y + dx * s + dy * c};
}

bool InsidePolygon(const std::vector<Pt>& poly, float x, float y) {
    bool inside = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Pt& a = poly[i];
        const Pt& b = poly[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside;
}

// Polygons are filled with 4x4 samples a pixel: the star points and trigram bars stay crisp.
void FillPolygon(Canvas& c, const std::vector<Pt>& poly, Color color) {
    if (poly.size() < 3) return;
    float x0 = poly[0].x, x1 = poly[0].x, y0 = poly[0].y, y1 = poly[0].y;
    for (const Pt& p : poly) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    const int ix0 = std::max(0, int(std::floor(x0))), ix1 = std::min(c.Width(), int(std::ceil(x1)) + 1);
    const int iy0 = std::max(0, int(std::floor(y0))), iy1 = std::min(c.Height(), int(std::ceil(y1)) + 1);
    for (int y = iy0; y < iy1; ++y) {
        for (int x = ix0; x < ix1; ++x) {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    hits += InsidePolygon(poly, float(x) + (float(sx) + 0.5f) / 4,
                                          float(y) + (float(sy) + 0.5f) / 4);
                }
            }
            if (hits) c.BlendPixel(x, y, color, float(hits) / 16.0f);
        }
    }
}

// A star of `points` points; the first points at `degrees` (0: right, 90: down, -90: up).
std::vector<Pt> Star(Pt centre, float outer, float inner, int points, float degrees) {
    std::vector<Pt> poly;
    for (int k = 0; k < points * 2; ++k) {
        const float r = (k % 2 == 0) ? outer : inner;
        const float a = (degrees + 180.0f * float(k) / float(points)) * 3.14159265f / 180.0f;
        poly.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
    }
    return poly;
}

std::vector<Pt> Box(Pt centre, float halfW, float halfH, float degrees) {
    std::vector<Pt> poly = {{centre.x - halfW, centre.y - halfH},
                            {centre.x + halfW, centre.y - halfH},
                            {centre.x + halfW, centre.y + halfH},
                            {centre.x - halfW, centre.y + halfH}};
    for (Pt& p : poly) p = Rotate(p, centre, degrees);
    return poly;
}

std::vector<Pt> Ellipse(Pt centre, float rx, float ry, float degrees, int steps = 48) {
    std::vector<Pt> poly;
    for (int k = 0; k < steps; ++k) {
        const float a = 2 * 3.14159265f * float(k) / float(steps);
        poly.push_back(Rotate({centre.x + rx * std::cos(a), centre.y + ry * std::sin(a)}, centre, degrees));
    }
    return poly;
}

// Keeps of `picture` only what lies inside `mask` (its alpha), for rounded flags and round balls.
Canvas Masked(const Canvas& picture, const Canvas& mask) {
    Canvas out(picture.Width(), picture.Height());
    for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width(); ++x) {
            Color p = picture.At(x, y);
            p.a *= mask.At(x, y).a;
            if (p.a > 0) out.SetPixel(x, y, p);
        }
    }
    return out;
}

// A band between two outlines (a ring of the armillary sphere): coverage of the outer less the inner.
void FillBand(Canvas& c, const std::vector<Pt>& outer, const std::vector<Pt>& inner, Color color) {
    Canvas a(c.Width(), c.Height()), b(c.Width(), c.Height());
    FillPolygon(a, outer, {1, 1, 1, 1});
    FillPolygon(b, inner, {1, 1, 1, 1});
    for (int y = 0; y < c.Height(); ++y) {
        for (int x = 0; x < c.Width(); ++x) {
            const float coverage = a.At(x, y).a * (1 - b.At(x, y).a);
            if (coverage > 0) c.BlendPixel(x, y, color, coverage);
        }
    }
}

void AddSprite(RenderDevice& device, const std::string& name, const Canvas& c) {
    SpriteLibrary::Add(name, {c.Upload(device), c.Width(), c.Height()});
}

// ---- Flags, 3:2, drawn on a W x H canvas ----

void FlagKorea(Canvas& c) {
    const float W = float(c.Width()), H = float(c.Height());
    c.Clear({1, 1, 1, 1});
    const Color red = ColorFromBytes(205, 46, 58), blue = ColorFromBytes(0, 71, 160),
                black = {0.05f, 0.05f, 0.05f, 1};
    const Pt mid{W / 2, H / 2};
    const float r = H / 4;
    // The circle's axis runs from the lower left to the upper right, along the flag's diagonal.
    const float axis = -std::atan2(H, W) * 180.0f / 3.14159265f;
    c.FillCircle(mid.x, mid.y, r, blue);
    std::vector<Pt> upper;
    for (int k = 0; k <= 32; ++k) {
        const float a = (axis + 180.0f + 180.0f * float(k) / 32.0f) * 3.14159265f / 180.0f;
        upper.push_back({mid.x + r * std::cos(a), mid.y + r * std::sin(a)});
    }
    FillPolygon(c, upper, red);
    const float ax = std::cos(axis * 3.14159265f / 180.0f) * r / 2,
                ay = std::sin(axis * 3.14159265f / 180.0f) * r / 2;
    c.FillCircle(mid.x - ax, mid.y - ay, r / 2, red);
    c.FillCircle(mid.x + ax, mid.y + ay, r / 2, blue);
    // The four trigrams on the diagonals; a broken bar is two halves.
    struct Trigram {
        float along;  // direction from the centre, degrees
        bool solid[3];
    };
    const float diag = std::atan2(H, W) * 180.0f / 3.14159265f;
    const Trigram trigrams[] = {
        {180 + diag, {true, true, true}},   // upper left
        {-diag, {false, true, false}},      // upper right
        {180 - diag, {true, false, true}},  // lower left
        {diag, {false, false, false}},      // lower right
    };
    const float barLong = H / 8, barThick = H / 48, gap = H / 96;
    for (const Trigram& t : trigrams) {
        const float a = t.along * 3.14159265f / 180.0f;
        for (int b = 0; b < 3; ++b) {
            const float dist = r + H / 8 + float(b) * (barThick * 2 + gap);
            const Pt centre{mid.x + std::cos(a) * dist, mid.y + std::sin(a) * dist};
            const float across = t.along + 90;
            if (t.solid[b]) {
                FillPolygon(c, Box(centre, barLong / 2, barThick, across), black);
            } else {
                const float off = barLong / 4 + gap / 2;
                const float ca = across * 3.14159265f / 180.0f;
                for (float s : {-1.0f, 1.0f}) {
                    const Pt half{centre.x + std::cos(ca) * off * s, centre.y + std::sin(ca) * off * s};
                    FillPolygon(c, Box(half, barLong / 4 - gap / 2, barThick, across), black);
                }
            }
        }
    }
}

void FlagStates(Canvas& c) {
    const float W = float(c.Width()), H = float(c.Height());
    const Color red = ColorFromBytes(178, 34, 52), blue = ColorFromBytes(60, 59, 110);
    for (int s = 0; s < 13; ++s)
        c.FillRect(0, H * float(s) / 13, W, H / 13 + 0.5f, s % 2 ? Color{1, 1, 1, 1} : red);
    const float cw = W * 0.4f, ch = H * 7 / 13;
    c.FillRect(0, 0, cw, ch, blue);
    // Rows of six and five stars, alternating.
    const float dot = std::max(0.8f, H / 60);
    for (int row = 0; row < 9; ++row) {
        const int count = row % 2 ? 5 : 6;
        for (int k = 0; k < count; ++k) {
            const float x = cw * (float(k) * 2 + (row % 2 ? 2 : 1)) / 12;
            const float y = ch * (float(row) + 1) / 10;
            FillPolygon(c, Star({x, y}, dot * 1.4f, dot * 0.6f, 5, -90), {1, 1, 1, 1});
        }
    }
}

void FlagChina(Canvas& c) {
    const float W = float(c.Width());
    c.Clear(ColorFromBytes(222, 41, 16));
    const Color yellow = ColorFromBytes(255, 222, 0);
    const float u = W / 30;  // the flag's own grid: 30 x 20
    const Pt big{5 * u, 5 * u};
    FillPolygon(c, Star(big, 3 * u, 3 * u * 0.382f, 5, -90), yellow);
    const Pt small[] = {{10 * u, 2 * u}, {12 * u, 4 * u}, {12 * u, 7 * u}, {10 * u, 9 * u}};
    for (const Pt& p : small) {
        // Each small star points at the big one.
        const float toward = std::atan2(big.y - p.y, big.x - p.x) * 180.0f / 3.14159265f;
        FillPolygon(c, Star(p, u, u * 0.382f, 5, toward), yellow);
    }
}

void FlagRussia(Canvas& c) {
    const float W = float(c.Width()), H = float(c.Height());
    c.FillRect(0, 0, W, H / 3 + 0.5f, {1, 1, 1, 1});
    c.FillRect(0, H / 3, W, H / 3 + 0.5f, ColorFromBytes(0, 57, 166));
    c.FillRect(0, 2 * H / 3, W, H / 3 + 0.5f, ColorFromBytes(213, 43, 30));
}

void FlagTurkey(Canvas& c) {
    const float H = float(c.Height());
    const Color red = ColorFromBytes(227, 10, 23);
    c.Clear(red);
    c.FillCircle(0.5f * H, 0.5f * H, 0.25f * H, {1, 1, 1, 1});
    c.FillCircle(0.5625f * H, 0.5f * H, 0.2f * H, red);
    FillPolygon(c, Star({0.83f * H, 0.5f * H}, 0.125f * H, 0.125f * H * 0.382f, 5, 180), {1, 1, 1, 1});
}

void FlagPortugal(Canvas& c) {
    const float W = float(c.Width()), H = float(c.Height());
    const Color green = ColorFromBytes(0, 102, 0), red = ColorFromBytes(255, 0, 0);
    const Color yellow = ColorFromBytes(255, 221, 0), blue = ColorFromBytes(0, 51, 153);
    c.FillRect(0, 0, W * 0.4f, H, green);
    c.FillRect(W * 0.4f, 0, W * 0.6f, H, red);
    const Pt mid{W * 0.4f, H * 0.5f};
    const float r = H * 0.26f;
    // The armillary sphere: a ring with its bands, the shield over it.
    c.Ring(mid.x, mid.y, r, H * 0.05f, yellow);
    for (float tilt : {-20.0f, 20.0f})
        FillBand(c, Ellipse(mid, r, r * 0.32f, tilt), Ellipse(mid, r * 0.93f, r * 0.2f, tilt), yellow);
    c.FillRoundedRect(mid.x - r * 0.62f, mid.y - r * 0.7f, r * 1.24f, r * 1.45f, r * 0.45f, {1, 1, 1, 1});
    c.FillRoundedRect(mid.x - r * 0.5f, mid.y - r * 0.58f, r * 1.0f, r * 1.2f, r * 0.38f, red);
    c.FillRoundedRect(mid.x - r * 0.3f, mid.y - r * 0.36f, r * 0.6f, r * 0.74f, r * 0.22f, {1, 1, 1, 1});
    for (Pt q : {Pt{0, -0.2f}, Pt{-0.16f, 0}, Pt{0, 0}, Pt{0.16f, 0}, Pt{0, 0.2f}}) {
        c.FillCircle(mid.x + q.x * r, mid.y + q.y * r, r * 0.07f, blue);
    }
}

void FlagVietnam(Canvas& c) {
    const float W = float(c.Width()), H = float(c.Height());
    c.Clear(ColorFromBytes(218, 37, 29));
    FillPolygon(c, Star({W / 2, H / 2}, H * 0.3f, H * 0.3f * 0.382f, 5, -90), ColorFromBytes(255, 255, 0));
}

void MakeFlags(RenderDevice& device, float density) {
    const int w = std::max(12, int(std::lround(120 * density))), h = w * 2 / 3;
    Canvas mask(w, h);
    mask.FillRoundedRect(0, 0, float(w), float(h), float(h) * 0.12f, {1, 1, 1, 1});
    struct Flag {
        const char* name;
        void (*draw)(Canvas&);
    };
    const Flag flags[] = {{"kr", FlagKorea},  {"um", FlagStates},   {"cn", FlagChina},  {"ru", FlagRussia},
                          {"tr", FlagTurkey}, {"pt", FlagPortugal}, {"vn", FlagVietnam}};
    for (const Flag& f : flags) {
        Canvas c(w, h);
        f.draw(c);
        AddSprite(device, f.name, Masked(c, mask));
    }
}

}  // namespace

// ---- The scene ----------------------------------------------------------------------------------

namespace {

Color WithAlphaOf(Color c, float a) { return {c.r, c.g, c.b, a}; }

// The play field's ball pictures: the shop shows the same sprites the balls are drawn with.
std::string BallSpriteName(int type) { return "ball_" + std::to_string(type); }

namespace look {
constexpr Color kText{0.96f, 0.97f, 1.0f, 1};
constexpr Color kMuted{0.62f, 0.67f, 0.82f, 1};
constexpr Color kGold{1.0f, 0.78f, 0.24f, 1};
constexpr Color kGoldInk{0.25f, 0.14f, 0.0f, 1};
constexpr Color kPrimary{0.16f, 0.74f, 0.98f, 1};
constexpr Color kPanel{0.12f, 0.15f, 0.3f, 0.92f};
constexpr Color kCyan{0.22f, 0.84f, 1.0f, 1};
}  // namespace look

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
          k(ArtScale()) {}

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
                              {.color = color, .alignment = align});
        if (lm) lm->AddLanguageLabel(number, l);
        return l;
    }
    static float ArtScale() { return std::max(0.5f, float(Screen::height()) / 1280.0f); }
};

// The carousel: one item per ball type, named by its number, with its price under it.
void BuildCarousel(const ShopKit& b, Object* content, BallListShopManager* shop) {
    const float y = 200;
    // The centre slot stands out: a soft glow and a ring the centred ball sits in.
    b.ui.Sprite("CenterGlow", content, {0, y, 0}, "glow", {420, 420},
                {.color = WithAlphaOf(look::kCyan, 0.28f)});
    b.ui.Sprite("CenterRing", content, {0, y, 0}, "ring", {kItemSize + 36, kItemSize + 36},
                {.color = WithAlphaOf(look::kCyan, 0.55f)});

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
        UILabel* price = b.ui.Label("Price", ball->gameObject(), {14, -kItemSize / 2 - 44, 0}, "", 32,
                                    b.Line(32, kItemSize), {.color = look::kText});
        b.ui.Sprite("Coin", price->gameObject(), {-62, 0, 0}, "coin", {34, 34});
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
        b.Text("Caption", row, {-w / 2 + 100 + (w - 260) / 2, 0, 0}, r.number, 30, look::kText, w - 260,
               TextAlign::Left);
        *r.value = b.ui.Label("Value", row, {w / 2 - 80, 0, 0}, "+0", 38, b.Line(38, 120),
                              {.color = look::kGold, .alignment = TextAlign::Right});
    }
}

void BuildButtons(const ShopKit& b, Object* content, BallListShopManager* shop) {
    const Vector2 size{std::min(b.W - 120, 440.0f), 120};
    const Vector3 at{0, -370, 0};
    const ObjectRef target = shop->gameObject()->ref();
    Object* buy = b.ui.Button("BuyButton", content, at, "ui_btn", size,
                              {.color = look::kGold, .sliceBorder = 32 * b.k}, "BuyBall", {}, target)
                      ->gameObject();
    b.ui.Sprite("Icon", buy, {-size.x / 2 + 56, 2, 0}, "coin", {56, 56});
    b.Text("Label", buy, {22, 2, 0}, kStringBuy, 40, look::kGoldInk, size.x - 130);
    shop->m_BallBuyButton = buy;

    Object* play = b.ui.Button("PlayButton", content, at, "ui_btn", size,
                               {.color = look::kPrimary, .sliceBorder = 32 * b.k}, "GameStart", {}, target)
                       ->gameObject();
    b.ui.Sprite("Icon", play, {-size.x / 2 + 56, 2, 0}, "icon_play", {52, 52}, {.color = look::kText});
    b.Text("Label", play, {22, 2, 0}, kStringPlay, 40, look::kText, size.x - 130);
    shop->m_BallPlayButton = play;
    buy->SetActive(false);
}

void BuildGold(const ShopKit& b, Object* shopScreen, BallListShopManager* shop, UIManager* ui) {
    // Under the title, which takes the top row in every language.
    UIButton* button = b.ui.Button("Gold", shopScreen, {0, 640 - 168, 0}, "ui_pill", {220, 72},
                                   {.sliceBorder = 31 * b.k}, "ShowGoldShop", {}, ui->gameObject()->ref());
    button->hitSize = {220, 92};
    Object* pill = button->gameObject();
    b.ui.Sprite("Coin", pill, {-110 + 16 + 18, 0, 0}, "coin", {36, 36});
    shop->m_MyGoldLabel = b.ui.Label("MyGold", pill, {22, 0, 0}, "0", 30, b.Line(30, 146),
                                     {.color = look::kGold, .alignment = TextAlign::Left});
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
    if (!SpriteLibrary::Has("kr"))
        MakeFlags(app.device(), ShopKit::ArtScale() * app.device().PixelDensity());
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
