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
#include "platform/ui/UIBuild.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UISprite.h"
#include "platform/ui/UISystem.h"

namespace velk {
namespace {

constexpr int kDepth = 14000;  // above the lobby's dialogs, below the service's leaderboard
const Color kCard{0.105f, 0.115f, 0.17f, 0.99f};
const Color kText{1, 1, 1, 1};
const Color kSubText{0.72f, 0.75f, 0.84f, 1};
const Color kButton{0.26f, 0.3f, 0.44f, 1};
const Color kCode{0.98f, 0.78f, 0.22f, 1};
const Vector2 kCardSize{520, 560};

UILabel* Label(Scene& scene, Object* parent, const char* name, Vector3 pos, int fontSize, Color color, Vector2 size,
               const std::string& text) {
    UILabel* l = AddUILabel(CreateUIObject(scene, name, parent, pos), fontSize, color, size, kDepth + 3);
    l->text = text;
    return l;
}

void Button(Scene& scene, Object* parent, const char* name, Vector3 pos, Vector2 size, const char* handler,
            Object* target, const std::string& text) {
    Object* b = CreateUIObject(scene, name, parent, pos);
    AddUISprite(b, "rounded", kButton, size, kDepth + 2, 12);
    Label(scene, b, "Text", {0, 0, 0}, 30, kText, size, text);
    auto* button = b->AddComponent<UIButton>();
    button->handler = handler;
    button->target = target->ref();
}

// A hidden overlay dialog with a backdrop, a title and a close button; the back key closes it.
Object* Dialog(Scene& scene, Object* overlay, const char* name, const std::string& title, const char* closeHandler,
               LinkCodePage* page) {
    Object* root = CreateUIObject(scene, name, overlay, {0, 0, 0});
    root->SetActive(false);
    AddUISprite(CreateUIObject(scene, "Backdrop", root, {0, 0, 0}), "white", {0.02f, 0.025f, 0.05f, 0.85f},
                {6000, 6000}, kDepth)
        ->raycastTarget = true;
    Object* card = CreateUIObject(scene, "Card", root, {0, 0, 0});
    AddUISprite(card, "rounded", kCard, kCardSize, kDepth + 1, 16);
    Label(scene, card, "Title", {0, kCardSize.y / 2 - 60, 0}, 40, kText, {kCardSize.x - 160, 56}, title);
    Button(scene, card, "Close", {kCardSize.x / 2 - 56, kCardSize.y / 2 - 56, 0}, {72, 72}, closeHandler,
           page->gameObject(), "\u00d7");
    const std::string handler = closeHandler;
    root->AddComponent<UIBackHandler>()->onBack = [ref = page->gameObject()->ref(), handler] {
        if (Object* o = ref.Get()) {
            if (auto* p = o->GetComponent<LinkCodePage>()) p->CallHandler(handler, "");
        }
    };
    return root;
}

}  // namespace

void BuildLinkCodePage(Scene& scene, UIManager* ui) {
    GameService* service = GameService::Current();
    Object* overlay = UISystem::overlayRoot();
    if (!service || !service->OffersLinkCodes() || !ui || !ui->m_GoogleOption || !overlay) return;
    Object* card = ui->m_GoogleOption->Find("Card");
    if (!card) card = ui->m_GoogleOption;

    Object* pageObject = CreateUIObject(scene, "LinkCodePage", ui->gameObject(), {0, 0, 0});
    auto* page = pageObject->AddComponent<LinkCodePage>();
    // Under the page's three buttons, in the room the card leaves at its foot.
    Button(scene, card, "LinkDeviceButton", {-122, -262, 0}, {236, 76}, "LinkCodeShow", pageObject,
           UIText(124, "Show my code"));
    Button(scene, card, "UseCodeButton", {122, -262, 0}, {236, 76}, "LinkCodeEnterShow", pageObject,
           UIText(123, "Use code"));

    page->m_ShowDialog = Dialog(scene, overlay, "LinkCodeShowDialog", UIText(117, "Link a device"),
                                "LinkCodeShowHide", page);
    Object* showCard = page->m_ShowDialog->Find("Card");
    page->m_ShowMessage = Label(scene, showCard, "Message", {0, 90, 0}, 28, kSubText, {kCardSize.x - 80, 110}, "");
    page->m_CodeLabel = Label(scene, showCard, "Code", {0, -40, 0}, 64, kCode, {kCardSize.x - 60, 90}, "");

    page->m_EnterDialog = Dialog(scene, overlay, "LinkCodeEnterDialog", UIText(117, "Link a device"),
                                 "LinkCodeEnterHide", page);
    Object* enterCard = page->m_EnterDialog->Find("Card");
    page->m_EnterMessage = Label(scene, enterCard, "Message", {0, 110, 0}, 28, kSubText, {kCardSize.x - 80, 90}, "");
    Object* field = CreateUIObject(scene, "Field", enterCard, {0, 0, 0});
    AddUISprite(field, "rounded", {1, 1, 1, 0.08f}, {kCardSize.x - 100, 100}, kDepth + 2, 12);
    page->m_EntryLabel = Label(scene, field, "Text", {0, 0, 0}, 60, kCode, {kCardSize.x - 120, 90}, "");
    Button(scene, enterCard, "UseButton", {0, -170, 0}, {kCardSize.x - 100, 90}, "LinkCodeUse", pageObject,
           UIText(123, "Use code"));
}

}  // namespace velk
