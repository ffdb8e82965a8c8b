// Keeps its label showing string number m_Number in the language in use (any number of labels may
// show the same string); the English text stands until a table has the string.
#pragma once

#include <string>

#include "platform/core/Component.h"

namespace velk {

class UILabel;

class UITextLabel : public Behaviour<UITextLabel> {
  public:
    int m_Number = 0;
    std::string m_English;
    // In the phone's language rather than the game's, as the system's own notices are.
    bool m_SystemLanguage = false;

    // Shows the text now, whatever language was shown last.
    void Refresh();

    void Start() override;
    void LateUpdate() override;

  private:
    int m_ShownLanguage = -1;
};

}  // namespace velk
