// The chooser's widgets: a dimmed backdrop over the game, a panel with the title, one button per
// target and a close button.
#include "platform/services/share/ShareChooser.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/render/Screen.h"
#include "platform/services/share/ShareService.h"
#include "platform/ui/UIBackHandler.h"
#include "platform/ui/UIBuilder.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIEdit.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UISprite.h"
#include "platform/ui/PanelTheme.h"
#include "platform/ui/UISystem.h"

namespace velk {
namespace {

constexpr float kPanelWidth = 600;
constexpr float kEntryWidth = 500;
constexpr float kEntryHeight = 96;
constexpr float kEntryStep = 116;
constexpr float kTitleHeight = 110;
constexpr float kMargin = 44;
constexpr int kDepth = UISystem::OverlayDepth::kShareChooser;

const char* const kTargetNames[] = {"copy", "mail", "link"};
const char* const kEntryObjects[] = {"Copy", "Mail", "Link"};

Object* AddEntry(const UIBuilder& ui, Object* panel, const char* name, const char* handler, const char* arg,
                 Color color) {
    const PanelTheme& t = PanelTheme::Current();
    Object* o = ui.Button(name, panel, {0, 0, 0}, t.buttonSprite, {kEntryWidth, kEntryHeight},
                          {.color = color, .depth = kDepth + 2, .sliceBorder = t.buttonSlice}, handler, arg)
                    ->gameObject();
    ui.Label("Label", o, {0, 2, 0}, "", 36, {kEntryWidth - 24, kEntryHeight},
             {.color = t.textOnPrimary, .depth = kDepth + 3});
    return o;
}

}  // namespace

ShareChooser* ShareChooser::Build(Scene& scene, Object* overlayRoot) {
    const UIBuilder ui(scene);
    Object* root = ui.Group(kObjectName, overlayRoot, {0, 0, 0});
    root->SetActive(false);
    auto* chooser = root->AddComponent<ShareChooser>();
    root->AddComponent<UIBackHandler>()->onBack = [ref = root->ref()] {
        if (Object* o = ref.Get()) {
            if (auto* c = o->GetComponent<ShareChooser>()) c->Dismiss();
        }
    };

    const PanelTheme& t = PanelTheme::Current();
    // Larger than any screen; it takes the presses that miss the panel, so none reaches the game.
    ui.Sprite("Backdrop", root, {0, 0, 0}, "white", {6000, 6000},
              {.color = t.backdrop, .depth = kDepth, .raycastTarget = true});

    Object* panel = ui.Sprite("Panel", root, {0, 0, 0}, t.cardSprite, {kPanelWidth, 400},
                              {.color = t.cardColor,
                               .depth = kDepth + 1,
                               .sliceBorder = t.cardSlice,
                               .raycastTarget = true})
                        ->gameObject();
    // A narrow screen keeps the theme's margins: the panel shrinks as a whole.
    const int sh = Screen::height();
    const float screenW = sh > 0 ? 1280.0f * static_cast<float>(Screen::width()) / static_cast<float>(sh) : 720.0f;
    const float fit = std::min(1.0f, (screenW - t.margin) / kPanelWidth);
    panel->SetLocalScale({fit, fit, 1});
    ui.Label("Title", panel, {0, 0, 0}, "", 44, {kPanelWidth - 160, 70}, {.color = t.text, .depth = kDepth + 2});
    BuildThemedCloseButton(ui, panel, {kPanelWidth / 2 - 56, 0, 0}, 72, kDepth + 2, "ShareClose")
        ->SetName("CloseIcon");
    for (int i = 0; i < 3; ++i) AddEntry(ui, panel, kEntryObjects[i], "ShareTarget", kTargetNames[i], t.primary);
    AddEntry(ui, panel, "Close", "ShareClose", "", t.secondary);
    return chooser;
}

void ShareChooser::Show(ShareService* service, const std::string& title, const std::vector<std::string>& targets,
                        const ShareLabels& labels) {
    m_service = service;
    Object* root = gameObject();
    Object* panel = root->Find("Panel");
    if (!panel) return;
    const std::string* texts[] = {&labels.copy, &labels.mail, &labels.link};
    int shown = 0;
    for (int i = 0; i < 3; ++i) {
        bool offered = false;
        for (const std::string& t : targets) offered = offered || t == kTargetNames[i];
        if (offered) ++shown;
    }
    // Laid out top to bottom: title, the offered entries, close; the panel fits them.
    float height = kMargin + kTitleHeight + static_cast<float>(shown + 1) * kEntryStep + kMargin / 2;
    if (auto* s = panel->GetComponent<UISprite>()) s->size = {kPanelWidth, height};
    float y = height / 2 - kMargin - kTitleHeight / 2;
    if (Object* t = panel->Find("Title")) {
        t->SetLocalPosition({0, y, 0});
        if (auto* l = t->GetComponent<UILabel>()) l->text = title;
    }
    if (Object* x = panel->Find("CloseIcon")) x->SetLocalPosition({kPanelWidth / 2 - 56, height / 2 - 60, 0});
    y -= kTitleHeight / 2 + kEntryStep / 2;
    for (int i = 0; i < 3; ++i) {
        Object* entry = panel->Find(kEntryObjects[i]);
        if (!entry) continue;
        bool offered = false;
        for (const std::string& t : targets) offered = offered || t == kTargetNames[i];
        entry->SetActive(offered);
        if (!offered) continue;
        SetText(entry, "Label", *texts[i]);
        entry->SetLocalPosition({0, y, 0});
        y -= kEntryStep;
    }
    if (Object* close = panel->Find("Close")) {
        SetText(close, "Label", labels.close);
        close->SetLocalPosition({0, y, 0});
    }
    root->SetActive(true);
}

void ShareChooser::Hide() { gameObject()->SetActive(false); }

void ShareChooser::Dismiss() {
    if (m_service) {
        m_service->Close();
    } else {
        Hide();
    }
}

bool ShareChooser::CallHandler(std::string_view handler, const std::string& arg) {
    if (handler == "ShareTarget") {
        if (m_service) {
            m_service->Choose(arg);
        } else {
            Hide();
        }
        return true;
    }
    if (handler == "ShareClose") {
        Dismiss();
        return true;
    }
    return false;
}

}  // namespace velk
