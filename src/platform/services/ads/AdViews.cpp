// House-ad layout: a dark card with the game's art, its name and line, an install pill and the
// "Ad" badge; full-screen views add a close button that is always there and, when rewarded, a
// countdown that turns into "Reward earned" with a second close button.
#include "platform/services/ads/AdViews.h"

#include <algorithm>
#include <vector>

#include "platform/core/Layers.h"
#include "platform/core/Scene.h"
#include "platform/services/ads/LocalAdNetwork.h"
#include "platform/ui/UIBuild.h"
#include "platform/ui/UIBackHandler.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UISprite.h"

namespace velk {
namespace {

const Color kCard{0.105f, 0.115f, 0.17f, 0.98f};
const Color kText{1, 1, 1, 1};
const Color kSubText{0.74f, 0.77f, 0.85f, 1};
const Color kBadge{0.98f, 0.78f, 0.22f, 1};
const Color kBadgeText{0.1f, 0.08f, 0.02f, 1};

Object* Node(Scene& scene, const char* name, Object* parent, Vector3 pos) {
    return CreateUIObject(scene, name, parent, pos);
}

UISprite* Sprite(Object* o, const std::string& sprite, Color color, Vector2 size, int depth, float slice = 0) {
    return AddUISprite(o, sprite, color, size, depth, slice);
}

UILabel* Label(Scene& scene, Object* parent, const char* name, Vector3 pos, int fontSize, Color color, Vector2 size,
               int depth, TextAlign align = TextAlign::Center) {
    UILabel* l = AddUILabel(Node(scene, name, parent, pos), fontSize, color, size, depth, align);
    l->language = LanguageHint::English;
    // An ad's copy never runs out of its box, however narrow the screen.
    l->shrinkToFit = true;
    return l;
}

void SetText(Object* view, const char* path, const std::string& text) { SetUILabelText(view, path, text); }

void SetSprite(Object* view, const char* path, const std::string& sprite, const Color* color = nullptr) {
    if (!view) return;
    if (Object* o = view->Find(path)) {
        if (auto* s = o->GetComponent<UISprite>()) {
            s->spriteName = sprite;
            if (color) s->color = *color;
        }
    }
}

void Badge(Scene& scene, Object* parent, Vector3 pos, Vector2 size, int fontSize, int depth) {
    Object* badge = Node(scene, "AdBadge", parent, pos);
    Sprite(badge, "rounded", kBadge, size, depth, 8);
    Label(scene, badge, "Text", {0, 0, 0}, fontSize, kBadgeText, size, depth + 1)->text = "Ad";
}

Object* Pill(Scene& scene, Object* parent, const char* name, Vector3 pos, Vector2 size, Color color, int fontSize,
             const char* text, const char* handler, int depth) {
    Object* o = Node(scene, name, parent, pos);
    Sprite(o, "rounded", color, size, depth, 12);
    Label(scene, o, "Text", {0, 0, 0}, fontSize, kText, size, depth + 1)->text = text;
    if (handler) o->AddComponent<UIButton>()->handler = handler;
    return o;
}

}  // namespace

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
    const bool strip = size == AdSize::Banner;
    const float h = strip ? kBannerHeight : kMediumRectangleHeight;
    const float w = width;
    const int d = kAdBannerDepth;
    Object* root = Node(scene, strip ? "Ad Banner" : "Ad Medium Rectangle", parent, {0, 0, 0});
    Sprite(root, "rounded", kCard, {w, h}, d, 12)->raycastTarget = true;
    // A tap anywhere on a banner is a tap on the advertised game.
    root->AddComponent<UIButton>()->handler = "AdOpenStore";
    root->AddComponent<AdViewControl>();
    if (strip) {
        const float icon = h - 24;
        Sprite(Node(scene, "Icon", root, {-w / 2 + 12 + icon / 2, 0, 0}), ad.iconSprite, {1, 1, 1, 1}, {icon, icon},
               d + 1);
        const float textLeft = -w / 2 + 24 + icon;
        const float textWidth = std::max(60.0f, w - (24 + icon) - 172);
        Label(scene, root, "Name", {textLeft + textWidth / 2, 17, 0}, 30, kText, {textWidth, 38}, d + 1,
              TextAlign::Left);
        Label(scene, root, "Tagline", {textLeft + textWidth / 2, -19, 0}, 21, kSubText, {textWidth, 30}, d + 1,
              TextAlign::Left);
        Pill(scene, root, "Install", {w / 2 - 12 - 70, 0, 0}, {140, 56}, ad.accent, 26, "Install", nullptr, d + 1);
        Badge(scene, root, {-w / 2 + 24, h / 2 - 14, 0}, {36, 22}, 15, d + 3);
    } else {
        const float heroH = 290;
        Sprite(Node(scene, "Hero", root, {0, h / 2 - 12 - heroH / 2, 0}), ad.heroSprite, {1, 1, 1, 1},
               {w - 24, heroH}, d + 1, 0);
        const float icon = 84;
        const float rowY = h / 2 - 12 - heroH - 16 - icon / 2;
        Sprite(Node(scene, "Icon", root, {-w / 2 + 24 + icon / 2, rowY, 0}), ad.iconSprite, {1, 1, 1, 1},
               {icon, icon}, d + 1);
        const float textLeft = -w / 2 + 40 + icon;
        const float textWidth = w - 64 - icon;
        Label(scene, root, "Name", {textLeft + textWidth / 2, rowY + 18, 0}, 34, kText, {textWidth, 42}, d + 1,
              TextAlign::Left);
        Label(scene, root, "Tagline", {textLeft + textWidth / 2, rowY - 20, 0}, 22, kSubText, {textWidth, 30}, d + 1,
              TextAlign::Left);
        Pill(scene, root, "Install", {0, -h / 2 + 14 + 32, 0}, {w - 48, 60}, ad.accent, 28, "Install", nullptr, d + 1);
        Badge(scene, root, {-w / 2 + 34, h / 2 - 26, 0}, {44, 26}, 17, d + 3);
    }
    SetBannerContent(root, ad);
    return root;
}

