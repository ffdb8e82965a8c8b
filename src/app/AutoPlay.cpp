// The autoplay bot and the demo report. The bot plays through the pointer alone, as a person would:
// it presses on the play field, drags to its aim and lets go; between games it taps the screens'
// buttons. Its choices come from its own generator so that they never move the game's draws.
#include "app/AutoPlay.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "app/App.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Random.h"
#include "platform/render/Camera.h"
#include "platform/render/Screen.h"
#include "platform/ui/UISystem.h"
#include "playfield/BlockBox.h"
#include "playfield/GameManager.h"

namespace velk {
namespace {

// A small deterministic generator (SplitMix64), seeded from the run's seed.
class BotRandom {
  public:
    explicit BotRandom(uint64_t seed) : m_state(seed ^ 0x5eed0f0b07ULL) {}
    uint64_t Next() {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // [0, 1)
    float Unit() { return static_cast<float>(Next() >> 40) / static_cast<float>(1ULL << 24); }
    int Below(int n) { return n > 0 ? static_cast<int>(Next() % static_cast<uint64_t>(n)) : 0; }

  private:
    uint64_t m_state;
};

struct BotStats {
    long turns = 0;  // volleys fired
    long games = 0;  // games finished
    int bestScore = 0;
    int lastGameScore = 0;
    int lastGameTurns = 0;
};
BotStats g_stats;

// Buttons the bot presses to get from a screen back into play, in order of preference.
constexpr const char* kFlowButtons[] = {"HelpNextPage", "GameStartFirst", "GameStart"};
// Pages that stand over the play field and take every press until they are closed.
constexpr const char* kOverlayButtons[] = {"HelpNextPage", "AdClose", "ShareClose", "LeaderboardClose", "Close"};

class Bot {
  public:
    explicit Bot(uint64_t seed) : m_random(seed) {}

    void Frame(App& app) {
        ++m_frame;
        if (m_releaseNext) {
            m_releaseNext = false;
            app.PointerUp(m_tap.x, m_tap.y);
            return;
        }
        if (m_dragFrames > 0) {
            Drag(app);
            return;
        }
        GameManager* gm = GameManager::Instance();
        if (gm) {
            // A volley that started since the last frame is a turn played.
            if (gm->m_ShotMode && !m_lastShotMode && gm->m_BollShot) ++g_stats.turns;
            m_lastShotMode = gm->m_ShotMode;
        }
        if (m_frame % 20 == 0 && TapButton(app, kOverlayButtons)) return;
        if (gm && !GameManager::m_ReStartGame && TurnOpen(*gm)) {
            m_gameOverSince = -1;
            if (--m_thinkFrames <= 0) StartAim(app, *gm);
            return;
        }
        m_thinkFrames = 6 + m_random.Below(20);
        if (gm && GameManager::m_ReStartGame) {
            if (m_gameOverSince < 0) {
                m_gameOverSince = m_frame;
                ++g_stats.games;
                g_stats.lastGameScore = gm->m_GameScorePoint;
                g_stats.lastGameTurns = gm->m_GameStepCount;
                if (gm->m_GameScorePoint > g_stats.bestScore) g_stats.bestScore = gm->m_GameScorePoint;
            }
            // Let the result show for a moment, then start again the way a player would.
            if (m_frame - m_gameOverSince < 90) return;
            if (TapButton(app, kFlowButtons)) return;
            if (m_frame - m_gameOverSince > 150) {
                // No screen offers a new game (the screens are not in this scene): start one directly.
                gm->ReStartGame();
                m_gameOverSince = -1;
            }
            return;
        }
        // In the lobby or a dialog: every so often, take the way into play.
        if (m_frame % 45 == 0) TapButton(app, kFlowButtons);
    }

    // Whether the next frame may look for a button: what it finds is this frame's layout. A game
    // that ends in this frame shows its buttons 90 frames later at the earliest.
    bool LooksAtButtonsNextFrame() const {
        const long next = m_frame + 1;
        return next % 20 == 0 || next % 45 == 0 || GameManager::m_ReStartGame || m_gameOverSince >= 0;
    }

  private:
    static bool TurnOpen(const GameManager& gm) {
        return !gm.m_ShotMode && gm.m_fBlockMove == 0 && gm.m_ShortDirectionObject &&
               gm.m_ShortDirectionObject->activeInHierarchy();
    }

    template <size_t N>
    bool TapButton(App& app, const char* const (&handlers)[N]) {
        for (const char* handler : handlers) {
            if (const ButtonRecord* b = UISystem::FindButton(handler, nullptr)) {
                m_tap = {b->rect.x + b->rect.width / 2, b->rect.y + b->rect.height / 2};
                app.PointerDown(m_tap.x, m_tap.y);
                m_releaseNext = true;
                return true;
            }
        }
        return false;
    }

