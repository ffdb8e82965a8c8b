// The link-code parts of the scene: a button on the online-services card, and two overlay dialogs
// (the code to show, the code to type) whose logic is LinkCodePage's.
#include "app/LinkCodeScene.h"

#include <string>

#include "frontend/LinkCodePage.h"
#include "frontend/UIManager.h"
#include "frontend/UIText.h"
#include "platform/core/Scene.h"
#include "platform/services/gameservice/GameService.h"
#include "platform/ui/UIBackHandler.h"
#include "platform/ui/UIBuilder.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UISprite.h"
#include "platform/ui/UISystem.h"

namespace velk {
namespace {

// The two dialogs stack upwards from this value: the backdrop at 14000, the card at 14001, buttons
// and the entry field at 14002, texts at 14003. A new part needs a step of its own in that order,
// or it may be drawn behind the card.
constexpr int kDepth = 14000;  // above the lobby's dialogs, below the service's leaderboard
const Color kCard{0.105f, 0.115f, 0.17f, 0.99f};
const Color kSubText{0.72f, 0.75f, 0.84f, 1};
const Color kButton{0.26f, 0.3f, 0.44f, 1};
const Color kCode{0.98f, 0.78f, 0.22f, 1};
const Vector2 kCardSize{520, 560};

// Every text goes three steps above kDepth, so it stays readable on a button as well as on the
// bare card.
UILabel* Label(const UIBuilder& ui, Object* parent, const char* name, Vector3 pos, int fontSize, Color color,
               Vector2 size, const std::string& text) {
    return ui.Label(name, parent, pos, text, fontSize, size, {.color = color, .depth = kDepth + 3});
}

// The handler is passed by name together with a ref to its target object, so the object given here
// must carry the component that answers to that name. The text is a child label of the same size
// as the button, centred on it.
void Button(const UIBuilder& ui, Object* parent, const char* name, Vector3 pos, Vector2 size, const char* handler,
            Object* target, const std::string& text) {
    UIButton* b = ui.Button(name, parent, pos, "rounded", size, {.color = kButton, .depth = kDepth + 2, .sliceBorder = 12},
                            handler, {}, target->ref());
    Label(ui, b->gameObject(), "Text", {0, 0, 0}, 30, {1, 1, 1, 1}, size, text);
}

// A hidden overlay dialog with a backdrop, a title and a close button; the back key closes it.
Object* Dialog(const UIBuilder& ui, Object* overlay, const char* name, const std::string& title,
               const char* closeHandler, LinkCodePage* page) {
    Object* root = ui.Group(name, overlay, {0, 0, 0}, false);
    // Far larger than the card and a raycast target, so presses beside the card land here and not
    // on the page underneath.
    ui.Sprite("Backdrop", root, {0, 0, 0}, "white", {6000, 6000},
              {.color = {0.02f, 0.025f, 0.05f, 0.85f}, .depth = kDepth, .raycastTarget = true});
    Object* card = ui.Sprite("Card", root, {0, 0, 0}, "rounded", kCardSize, {.color = kCard, .depth = kDepth + 1, .sliceBorder = 16})
                       ->gameObject();
    Label(ui, card, "Title", {0, kCardSize.y / 2 - 60, 0}, 40, {1, 1, 1, 1}, {kCardSize.x - 160, 56}, title);
    // With the card 520 by 560 the centre falls at (204, 224), which leaves 20 units between the
    // 72-unit button and the card's top and right edges.
    Button(ui, card, "Close", {kCardSize.x / 2 - 56, kCardSize.y / 2 - 56, 0}, {72, 72}, closeHandler,
           page->gameObject(), "\u00d7");
    // The closure below outlives this call, so it holds its own copy of the name instead of the
    // caller's pointer.
    const std::string handler = closeHandler;
    // The back key runs the same handler as the close button, so both ways out share one path. The
    // page is held by ref and looked up at each press; once its object is gone the key does
    // nothing.
    root->AddComponent<UIBackHandler>()->onBack = [ref = page->gameObject()->ref(), handler] {
        if (Object* o = ref.Get()) {
            if (auto* p = o->GetComponent<LinkCodePage>()) p->CallHandler(handler, "");
        }
    };
    return root;
}

}  // namespace

// Builds nothing at all unless the service offers link codes and both the page's card and the
// overlay exist, so callers may pass a null ui. Otherwise it creates the page component first,
// since buttons and dialogs all target its object, then hands the component pointers to the parts
// it has to update.
void BuildLinkCodePage(Scene& scene, UIManager* ui) {
    GameService* service = GameService::Current();
    Object* overlay = UISystem::overlayRoot();
    if (!service || !service->OffersLinkCodes() || !ui || !ui->m_GoogleOption || !overlay) return;
    // The buttons belong on the inner card; a page without a child of that name takes them
    // directly.
    Object* card = ui->m_GoogleOption->Find("Card");
    if (!card) card = ui->m_GoogleOption;

    const UIBuilder b(scene);
    Object* pageObject = b.Group("LinkCodePage", ui->gameObject());
    auto* page = pageObject->AddComponent<LinkCodePage>();
    // Under the page's three buttons, in the room the card leaves at its foot.
    Button(b, card, "LinkDeviceButton", {-122, -262, 0}, {236, 76}, "LinkCodeShow", pageObject,
           UIText(124, "Show my code"));
    // Each button is 236 wide and centred 122 from the middle, so the pair spans -240 to 240 with
    // a gap of 8.
    Button(b, card, "UseCodeButton", {122, -262, 0}, {236, 76}, "LinkCodeEnterShow", pageObject,
           UIText(123, "Use code"));

    page->m_ShowDialog = Dialog(b, overlay, "LinkCodeShowDialog", UIText(117, "Link a device"),
                                "LinkCodeShowHide", page);
    // Dialog returns the root, which also holds the backdrop; the contents go on its card so that
    // they sit in the card's space.
    Object* showCard = page->m_ShowDialog->Find("Card");
    page->m_ShowMessage = Label(b, showCard, "Message", {0, 90, 0}, 28, kSubText, {kCardSize.x - 80, 110}, "");
    page->m_CodeLabel = Label(b, showCard, "Code", {0, -40, 0}, 64, kCode, {kCardSize.x - 60, 90}, "");

    page->m_EnterDialog = Dialog(b, overlay, "LinkCodeEnterDialog", UIText(117, "Link a device"),
                                 "LinkCodeEnterHide", page);
    Object* enterCard = page->m_EnterDialog->Find("Card");
    page->m_EnterMessage = Label(b, enterCard, "Message", {0, 110, 0}, 28, kSubText, {kCardSize.x - 80, 90}, "");
    Object* field = b.Sprite("Field", enterCard, {0, 0, 0}, "rounded", {kCardSize.x - 100, 100},
                             {.color = {1, 1, 1, 0.08f}, .depth = kDepth + 2, .sliceBorder = 12})
                        ->gameObject();
    page->m_EntryLabel = Label(b, field, "Text", {0, 0, 0}, 60, kCode, {kCardSize.x - 120, 90}, "");
    // Spans y -215 to -125, below the field that ends at -50 and above the card's edge at -280.
    Button(b, enterCard, "UseButton", {0, -170, 0}, {kCardSize.x - 100, 90}, "LinkCodeUse", pageObject,
           UIText(123, "Use code"));
}

}  // namespace velk