void SetBannerContent(Object* view, const HouseAd& ad) {
    SetText(view, "Name", ad.name);
    SetText(view, "Tagline", ad.tagline);
    SetSprite(view, "Icon", ad.iconSprite);
    SetSprite(view, "Hero", ad.heroSprite);
    SetSprite(view, "Install", "rounded", &ad.accent);
}

Object* BuildFullScreenView(Scene& scene, Object* parent, bool rewarded, float screenWidth, const HouseAd& ad) {
    const int d = kAdFullScreenDepth;
    const float top = 640;
    Object* root = Node(scene, rewarded ? "Rewarded Ad" : "Interstitial Ad", parent, {0, 0, 0});
    root->AddComponent<AdViewControl>();
    // Far larger than any screen: nothing of the game shows or takes a press around it.
    Sprite(Node(scene, "Backdrop", root, {0, 0, 0}), "white", {0.03f, 0.035f, 0.06f, 0.97f}, {6000, 6000}, d)
        ->raycastTarget = true;

    const float cardW = std::min(screenWidth - 48, 640.0f);
    const float cardH = 900;
    Object* card = Node(scene, "Card", root, {0, -20, 0});
    Sprite(card, "rounded", kCard, {cardW, cardH}, d + 1, 16);
    const float heroH = 440;
    Sprite(Node(scene, "Hero", card, {0, cardH / 2 - 16 - heroH / 2, 0}), ad.heroSprite, {1, 1, 1, 1},
           {cardW - 32, heroH}, d + 2);
    const float icon = 128;
    const float rowY = cardH / 2 - 16 - heroH - 24 - icon / 2;
    Sprite(Node(scene, "Icon", card, {-cardW / 2 + 32 + icon / 2, rowY, 0}), ad.iconSprite, {1, 1, 1, 1},
           {icon, icon}, d + 3);
    const float textLeft = -cardW / 2 + 56 + icon;
    const float textWidth = cardW - 88 - icon;
    Label(scene, card, "Name", {textLeft + textWidth / 2, rowY + 26, 0}, 50, kText, {textWidth, 62}, d + 3,
          TextAlign::Left)
        ->text = ad.name;
    Label(scene, card, "Tagline", {textLeft + textWidth / 2, rowY - 30, 0}, 27, kSubText, {textWidth, 36}, d + 3,
          TextAlign::Left)
        ->text = ad.tagline;
    Pill(scene, card, "Install", {0, rowY - icon / 2 - 90, 0}, {cardW - 64, 100}, ad.accent, 40, "Install",
         "AdOpenStore", d + 3);
    if (rewarded) {
        // Shown once the reward is earned.
        Object* done = Pill(scene, card, "Done", {0, -cardH / 2 + 32 + 48, 0}, {cardW - 64, 96},
                            {0.26f, 0.28f, 0.36f, 1}, 38, "Close", "AdClose", d + 3);
        done->SetActive(false);
    } else {
        Label(scene, card, "Footer", {0, -cardH / 2 + 60, 0}, 22, kSubText, {cardW - 64, 30}, d + 3)->text =
            "Sponsored \u00b7 from the same makers";
    }

    // The close button is there from the first frame: a view never traps the player.
    Object* close = Node(scene, "Close", root, {screenWidth / 2 - 58, top - 62, 0});
    Sprite(close, "circle", {1, 1, 1, 0.18f}, {76, 76}, d + 4);
    Label(scene, close, "Text", {0, 3, 0}, 52, kText, {76, 76}, d + 5)->text = "\u00d7";
    close->AddComponent<UIButton>()->handler = "AdClose";
    Badge(scene, root, {-screenWidth / 2 + 58, top - 62, 0}, {64, 34}, 22, d + 4);

    if (rewarded) {
        Label(scene, root, "Status", {0, top - 62, 0}, 32, kText, {screenWidth - 260, 44}, d + 4);
        const float barW = screenWidth - 96;
        Sprite(Node(scene, "ProgressBack", root, {0, top - 118, 0}), "white", {1, 1, 1, 0.14f}, {barW, 8}, d + 4);
        Sprite(Node(scene, "Progress", root, {-barW / 2, top - 118, 0}), "white", ad.accent, {0, 8}, d + 5);
    }
    return root;
}

static void MarkDeepestFirst(Scene& scene, Object* o) {
    for (Object* child : std::vector<Object*>(o->children())) MarkDeepestFirst(scene, child);
    scene.Destroy(o);
}

void DestroyAdView(Object* view) {
    if (!view || view->destroyed() || !view->scene()) return;
    MarkDeepestFirst(*view->scene(), view);
}

void SetRewardCountdown(Object* view, int secondsLeft, float fraction) {
    SetText(view, "Status", "Reward in " + std::to_string(std::max(secondsLeft, 0)));
    if (!view) return;
    Object* back = view->Find("ProgressBack");
    Object* bar = view->Find("Progress");
    if (!back || !bar) return;
    const float barW = back->GetComponent<UISprite>()->size.x;
    const float w = barW * std::clamp(fraction, 0.0f, 1.0f);
    bar->GetComponent<UISprite>()->size.x = w;
    bar->SetLocalPosition({-barW / 2 + w / 2, back->localPosition().y, 0});
}

void SetRewardEarned(Object* view) {
    SetRewardCountdown(view, 0, 1);
    SetText(view, "Status", "Reward earned");
    if (!view) return;
    if (Object* done = view->Find("Card/Done")) done->SetActive(true);
}

}  // namespace velk
