// The autoplay bot and the demo report. The bot plays through the pointer alone, as a person would:
// it presses on the play field, drags to its aim and lets go; between games it taps the screens'
// buttons. Its choices come from its own generator so that they never move the game's draws.
// With look-ahead it first plays each of a few candidate aims out in a forked copy of the game,
// judges the board each leaves, and then plays the best one for real.
#include "app/AutoPlay.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/GameReplays.h"
#include "app/LookaheadProbes.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Random.h"
#include "platform/render/ArtCache.h"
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
    int longestGameTurns = 0;
    long lookaheadTurns = 0;  // turns aimed by looking ahead
    ProbeTally probes;
    double lookaheadSeconds = 0;  // real time spent waiting for the copies
};
BotStats g_stats;

struct LookaheadConfig {
    int candidates = 0;  // 0: no look-ahead
    int jobs = 1;
    int until = -1;  // the last turn aimed by looking ahead; -1: every turn
    long games = -1;  // quit after this many finished games; -1: never
};

// A copy that overruns this is stuck (a lock taken at the fork by a thread it does not have).
constexpr double kProbeTimeoutSeconds = 120;
// A copy whose turn has not ended after this many frames reports that it fired nothing.
constexpr long kProbeFrameLimit = 60 * 60 * 10;
// Board rows are 3 units apart from y = 1.5; a block that would slide below row 1 ends the game.
constexpr float kRowHeight = 3.0f, kRowZeroY = 1.5f;
// The lowest aim point the game takes, and how far to the side the bot reaches.
constexpr float kLowestAimY = 3.6f, kAimReachX = 14.5f;

// How good a board is for the next turns, after a candidate's volley has come home. Balls are
// what the later turns are fought with; each block costs its hit points, measured in volleys of
// the present balls, times a weight that grows fourfold with every row it has come down. (Tried
// on a few seeds with 16 candidates: a ball worth 10 gave games of 300 to 540 turns, 1000 of 390
// to 520, 100 of 400 to 700, and with twice the candidates near the floor 985 and 1959.)
constexpr double kBallWorth = 100, kRowDanger = 4;
// With a block this near the floor the bot tries twice the candidates (games twice as long).
constexpr int kDangerRow = 3;

int RowOf(const BlockBox& box) {
    return std::clamp(static_cast<int>(std::lround((box.m_vDestPos.y - kRowZeroY) / kRowHeight)), 0, 10);
}

double JudgeBoard(const GameManager& gm, int* blocks) {
    const double balls = std::max(gm.m_TotalBollCout, 1);
    double danger = 0;
    int count = 0;
    for (const auto& entry : gm.m_ObjectList) {
        const Object* o = entry.Get();
        if (!o || !entry.box || o->name() != "Block" || entry.box->m_HP <= 0) continue;
        ++count;
        danger += (entry.box->m_HP / balls) * std::pow(kRowDanger, 9 - RowOf(*entry.box));
    }
    if (blocks) *blocks = count;
    return kBallWorth * balls - danger;
}

// Buttons the bot presses to get from a screen back into play, in order of preference.
constexpr const char* kFlowButtons[] = {"HelpNextPage", "GameStartFirst", "GameStart"};
// Pages that stand over the play field and take every press until they are closed.
constexpr const char* kOverlayButtons[] = {"HelpNextPage", "AdClose", "ShareClose", "LeaderboardClose", "Close"};

class Bot {
  public:
    Bot(uint64_t seed, LookaheadConfig look) : m_random(seed), m_look(look) {}