    // The lowest board object named `name` (a random one among equals), or null.
    const Object* Lowest(const GameManager& gm, const char* name) {
        const Object* lowest = nullptr;
        int seen = 0;
        float lowestY = 1e9f;
        for (const auto& entry : gm.m_ObjectList) {
            const Object* o = entry.Get();
            if (!o || o->name() != name) continue;
            const float y = entry.box->m_vDestPos.y;
            if (y < lowestY - 0.5f) {
                lowestY = y;
                lowest = o;
                seen = 1;
            } else if (std::fabs(y - lowestY) <= 0.5f && m_random.Below(++seen) == 0) {
                lowest = o;
            }
        }
        return lowest;
    }

    // A world point to aim at: now and then a ball item (more balls, longer games), mostly the
    // lowest blocks (they end the game), sometimes anywhere.
    Vector2 ChooseTarget(const GameManager& gm) {
        const Vector2 from = gm.m_ShortStartPos;
        const float pick = m_random.Unit();
        const Object* target = nullptr;
        if (pick < 0.3f) target = Lowest(gm, "BallItem");
        if (!target && pick < 0.85f) target = Lowest(gm, "Block");
        if (target) {
            const Vector3 p = target->localPosition();
            return {p.x + (m_random.Unit() - 0.5f) * 3.0f, p.y - 1.0f};
        }
        const float angle = (12.0f + m_random.Unit() * 156.0f) * kDegToRad;
        return {from.x + std::cos(angle) * 20.0f, from.y + std::sin(angle) * 20.0f};
    }

    void StartAim(App& app, const GameManager& gm) {
        Camera* camera = gm.m_MainCamera ? gm.m_MainCamera : Camera::main();
        if (!camera) return;
        Vector2 target = ChooseTarget(gm);
        // Drag from a point a little above the launcher towards the aim, inside the play band.
        const Vector2 from = gm.m_ShortStartPos;
        Vector2 d = (target - from).Normalized();
        if (d.y < 0.2f) d = Vector2{d.x, 0.2f}.Normalized();
        const float reach = 8.0f + m_random.Unit() * 10.0f;
        const Vector2 end = from + d * reach;
        const Vector2 start = from + d * 4.0f + Vector2{0, 3.2f};
        m_dragFrom = ToPixel(*camera, start);
        m_dragTo = ToPixel(*camera, end);
        m_dragTotal = m_dragFrames = 4 + m_random.Below(6);
        app.PointerDown(m_dragFrom.x, m_dragFrom.y);
    }

    void Drag(App& app) {
        --m_dragFrames;
        const float t = 1.0f - static_cast<float>(m_dragFrames) / static_cast<float>(m_dragTotal);
        const Vector2 p = m_dragFrom + (m_dragTo - m_dragFrom) * t;
        if (m_dragFrames > 0) {
            app.PointerMove(p.x, p.y);
        } else {
            app.PointerUp(p.x, p.y);
            m_thinkFrames = 6 + m_random.Below(20);
        }
    }

    static Vector2 ToPixel(const Camera& camera, Vector2 world) {
        Vector2 p = camera.WorldToPixel({world.x, world.y, 0});
        p.x = Clamp(p.x, 2.0f, static_cast<float>(Screen::width()) - 2.0f);
        p.y = Clamp(p.y, 2.0f, static_cast<float>(Screen::height()) - 2.0f);
        return p;
    }

    BotRandom m_random;
    long m_frame = 0;
    int m_thinkFrames = 20;
    int m_dragFrames = 0;
    int m_dragTotal = 1;
    Vector2 m_dragFrom, m_dragTo, m_tap;
    bool m_releaseNext = false;
    bool m_lastShotMode = false;
    long m_gameOverSince = -1;
};

}  // namespace

void InstallAutoplay(App& app) {
    g_stats = BotStats{};
    auto bot = std::make_shared<Bot>(app.options().seed.value_or(1));
    app.autoplay = [bot](App& a) {
        bot->Frame(a);
        if (bot->LooksAtButtonsNextFrame()) UISystem::RequestLayout();
    };
}

void PrintDemoReport(App& app) {
    const GameManager* gm = GameManager::Instance();
    const double seconds = static_cast<double>(app.frame()) / 60.0;
    std::printf(
        "Headless demo: %ld frames (%.0f s of play); the bot fired %ld volleys over %ld finished games",
        app.frame(), seconds, g_stats.turns, g_stats.games);
    if (g_stats.games > 0)
        std::printf(" (best score %d, last game %d at stage %d)", g_stats.bestScore, g_stats.lastGameScore,
                    g_stats.lastGameTurns);
    if (gm) {
        std::printf("; the game on the board is at stage %d with score %d and %d balls%s",
                    gm->m_GameStepCount, gm->m_GameScorePoint, gm->m_TotalBollCout,
                    GameManager::m_ReStartGame ? " (game over)" : "");
    }
    std::printf("; screenshot at %s\n",
                app.options().screenshotFile.empty() ? "(none asked)" : app.options().screenshotFile.c_str());
}

}  // namespace velk
