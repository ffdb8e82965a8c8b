// Link codes on the online-services page: asking the service for one, typing one in, and what the
// player reads about either.
#include "frontend/LinkCodePage.h"

#include "frontend/UIText.h"
#include "platform/automation/StateWriter.h"
#include "platform/core/Input.h"
#include "platform/core/Log.h"
#include "platform/core/Object.h"
#include "platform/services/gameservice/GameService.h"
#include "platform/ui/UILabel.h"

namespace velk {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

void Say(UILabel* label, const std::string& text) {
    if (label) label->text = text;
}

// The page may be gone (a cloud load restarts the scene) before the service answers.
LinkCodePage* Alive(const ObjectRef& ref) {
    Object* o = ref.Get();
    return o ? o->GetComponent<LinkCodePage>() : nullptr;
}

}  // namespace

std::string LinkCodePage::Shown(const std::string& code) {
    std::string out;
    for (size_t i = 0; i < kCodeLength; ++i) {
        if (i == kCodeLength / 2) out += '-';
        out += i < code.size() ? code[i] : '.';
    }
    return out;
}

bool LinkCodePage::CallHandler(std::string_view handler, const std::string&) {
    if (handler == "LinkCodeShow") {
        ShowCode();
    } else if (handler == "LinkCodeShowHide") {
        if (m_ShowDialog) m_ShowDialog->SetActive(false);
    } else if (handler == "LinkCodeEnterShow") {
        OpenEntry();
    } else if (handler == "LinkCodeEnterHide") {
        CloseEntry();
    } else if (handler == "LinkCodeUse") {
        Use();
    } else {
        return false;
    }
    return true;
}

void LinkCodePage::ShowCode() {
    if (m_ShowDialog) m_ShowDialog->SetActive(true);
    Say(m_CodeLabel, "\u2026");
    Say(m_ShowMessage, UIText(118, "Type this code on your other device within ten minutes:"));
    GameService* service = GameService::Current();
    if (!service || !service->OffersLinkCodes() || !service->IsSignedIn()) {
        Say(m_CodeLabel, "");
        Say(m_ShowMessage, UIText(122, "No code can be made right now"));
        return;
    }
    service->RequestLinkCode([self = gameObject()->ref()](bool ok, const std::string& code) {
        LinkCodePage* page = Alive(self);
        if (!page) return;
        if (ok) {
            Say(page->m_CodeLabel, Shown(code));
        } else {
            Say(page->m_CodeLabel, "");
            Say(page->m_ShowMessage, UIText(122, "No code can be made right now"));
        }
    });
}

void LinkCodePage::OpenEntry() {
    if (m_EnterDialog) m_EnterDialog->SetActive(true);
    m_Entry.clear();
    m_Waiting = false;
    Say(m_EnterMessage, UIText(119, "Enter the code from your other device"));
    Input::BeginTextEntry();
    RefreshEntry();
}

void LinkCodePage::CloseEntry() {
    if (m_EnterDialog) m_EnterDialog->SetActive(false);
    Input::EndTextEntry();
}

void LinkCodePage::Use() {
    GameService* service = GameService::Current();
    if (m_Waiting || !service) return;
    if (m_Entry.size() != kCodeLength || !service->OffersLinkCodes()) {
        Say(m_EnterMessage, UIText(121, "That code did not work"));
        return;
    }
    m_Waiting = true;
    Say(m_EnterMessage, "\u2026");
    service->SignInWithLinkCode(m_Entry, [self = gameObject()->ref()](bool ok) {
        LinkCodePage* page = Alive(self);
        if (!page) return;
        page->m_Waiting = false;
        if (ok) {
            Say(page->m_EnterMessage, UIText(120, "Linked: you are signed in as that player"));
            Input::EndTextEntry();
        } else {
            Say(page->m_EnterMessage, UIText(121, "That code did not work"));
        }
    });
}

void LinkCodePage::Update() {
    if (!m_EnterDialog || !m_EnterDialog->activeInHierarchy()) {
        // Closed some other way (the back key, the page closing): the keyboard goes too.
        if (Input::TextEntryActive() && m_EnterDialog) Input::EndTextEntry();
        return;
    }
    if (!Input::TextEntryActive() || m_Waiting) return;
    bool changed = false;
    for (int i = 0; i < Input::ErasedThisFrame() && !m_Entry.empty(); ++i) {
        m_Entry.pop_back();
        changed = true;
    }
    // Only the code's own letters count; lower case is read as upper, anything else is dropped.
    for (char c : Input::TypedThisFrame()) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (kAlphabet.find(c) == std::string_view::npos || m_Entry.size() >= kCodeLength) continue;
        m_Entry += c;
        changed = true;
    }
    if (changed) RefreshEntry();
}

void LinkCodePage::RefreshEntry() { Say(m_EntryLabel, Shown(m_Entry)); }

void LinkCodePage::OnDisable() {
    if (m_EnterDialog && m_EnterDialog->activeInHierarchy()) Input::EndTextEntry();
}

// A code signs in as its player: the dump says only how much of one there is, never the code.
void LinkCodePage::WriteState(StateWriter& out) const {
    out.Field("entryLength", static_cast<int>(m_Entry.size()));
    out.Field("entryOpen", m_EnterDialog && m_EnterDialog->activeInHierarchy());
    out.Field("codeShown", m_CodeLabel && m_CodeLabel->text.size() == kCodeLength + 1);
}

}  // namespace velk