    void Frame(App& app) {
        ++m_frame;
        if (m_probe.candidate >= 0) WatchProbe();
        if (m_aimStep < m_aimPath.size()) {
            PlayAimPath(app);
            return;
        }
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
            if (--m_thinkFrames <= 0) {
                if (m_probe.candidate >= 0) {
                    // A copy aims once; a turn open again without a volley is an aim that fired nothing.
                    Report(ProbeEnd::NoVolley);
                } else if (m_look.candidates > 0 && (m_look.until < 0 || gm->m_GameStepCount <= m_look.until)) {
                    StartLookaheadAim(app, *gm);
                } else {
                    StartAim(app, *gm);
                }
            }
            return;
        }
        m_thinkFrames = 6 + m_random.Below(20);
        if (gm && GameManager::m_ReStartGame) {
            if (m_gameOverSince < 0) {
                m_gameOverSince = m_frame;
                ++g_stats.games;
                g_stats.lastGameScore = gm->m_GameScorePoint;
                g_stats.lastGameTurns = gm->m_GameStepCount;
                g_stats.longestGameTurns = std::max(g_stats.longestGameTurns, gm->m_GameStepCount);
                if (gm->m_GameScorePoint > g_stats.bestScore) g_stats.bestScore = gm->m_GameScorePoint;
                if (m_look.games >= 0 && g_stats.games >= m_look.games) app.RequestQuit();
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

    // The copy's part: once its volley is home and the next turn is open (or the game is over),
    // it judges the board and ends.
    void WatchProbe() {
        const GameManager* gm = GameManager::Instance();
        if (!gm) return;
        if (GameManager::m_ReStartGame) Report(ProbeEnd::GameOver);
        if (gm->m_ShotMode) m_probeFired = true;
        if (m_probeFired && TurnOpen(*gm)) Report(ProbeEnd::TurnPlayed);
        if (m_frame - m_probeStartFrame > kProbeFrameLimit) Report(ProbeEnd::NoVolley);
    }

    [[noreturn]] void Report(ProbeEnd end) {
        ProbeOutcome outcome;
        outcome.end = end;
        if (const GameManager* gm = GameManager::Instance()) {
            outcome.balls = gm->m_TotalBollCout;
            outcome.stage = gm->m_GameStepCount;
            if (end == ProbeEnd::TurnPlayed) outcome.value = JudgeBoard(*gm, &outcome.blocks);
        }
        SendProbeOutcome(m_probe, outcome);
    }

    // Candidate aims, as world points the pointer goes to: a few at the ball items and the lowest
    // blocks, the rest spread evenly over the angles the game allows; twice as many on a board
    // that is about to be lost.
    std::vector<Vector2> Candidates(const GameManager& gm) const {
        const int n = m_look.candidates * (LowestBlockRow(gm) <= kDangerRow ? 2 : 1);
        std::vector<Vector2> aims;
        const int targeted = n / 4;
        auto lowest = [&](const char* name, int most) {
            std::vector<Vector2> found;
            for (const auto& entry : gm.m_ObjectList) {
                const Object* o = entry.Get();
                if (o && entry.box && o->name() == name) found.push_back({entry.box->m_vDestPos.x, entry.box->m_vDestPos.y});
            }
            // Lowest first, then from the left: the order of the board map is not the board's.
            std::stable_sort(found.begin(), found.end(), [](Vector2 a, Vector2 b) {
                return a.y != b.y ? a.y < b.y : a.x < b.x;
            });
            if (static_cast<int>(found.size()) > most) found.resize(static_cast<size_t>(most));
            for (Vector2 p : found) aims.push_back(p);
        };
        lowest("BallItem", targeted);
        lowest("Block", targeted);
        const int spread = n - static_cast<int>(aims.size());
        const Vector2 from = gm.m_ShortStartPos;
        // The shallowest aims the floor allows on either side, from where the launcher stands.
        const float lowRight = std::atan2(kLowestAimY - from.y, kAimReachX - from.x);
        const float lowLeft = std::atan2(kLowestAimY - from.y, -kAimReachX - from.x);
        for (int i = 0; i < spread; ++i) {
            const float t = spread == 1 ? 0.5f : static_cast<float>(i) / static_cast<float>(spread - 1);
            const float angle = lowRight + (lowLeft - lowRight) * t;
            aims.push_back(AimPointAlong(from, {std::cos(angle), std::sin(angle)}));
        }
        return aims;
    }

    static int LowestBlockRow(const GameManager& gm) {
        int lowest = 10;
        for (const auto& entry : gm.m_ObjectList) {
            const Object* o = entry.Get();
            if (!o || !entry.box || o->name() != "Block" || entry.box->m_HP <= 0) continue;
            lowest = std::min(lowest, RowOf(*entry.box));
        }
        return lowest;
    }

    // A point on the board along `dir` from the launcher: above the lowest aim, inside the walls.
    static Vector2 AimPointAlong(Vector2 from, Vector2 dir) {
        float reach = 12.0f;
        if (dir.y > 1e-4f) reach = std::max(reach, (kLowestAimY - from.y) / dir.y);
        if (std::fabs(dir.x) > 1e-4f) {
            reach = std::min(reach, ((dir.x > 0 ? kAimReachX : -kAimReachX) - from.x) / dir.x);
        }
        return from + dir * std::max(reach, 1.0f);
    }

    void StartLookaheadAim(App& app, const GameManager& gm) {
        const std::vector<Vector2> aims = Candidates(gm);
        if (aims.empty()) return StartAim(app, gm);
        // Nothing painted or written in the background may be under way while the process is copied.
        ArtCache::FinishWrites();
        app.replays().FinishResumeFile();
        const auto began = std::chrono::steady_clock::now();
        std::vector<ProbeOutcome> outcomes;
        m_probe = ForkProbes(static_cast<int>(aims.size()), m_look.jobs, kProbeTimeoutSeconds, outcomes, g_stats.probes);
        if (m_probe.candidate >= 0) {
            app.BecomeProbe();
            m_probeStartFrame = m_frame;
            m_probeFired = false;
            return StartAimAt(app, gm, aims[static_cast<size_t>(m_probe.candidate)]);
        }
        g_stats.lookaheadSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        ++g_stats.lookaheadTurns;
        // The first best wins ties, so a seed always plays the same game. Every ending but a turn
        // played is as bad as can be.
        size_t best = 0;
        bool found = false;
        for (size_t k = 0; k < outcomes.size(); ++k) {
            if (outcomes[k].end != ProbeEnd::TurnPlayed) continue;
            if (!found || outcomes[k].value > outcomes[best].value) best = k;
            found = true;
        }
        StartAimAt(app, gm, aims[best]);
    }

    // Press half-way along the aim, drag to the aim point, hold it for a frame and let go there:
    // the last aim taken is the point itself.
    void StartAimAt(App& app, const GameManager& gm, Vector2 aim) {
        Camera* camera = gm.m_MainCamera ? gm.m_MainCamera : Camera::main();
        if (!camera) return;
        const Vector2 from = gm.m_ShortStartPos;
        const Vector2 start = from + (aim - from) * 0.5f;
        const Vector2 end = ToPixel(*camera, aim);
        const Vector2 first = ToPixel(*camera, start);
        m_aimPath = {first, first + (end - first) * 0.5f, end, end};
        m_aimStep = 0;
        PlayAimPath(app);
    }

    void PlayAimPath(App& app) {
        const Vector2 p = m_aimPath[m_aimStep];
        if (m_aimStep == 0) app.PointerDown(p.x, p.y);
        else if (m_aimStep + 1 < m_aimPath.size()) app.PointerMove(p.x, p.y);
        else app.PointerUp(p.x, p.y);
        if (++m_aimStep == m_aimPath.size()) m_thinkFrames = 6 + m_random.Below(20);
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
    LookaheadConfig m_look;
    ProbeRun m_probe;  // in a look-ahead copy: the candidate it plays
    bool m_probeFired = false;
    long m_probeStartFrame = 0;
    std::vector<Vector2> m_aimPath;  // pointer positions of the aim under way, one a frame
    size_t m_aimStep = 0;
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
    LookaheadConfig look;
    look.candidates = app.options().autoplayLookahead;
    look.jobs = app.options().autoplayJobs > 0 ? app.options().autoplayJobs : DefaultProbeJobs();
    look.until = app.options().autoplayUntil;
    look.games = app.options().autoplayGames;
    auto bot = std::make_shared<Bot>(app.options().seed.value_or(1), look);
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
    if (g_stats.lookaheadTurns > 0) {
        std::printf("; it looked ahead on %ld turns with %d candidates (%ld copies, %ld lost, %ld stopped for "
                    "overrunning; %.1f s of waiting), its longest game %d turns",
                    g_stats.lookaheadTurns, app.options().autoplayLookahead, g_stats.probes.started,
                    g_stats.probes.lost, g_stats.probes.timedOut, g_stats.lookaheadSeconds, g_stats.longestGameTurns);
    }
    std::printf("; screenshot at %s\n",
                app.options().screenshotFile.empty() ? "(none asked)" : app.options().screenshotFile.c_str());
}

}  // namespace velk
