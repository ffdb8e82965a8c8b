// A row shows its entry whenever it is shown, and sends a tap to the store.
#include "frontend/GamelistItem.h"

#include "frontend/UIText.h"
#include "platform/core/Log.h"
#include "platform/core/Object.h"
#include "platform/services/AppServices.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UISprite.h"

namespace velk {

// Binds a row to one entry by copying it into m_Data, then fills the label and icon from that copy
// and opens its store link from it, so later showing and tapping need no new lookup in
// LumerfoldGames.
void GamelistItem::InitData(int index) {
    if (m_NameLabel) m_NameLabel->text.clear();
    m_nIndex = index;
    m_Data.reset();
    if (LumerfoldGames* games = LumerfoldGames::Instance()) {
        if (const LUMERFOLD_GAMES_DATA* data = games->GetGamesData(index)) m_Data = *data;
    }
    ShowData();
}

void GamelistItem::ShowData() {
    // Without an entry the icon keeps its earlier sprite, while InitData has already cleared the
    // name.
    if (!m_Data) return;
    if (m_NameLabel) m_NameLabel->text = m_Data->name;
    if (m_Icon) m_Icon->spriteName = m_Data->iconName;
}

void GamelistItem::OnEnable() {
    // An index that has no entry passes this test, but ShowData then returns at once.
    if (m_nIndex != -1) ShowData();
}

void GamelistItem::OnClick() {
    if (!m_Data) {
        LogWarning("GamelistItem " + gameObject()->name() + ": no game bound; nothing to open");
        return;
    }
    if (AppServices* services = AppServices::Current()) services->OpenLink(FormatText(AND_URL, m_Data->andUrl));
}

void GamelistItem::OnCopied(const CopyMap& map) {
    m_NameLabel = map.MapComponent(m_NameLabel);
    m_Icon = map.MapComponent(m_Icon);
}

bool GamelistItem::CallHandler(std::string_view handler, const std::string&) {
    if (handler != "OnClick") return false;
    OnClick();
    return true;
}

}  // namespace velk
