// The play field in the real scene: a headless app started into a game from the lobby, and a
// player's aim and release at world points, given inside frames as the pointer would be.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "HeadlessApp.h"
#include "ScreensSceneHelpers.h"
#include "platform/render/Camera.h"
#include "platform/ui/UISystem.h"
#include "playfield/BlockBox.h"
#include "playfield/GameManager.h"
#include "playfield/UnitCollision.h"

namespace velk::test {

class PlayfieldRun {
  public:
    explicit PlayfieldRun(const std::string& name, uint64_t seed = 7, RecordSetup record = {},
                          int width = 720, int height = 1280, bool gamepads = false)
        : m_app(Options(name, seed, record, width, height, gamepads)) {}

    App& app() { return *m_app.app; }
    GameManager* gm() { return GameManager::Instance(); }
    void Frames(int n) { m_app.Frames(n); }

    // Runs one frame with `action` as its input.
    void InputFrame(std::function<void(App&)> action) {
        app().autoplay = [action = std::move(action), given = false](App& a) mutable {
            if (!given) action(a);
            given = true;
        };
        m_app.Frames(1);
        app().autoplay = nullptr;
    }
    bool Tap(const std::string& handler) {
        const ButtonRecord* b = UISystem::FindButton(handler, nullptr);
        if (!b) return false;
        const float x = b->rect.x + b->rect.width / 2, y = b->rect.y + b->rect.height / 2;
        InputFrame([=](App& a) { a.PointerDown(x, y); });
        InputFrame([=](App& a) { a.PointerUp(x, y); });
        return true;
    }
    // Frames until `done`, at most `limit`; whether it came.
    bool Until(const std::function<bool()>& done, int limit) {
        for (int i = 0; i < limit && !done(); ++i) m_app.Frames(1);
        return done();
    }
    // From the lobby into the first game, waiting for its first turn.
    bool StartGame() {
        if (!Until([] { return UISystem::FindButton("GameStartFirst", nullptr) != nullptr; }, 600))
            return false;
        Frames(30);  // the launch's curtain lifts
        if (!Tap("GameStartFirst")) return false;
        return UntilTurnOpen();
    }
    bool TurnOpen() {
        GameManager* g = gm();
        return g && !GameManager::m_ReStartGame && !g->m_ShotMode && g->m_fBlockMove == 0 &&
               g->m_ShortDirectionObject->activeInHierarchy();
    }
    bool UntilTurnOpen(int limit = 3000) {
        return Until([&] { return TurnOpen(); }, limit);
    }
    // Presses at a world point, drags a little, lets go: one volley.
    void AimAndFire(Vector2 world) {
        Camera* camera = Camera::main();
        ASSERT_NE(camera, nullptr);
        const Vector2 p = camera->WorldToPixel({world.x, world.y, 0});
        InputFrame([=](App& a) { a.PointerDown(p.x, p.y + 20); });
        InputFrame([=](App& a) { a.PointerMove(p.x, p.y); });
        InputFrame([=](App& a) { a.PointerUp(p.x, p.y); });
    }

  private:
    static AppOptions Options(const std::string& name, uint64_t seed, const RecordSetup& record, int width,
                              int height, bool gamepads) {
        std::string dir = TempDataDir("playfield-" + name);
        WriteRecord(dir, record);
        AppOptions o = HeadlessApp::Options(dir, seed);
        o.width = width;
        o.height = height;
        o.gamepads = gamepads;
        return o;
    }
    HeadlessApp m_app;
};

// FNV-1a over the play: the board in map order, the balls in firing order, and the counters.
class PlayHash {
  public:
    void Add(const void* data, size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < n; ++i) {
            m_value ^= p[i];
            m_value *= 1099511628211ULL;
        }
    }
    void Add(int v) { Add(&v, sizeof v); }
    void Add(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        Add(&bits, sizeof bits);
    }
    void Add(const std::string& s) { Add(s.data(), s.size()); }
    void Add(Vector3 v) {
        Add(v.x);
        Add(v.y);
    }
    uint64_t value() const { return m_value; }

    static uint64_t OfPlay(const GameManager& gm) {
        PlayHash h;
        h.Add(gm.m_GameStepCount);
        h.Add(gm.m_GameScorePoint);
        h.Add(gm.m_TotalBollCout);
        h.Add(gm.m_CrushBlockCount);
        h.Add(Vector3{gm.m_ShortStartPos});
        h.Add(UnitCollision::m_BallType);
        for (const auto& e : gm.m_ObjectList) {
            const Object* o = e.Get();
            if (!o) continue;
            h.Add(o->name());
            h.Add(o->layer());
            h.Add(o->localPosition());
            h.Add(e.box->m_HP);
        }
        for (const auto& b : gm.m_BallObjectList) {
            const UnitCollision* ball = b.Get();
            if (!ball) continue;
            h.Add(ball->gameObject()->localPosition());
            h.Add(ball->gameObject()->layer());
            h.Add(ball->m_BaseColor.r);
        }
        return h.value();
    }

  private:
    uint64_t m_value = 1469598103934665603ULL;
};

}  // namespace velk::test
