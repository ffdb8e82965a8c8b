// The one theme of the platform's panels, and the close button they share.
#include "platform/ui/PanelTheme.h"

#include "platform/ui/UIBuilder.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UISprite.h"

namespace velk {
namespace {
PanelTheme& Theme() {
    static PanelTheme theme;
    return theme;
}
}  // namespace

const PanelTheme& PanelTheme::Current() { return Theme(); }
void PanelTheme::Set(const PanelTheme& theme) { Theme() = theme; }

Object* BuildThemedCloseButton(const UIBuilder& ui, Object* parent, Vector3 pos, float diameter, int depth,
                               const std::string& handler) {
    const PanelTheme& t = PanelTheme::Current();
    UIButton* b = ui.Button("Close", parent, pos, t.roundSprite, {diameter, diameter},
                            {.color = t.closeColor, .depth = depth}, handler);
    if (diameter < 88) b->hitSize = {88, 88};
    Object* o = b->gameObject();
    if (!t.closeIcon.empty()) {
        ui.Sprite("Icon", o, {0, 2, 0}, t.closeIcon, {diameter * 0.58f, diameter * 0.58f},
                  {.color = t.text, .depth = depth + 1});
    } else {
        ui.Label("Text", o, {0, 3, 0}, "\u00d7", int(diameter * 0.68f), {diameter, diameter},
                 {.color = t.text, .depth = depth + 1});
    }
    return o;
}

}  // namespace velk
