// The game-over moment and the score's pop.
#include "frontend/GameFeel.h"

#include <cmath>

#include "platform/core/Time.h"
#include "platform/render/Camera.h"
#include "platform/ui/UILabel.h"
#include "playfield/GameManager.h"

namespace velk {

void GameFeel::Awake() { _Instance = this; }

void GameFeel::OnDestroy() {
    if (GameOverPlaying()) EndGameOver();
    if (_Instance == this) _Instance = nullptr;
}

void GameFeel::OnCopied(const CopyMap& map) { m_Score = map.MapComponent(m_Score); }

bool GameFeel::StartGameOver(Object* block, std::function<void()> done) {
    if (GameManager::m_OptionReduceMotion || !block || GameOverPlaying()) return false;
    Camera* camera = Camera::main();
    if (!camera) return false;
    m_camera = camera->gameObject()->ref();
    m_shake = {0, 0, 0};
    m_done = std::move(done);
    m_gameOverAt = Time::realtimeAsDouble();
    // The flash of a hit, on the block that ended the game; slowed with the clock, it lasts the moment.
    if (GameManager* gm = GameManager::Instance()) gm->FlashBlock(block);
    m_clockBefore = Time::timeScale();
    Time::SetTimeScale(m_clockBefore * kSlowClock);
    return true;
}

void GameFeel::Shake(Vector3 offset) {
    Object* camera = m_camera.Get();
    if (!camera) return;
    camera->SetLocalPosition(camera->localPosition() - m_shake + offset);
    m_shake = offset;
    // The numbers follow their blocks, which they do only when told.
    if (GameManager* gm = GameManager::Instance()) gm->PlaceBlockLabels();
}

void GameFeel::EndGameOver() {
    Shake({0, 0, 0});
    m_gameOverAt = -1;
    // A pause opened during the moment set the clock to 0; the result screen runs at play speed.
    Time::SetTimeScale(Time::timeScale() > 0 ? m_clockBefore : GameManager::m_GamePlaySpeed);
    std::function<void()> done = std::move(m_done);
    m_done = nullptr;
    if (done) done();
}

void GameFeel::ScoreShown(int score) {
    if (score > m_shownScore && !GameManager::m_OptionReduceMotion) m_scorePopAt = Time::realtimeAsDouble();
    m_shownScore = score;
}

void GameFeel::Update() {
    const double now = Time::realtimeAsDouble();
    if (GameOverPlaying()) {
        const double t = now - m_gameOverAt;
        if (t >= kGameOverSeconds) {
            EndGameOver();
        } else {
            // A quick side-to-side shake that dies away.
            const double k = t < kShakeSeconds ? 1 - t / kShakeSeconds : 0;
            const float x = float(kShakeWorldUnits * k * k * std::sin(t * 2 * 3.14159265 * 14));
            const float y = float(0.4 * kShakeWorldUnits * k * k * std::sin(t * 2 * 3.14159265 * 9));
            Shake({x, y, 0});
        }
    }
    if (m_scorePopAt >= 0 && m_Score) {
        const double t = (now - m_scorePopAt) / kScorePopSeconds;
        float s = 1;
        if (t >= 1) {
            m_scorePopAt = -1;
        } else {
            // Up at once, back with an ease.
            const float u = float(1 - t);
            s = 1 + (kScorePopScale - 1) * u * u;
        }
        m_Score->gameObject()->SetLocalScale({s, s, 1});
    }
}

}  // namespace velk
