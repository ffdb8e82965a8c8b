// The game's feel, drawn over play without touching it: the moment between a game's last advance
// and its result (the block that crossed flashes, the board shakes, the clock slows), and the
// score's pop when it grows. Under "Reduce motion" none of it plays and the result comes at once.
#pragma once

#include <functional>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace velk {

class UILabel;

class GameFeel : public Behaviour<GameFeel> {
  public:
    static constexpr double kGameOverSeconds = 0.8;  // real time, from the crossing to the result
    static constexpr double kShakeSeconds = 0.4;
    static constexpr float kShakeWorldUnits = 0.45f;
    static constexpr float kSlowClock = 0.3f;  // of the play speed, for the moment
    static constexpr double kScorePopSeconds = 0.2;
    static constexpr float kScorePopScale = 1.3f;

    UILabel* m_Score = nullptr;  // the HUD's score, set in the scene

    static GameFeel* Instance() { return _Instance; }

    // Plays the moment over the block that crossed the floor line, then calls `done`; false when it
    // does not play (motion reduced, or no block crossed), and the caller goes on at once.
    bool StartGameOver(Object* block, std::function<void()> done);
    bool GameOverPlaying() const { return m_gameOverAt >= 0; }
    // How far the board's camera stands from its place now.
    Vector3 ShakeOffset() const { return m_shake; }
    // The score the HUD shows now: it pops when that is more than it showed before.
    void ScoreShown(int score);

    void Awake() override;
    void Update() override;
    void OnDestroy() override;
    void OnCopied(const CopyMap& map) override;

  private:
    void EndGameOver();
    void Shake(Vector3 offset);

    double m_gameOverAt = -1;
    std::function<void()> m_done;
    ObjectRef m_camera;
    Vector3 m_shake{0, 0, 0};
    float m_clockBefore = 1;
    double m_scorePopAt = -1;
    int m_shownScore = 0;

    static inline GameFeel* _Instance = nullptr;
};

}  // namespace velk
