// House-ad layout: a dark card with the game's art, its name and line, an install pill and the
// "Ad" badge; full-screen views add a close button that is always there and, when rewarded, a
// countdown that turns into "Reward earned" with a second close button.
#include "platform/services/ads/AdViews.h"

#include <algorithm>
#include <vector>

#include "platform/core/Scene.h"
#include "platform/services/SystemText.h"
#include "platform/services/ads/LocalAdNetwork.h"
#include "platform/ui/UIBuilder.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIEdit.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UISprite.h"
#include "platform/ui/PanelTheme.h"
#include "platform/ui/UISystem.h"

namespace velk {
namespace {

const PanelTheme& Theme() { return PanelTheme::Current(); }

// Dark or light text, whichever reads better on `fill` (a bright accent takes dark text).
Color TextOn(Color fill) {
    // These are the Rec. 709 luma weights, in which green counts most and blue least. A fill of
    // (0.4, 0.5, 0.9) gives 0.085 + 0.358 + 0.065 = 0.508, just above the threshold, so it takes
    // dark text.
    const float luma = 0.2126f * fill.r + 0.7152f * fill.g + 0.0722f * fill.b;
    return luma > 0.5f ? Color{0.06f, 0.05f, 0.08f, 1} : Color{1, 1, 1, 1};
}

// Does nothing when the view is null, the path finds no object or the object has no sprite. That
// lets one caller serve layouts with different parts. A null `color` leaves the tint as it was.
void SetSprite(Object* view, const char* path, const std::string& sprite, const Color* color = nullptr) {
    if (!view) return;
    if (Object* o = view->Find(path)) {
        if (auto* s = o->GetComponent<UISprite>()) {
            s->spriteName = sprite;
            if (color) s->color = *color;
        }
    }
}

// The "Ad" mark: as wide as its word needs in the system's language ("Anúncio", "Реклама"), never
// narrower than `size`, growing to the right of where its left edge stands.
void Badge(const UIBuilder& ui, Object* parent, Vector3 pos, Vector2 size, int fontSize, int depth) {
    const PanelTheme& t = Theme();
    const std::string& word = SystemText(SystemTextId::AdBadge);
    if (FontLibrary* fonts = UILabel::fonts()) {
        // Measured at one pixel a unit: the word's width in UI units, with room either side.
        const TextImage m = fonts->MeasureText(word, fontSize, SystemLanguageHint(CurrentSystemLanguage()));
        const float needed = m.ink.width + 0.9f * float(fontSize);
        if (needed > size.x) {
            pos.x += (needed - size.x) / 2;
            size.x = needed;
        }
    }
    Object* badge = ui.Sprite("AdBadge", parent, pos, t.buttonSprite, size,
                              {.color = t.accent, .depth = depth, .sliceBorder = std::min(t.buttonSlice, size.y / 2)})
                        ->gameObject();
    ui.Label("Text", badge, {0, 0, 0}, word, fontSize, size, {.color = t.accentText, .depth = depth + 1});
}

// Without a handler the pill is only a picture of a button (a banner takes the tap as a whole).
Object* Pill(const UIBuilder& ui, Object* parent, const char* name, Vector3 pos, Vector2 size, Color color,
             int fontSize, const char* text, const char* handler, int depth) {
    const PanelTheme& t = Theme();
    const SpriteStyle look{.color = color, .depth = depth, .sliceBorder = t.buttonSlice};
    Object* o = handler ? ui.Button(name, parent, pos, t.buttonSprite, size, look, handler)->gameObject()
                        : ui.Sprite(name, parent, pos, t.buttonSprite, size, look)->gameObject();
    // The box is 16 narrower than the pill, which leaves 8 free at each end, and one depth step
    // higher so that the text lies over the fill.
    ui.Label("Text", o, {0, 2, 0}, text, fontSize, {size.x - 16, size.y}, {.color = TextOn(color), .depth = depth + 1});
    return o;
}

// An ad's copy never runs out of its box, however narrow the screen.
// It speaks the system's language, chrome and line alike; only the game's name is its own.
void FitCopy(Object* view) {
    std::vector<UILabel*> labels;
    view->GetComponentsInChildren(labels, true);
    const LanguageHint system = SystemLanguageHint(CurrentSystemLanguage());
    for (UILabel* l : labels) {
        l->language = l->gameObject()->name() == "Name" ? LanguageHint::English : system;
        l->shrinkToFit = true;
    }
}

}  // namespace

// A known handler name counts as handled even while `onAction` is empty; other names return false.
bool AdViewControl::CallHandler(std::string_view handler, const std::string&) {
    if (handler == "AdClose") {
        if (onAction) onAction("close");
        return true;
    }
    if (handler == "AdOpenStore") {
        if (onAction) onAction("click");
        return true;
    }
    return false;
}

Object* BuildBannerView(Scene& scene, Object* parent, AdSize size, float width, const HouseAd& ad) {
    const UIBuilder ui(scene);
    const bool strip = size == AdSize::Banner;
    const float h = strip ? kBannerHeight : kMediumRectangleHeight;
    const float w = width;
    const int d = UISystem::OverlayDepth::kAdBanner;
    const PanelTheme& t = Theme();
    const Color kText = t.text, kSubText = t.subText;
    // A tap anywhere on a banner is a tap on the advertised game.
    Object* root =
        ui.Button(strip ? "Ad Banner" : "Ad Medium Rectangle", parent, {0, 0, 0}, t.cardSprite, {w, h},
                  {.color = t.cardColor, .depth = d, .sliceBorder = std::min(t.cardSlice, h / 3), .raycastTarget = true},
                  "AdOpenStore")
            ->gameObject();
    root->AddComponent<AdViewControl>();
    root->GetComponent<UIButton>()->pointerOnly = true;
    const LabelStyle name{.color = kText, .depth = d + 1, .alignment = TextAlign::Left};
    const LabelStyle tagline{.color = kSubText, .depth = d + 1, .alignment = TextAlign::Left};
    if (strip) {
        const float icon = h - 24;
        ui.Sprite("Icon", root, {-w / 2 + 12 + icon / 2, 0, 0}, ad.iconSprite, {icon, icon},
                  {.depth = d + 1});
        const float textLeft = -w / 2 + 24 + icon;
        const float textWidth = std::max(60.0f, w - (24 + icon) - 172);
        ui.Label("Name", root, {textLeft + textWidth / 2, 17, 0}, "", 30, {textWidth, 38}, name);
        ui.Label("Tagline", root, {textLeft + textWidth / 2, -19, 0}, "", 21, {textWidth, 30}, tagline);
        Pill(ui, root, "Install", {w / 2 - 12 - 70, 0, 0}, {140, 56}, ad.accent, 26,
             SystemText(SystemTextId::Install).c_str(), nullptr, d + 1);
        Badge(ui, root, {-w / 2 + 30, h / 2 - 14, 0}, {52, 22}, 15, d + 3);
    } else {
        const float heroH = 290;
        ui.Sprite("Hero", root, {0, h / 2 - 12 - heroH / 2, 0}, ad.heroSprite, {w - 24, heroH},
                  {.depth = d + 1});
        const float icon = 84;
        const float rowY = h / 2 - 12 - heroH - 16 - icon / 2;
        ui.Sprite("Icon", root, {-w / 2 + 24 + icon / 2, rowY, 0}, ad.iconSprite, {icon, icon},
                  {.depth = d + 1});
        const float textLeft = -w / 2 + 40 + icon;
        const float textWidth = w - 64 - icon;
        ui.Label("Name", root, {textLeft + textWidth / 2, rowY + 18, 0}, "", 34, {textWidth, 42}, name);
        ui.Label("Tagline", root, {textLeft + textWidth / 2, rowY - 20, 0}, "", 22, {textWidth, 30}, tagline);
        Pill(ui, root, "Install", {0, -h / 2 + 14 + 32, 0}, {w - 48, 60}, ad.accent, 28,
             SystemText(SystemTextId::Install).c_str(), nullptr, d + 1);
        Badge(ui, root, {-w / 2 + 34, h / 2 - 26, 0}, {44, 26}, 17, d + 3);
    }
    FitCopy(root);
    SetBannerContent(root, ad);
    return root;
}

// Serves both a banner just built and one already on screen when another load brings a new ad. It
// finds the parts by the names BuildBannerView gave them; a strip has no "Hero", so that step is
// skipped there.
void SetBannerContent(Object* view, const HouseAd& ad) {
    SetText(view, "Name", ad.name);
    SetText(view, "Tagline", ad.tagline);
    SetSprite(view, "Icon", ad.iconSprite);
    SetSprite(view, "Hero", ad.heroSprite);
    SetSprite(view, "Install", Theme().buttonSprite, &ad.accent);
    if (Object* install = view ? view->Find("Install") : nullptr) {
        // The pill has just taken the new ad's accent, which may lie on the other side of the
        // brightness threshold, so the text colour is chosen again.
        if (UILabel* l = FindLabel(install, "Text")) l->color = TextOn(ad.accent);
    }
}

Object* BuildFullScreenView(Scene& scene, Object* parent, bool rewarded, float screenWidth, const HouseAd& ad) {
    const UIBuilder ui(scene);
    const int d = UISystem::OverlayDepth::kAdFullScreen;
    const float top = 640;
    const PanelTheme& t = Theme();
    const Color kText = t.text, kSubText = t.subText;
    Object* root = ui.Group(rewarded ? "Rewarded Ad" : "Interstitial Ad", parent, {0, 0, 0});
    root->AddComponent<AdViewControl>();
    // Far larger than any screen and opaque: nothing of the game or of a banner shows through, and
    // nothing takes a press around it.
    ui.Sprite("Backdrop", root, {0, 0, 0}, "white", {6000, 6000},
              {.color = {t.backdrop.r, t.backdrop.g, t.backdrop.b, 1}, .depth = d, .raycastTarget = true});

    const float cardW = std::min(screenWidth - t.margin, t.maxCardWidth);
    const float cardH = 900;
    Object* card = ui.Sprite("Card", root, {0, -20, 0}, t.cardSprite, {cardW, cardH},
                             {.color = t.cardColor, .depth = d + 1, .sliceBorder = t.cardSlice})
                       ->gameObject();
    const float heroH = 440;
    ui.Sprite("Hero", card, {0, cardH / 2 - 16 - heroH / 2, 0}, ad.heroSprite, {cardW - 32, heroH},
              {.depth = d + 2});
    const float icon = 128;
    const float rowY = cardH / 2 - 16 - heroH - 24 - icon / 2;
    ui.Sprite("Icon", card, {-cardW / 2 + 32 + icon / 2, rowY, 0}, ad.iconSprite, {icon, icon},
              {.depth = d + 3});
    const float textLeft = -cardW / 2 + 56 + icon;
    const float textWidth = cardW - 88 - icon;
    ui.Label("Name", card, {textLeft + textWidth / 2, rowY + 26, 0}, ad.name, 50, {textWidth, 62},
             {.color = kText, .depth = d + 3, .alignment = TextAlign::Left});
    ui.Label("Tagline", card, {textLeft + textWidth / 2, rowY - 30, 0}, ad.tagline, 27, {textWidth, 36},
             {.color = kSubText, .depth = d + 3, .alignment = TextAlign::Left});
    Object* install = Pill(ui, card, "Install", {0, rowY - icon / 2 - 90, 0}, {cardW - 64, 100}, ad.accent, 40,
                           SystemText(SystemTextId::Install).c_str(), "AdOpenStore", d + 3);
    install->GetComponent<UIButton>()->pointerOnly = true;
    if (rewarded) {
        // Shown once the reward is earned.
        Object* done = Pill(ui, card, "Done", {0, -cardH / 2 + 32 + 48, 0}, {cardW - 64, 96}, t.secondary, 38,
                            SystemText(SystemTextId::Close).c_str(), "AdClose", d + 3);
        done->SetActive(false);
    } else {
        ui.Label("Footer", card, {0, -cardH / 2 + 60, 0}, SystemText(SystemTextId::Sponsored), 22,
                 {cardW - 64, 30}, {.color = kSubText, .depth = d + 3});
    }

    // The close button is there from the first frame: a view never traps the player.
    const float edge = std::min(screenWidth, cardW + 48) / 2;
    BuildThemedCloseButton(ui, root, {edge - 50, top - 62, 0}, 76, d + 4, "AdClose")
        ->GetComponent<UIButton>()
        ->primary = true;
    Badge(ui, root, {-edge + 70, top - 62, 0}, {104, 36}, 22, d + 4);

    if (rewarded) {
        ui.Label("Status", root, {0, top - 62, 0}, "", 32, {2 * edge - 260, 44},
                 {.color = kText, .depth = d + 4});
        const float barW = 2 * edge - 96;
        ui.Sprite("ProgressBack", root, {0, top - 118, 0}, "white", {barW, 8},
                  {.color = {1, 1, 1, 0.14f}, .depth = d + 4});
        ui.Sprite("Progress", root, {-barW / 2, top - 118, 0}, "white", {0, 8},
                  {.color = ad.accent, .depth = d + 5});
    }
    FitCopy(root);
    return root;
}

static void MarkDeepestFirst(Scene& scene, Object* o) {
    // Walks a copy of the list, so the loop does not depend on the children staying put while they
    // are destroyed. A pill's "Text" is marked before the pill, and the pill before its card.
    for (Object* child : std::vector<Object*>(o->children())) MarkDeepestFirst(scene, child);
    scene.Destroy(o);
}

void DestroyAdView(Object* view) {
    // Null, destroyed and sceneless views are ignored, so callers can pass what an ObjectRef gives
    // without checking it.
    if (!view || view->destroyed() || !view->scene()) return;
    MarkDeepestFirst(*view->scene(), view);
}

void SetRewardCountdown(Object* view, int secondsLeft, float fraction) {
    SetText(view, "Status", FillSystemText(SystemTextId::RewardIn, std::to_string(std::max(secondsLeft, 0))));
    if (!view) return;
    Object* back = view->Find("ProgressBack");
    Object* bar = view->Find("Progress");
    // Without both bar parts, as in an interstitial, there is nothing to scale.
    if (!back || !bar) return;
    const float barW = back->GetComponent<UISprite>()->size.x;
    const float w = barW * std::clamp(fraction, 0.0f, 1.0f);
    bar->GetComponent<UISprite>()->size.x = w;
    // The sprite is placed by its centre, so it must move as it widens to keep its left end still.
    // With a track of 600 and a fraction of 0.25 the bar is 150 wide at x = -225, and its left end
    // stays at -300.
    bar->SetLocalPosition({-barW / 2 + w / 2, back->localPosition().y, 0});
}

void SetRewardEarned(Object* view) {
    // Fills the bar, but also writes a countdown of 0 to "Status", so the earned text has to be
    // set after it.
    SetRewardCountdown(view, 0, 1);
    SetText(view, "Status", SystemText(SystemTextId::RewardEarned));
    if (!view) return;
    if (Object* done = view->Find("Card/Done")) done->SetActive(true);
}

}  // namespace velk
