// The other phone platform's game-centre leaderboard. This platform has none: the controller
// hides its own object when it is created and its operations do nothing.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Component.h"

namespace velk {

class Object;

class IGCManager : public Behaviour<IGCManager> {
public:
    std::string leaderboardId;  // the other platform's leaderboard (a setting); unused here
    Object* m_GameCenterLogin = nullptr;
    Object* m_GameCenterLogOut = nullptr;

    static IGCManager* Instance() { return _Instance; }
    static void ResetStatics() { _Instance = nullptr; }

    void OnShowLeaderBoard() {}
    void UpdateScore(int64_t) {}

    void Awake() override;
    void OnDestroy() override;
    void OnCopied(const CopyMap& map) override;

private:
    static inline IGCManager* _Instance = nullptr;
};

}  // namespace velk
