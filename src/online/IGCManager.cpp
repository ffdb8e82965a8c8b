// Switches the game-centre controller off on this platform.
#include "online/IGCManager.h"

#include "platform/core/Object.h"

namespace velk {

void IGCManager::Awake() {
    _Instance = this;
    gameObject()->SetActive(false);
}

void IGCManager::OnDestroy() {
    if (_Instance == this) _Instance = nullptr;
}

void IGCManager::OnCopied(const CopyMap& map) {
    m_GameCenterLogin = map.Map(m_GameCenterLogin);
    m_GameCenterLogOut = map.Map(m_GameCenterLogOut);
}

}  // namespace velk
