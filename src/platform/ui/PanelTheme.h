// The skin of the platform's own panels (share chooser, leaderboard, ad views): sprites, colours and
// type sizes handed over by the app, so those panels look like the game they stand over.
#pragma once

#include <string>

#include "platform/core/Math.h"
#include "platform/render/Color.h"

namespace velk {

struct PanelTheme {
    // The card of a panel: a nine-sliced sprite and its tint.
    std::string cardSprite = "rounded";
    float cardSlice = 16;
    Color cardColor{0.105f, 0.115f, 0.17f, 0.99f};
    // Buttons: one sliced sprite tinted per kind.
    std::string buttonSprite = "rounded";
    float buttonSlice = 12;
    Color primary{0.24f, 0.45f, 0.85f, 1};
    Color secondary{0.32f, 0.33f, 0.4f, 1};
    Color textOnPrimary{1, 1, 1, 1};
    // A round button with the close icon on it; no icon: a multiplication sign.
    std::string roundSprite = "circle";
    std::string closeIcon;
    Color closeColor{1, 1, 1, 0.16f};
    // The dim layer over what the panel covers, and the words.
    Color backdrop{0.02f, 0.025f, 0.05f, 0.92f};
    Color text{1, 1, 1, 1};
    Color subText{0.72f, 0.75f, 0.84f, 1};
    Color accent{0.98f, 0.78f, 0.22f, 1};
    Color accentText{0.1f, 0.08f, 0.02f, 1};  // on the accent
    // The mark of a leaderboard score verified by its replay; no icon: a check-mark glyph.
    std::string verifiedIcon;
    Color verified{0.36f, 0.93f, 0.55f, 1};
    // The widest a card may be; on wider screens it stays centred with the game's margins.
    float maxCardWidth = 640;
    float margin = 40;

    static const PanelTheme& Current();
    static void Set(const PanelTheme& theme);
};

class Object;
class UIBuilder;

// The theme's round close button at `pos` under `parent`, bound to `handler`.
Object* BuildThemedCloseButton(const UIBuilder& ui, Object* parent, Vector3 pos, float diameter, int depth,
                               const std::string& handler);

}  // namespace velk
