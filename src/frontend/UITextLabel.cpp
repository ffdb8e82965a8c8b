// Labels that follow the language: one integer compare a frame, a lookup only when it changed.
#include "frontend/UITextLabel.h"

#include "frontend/LanguageManager.h"
#include "frontend/UIText.h"
#include "platform/core/Object.h"
#include "persistence/UnitData.h"
#include "platform/services/AppServices.h"
#include "platform/ui/UILabel.h"

namespace velk {

// Remembers which language a label was last filled in and refills it when the language in use
// differs. With no LanguageManager the language counts as 0, which still differs from the initial
// -1.
static int LanguageInUse() {
    LanguageManager* lm = LanguageManager::Instance();
    return lm ? lm->m_SelectLanguage : 0;
}

void UITextLabel::Refresh() {
    // Recorded before the label check, so an object without a label does not refresh again on
    // every frame.
    m_ShownLanguage = LanguageInUse();
    auto* label = gameObject()->GetComponent<UILabel>();
    if (!label) return;
    if (m_SystemLanguage) {
        const AppServices* services = AppServices::Current();
        const int language = UnitData::LanguageFromSystem(services ? services->GetSystemLanguage() : SystemLanguage::Other);
        // The table is asked directly for the phone's language, whatever the game has selected,
        // and a missing string falls back to the English without a log line.
        const std::string* text = LanguageManager::FindString(m_Number, language);
        label->text = text ? *text : m_English;
        label->language = LanguageManager::FontLanguage(language);
        return;
    }
    label->text = UIText(m_Number, m_English);
}

void UITextLabel::Start() { Refresh(); }

void UITextLabel::LateUpdate() {
    if (LanguageInUse() != m_ShownLanguage) Refresh();
}

}  // namespace velk
