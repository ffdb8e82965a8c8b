// The online-services page's link codes: show this player's one-time code for another device, or
// type in a code made on another device to sign in here as that player. Reached through the
// page's buttons; the typed code comes from the platform's text entry while its dialog is open.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/Component.h"

namespace velk {

class Object;
class UILabel;

class LinkCodePage : public Behaviour<LinkCodePage> {
public:
    static constexpr size_t kCodeLength = 8;

    // The scene's: the two dialogs and the labels they fill.
    Object* m_ShowDialog = nullptr;
    UILabel* m_CodeLabel = nullptr;
    UILabel* m_ShowMessage = nullptr;
    Object* m_EnterDialog = nullptr;
    UILabel* m_EntryLabel = nullptr;
    UILabel* m_EnterMessage = nullptr;

    // "LinkCodeShow", "LinkCodeShowHide", "LinkCodeEnterShow", "LinkCodeEnterHide", "LinkCodeUse".
    bool CallHandler(std::string_view handler, const std::string& arg) override;
    void Update() override;
    void OnDisable() override;
    void WriteState(StateWriter& out) const override;

    const std::string& entry() const { return m_Entry; }
    // "ABCD-2345"; the typed part of a code still being typed, with the rest as dots.
    static std::string Shown(const std::string& code);

private:
    void ShowCode();
    void OpenEntry();
    void CloseEntry();
    void Use();
    void RefreshEntry();

    std::string m_Entry;
    bool m_Waiting = false;
};

}  // namespace velk
