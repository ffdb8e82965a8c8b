// Labels that follow the language: one integer compare a frame, a lookup only when it changed.
#include "frontend/UITextLabel.h"

#include "frontend/LanguageManager.h"
#include "frontend/UIText.h"
#include "platform/core/Object.h"
#include "platform/ui/UILabel.h"

namespace velk {

static int LanguageInUse() {
    LanguageManager* lm = LanguageManager::Instance();
    return lm ? lm->m_SelectLanguage : 0;
}

void UITextLabel::Refresh() {
    m_ShownLanguage = LanguageInUse();
    if (auto* label = gameObject()->GetComponent<UILabel>()) label->text = UIText(m_Number, m_English);
}

void UITextLabel::Start() { Refresh(); }

void UITextLabel::LateUpdate() {
    if (LanguageInUse() != m_ShownLanguage) Refresh();
}

}  // namespace velk
