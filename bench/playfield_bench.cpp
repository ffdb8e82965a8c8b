// The play field's speed and memory: one physics step of the whole game with 200 balls over a full
// board, the same bodies in a bare Box2D world, a headless autoplay game against the wall clock, the
// start to the first drawn frame, and a busy frame drawn by the software renderer.
//
// The benchmark program links the counting operator new (velk_counting_new), which only counts and
// forwards to malloc.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/PlayfieldScene.h"
#include "platform/core/Layers.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/physics/Physics2D.h"
#include "platform/render/ArtCache.h"
#include "platform/render/RenderDevice.h"
#include "platform/ui/UISystem.h"
#include "playfield/BlockBox.h"
#include "playfield/GameManager.h"
#include "playfield/UnitCollision.h"
#include "testkit/CountingNew.h"

namespace {

using namespace velk;

std::string BenchDataDir(const char* name) {
    auto dir = std::filesystem::temp_directory_path() / (std::string("velk-bench-") + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

// Presses and releases the visible button bound to `handler` over two frames; false when none.
bool Tap(App& app, const char* handler) {
    const ButtonRecord* b = UISystem::FindButton(handler, nullptr);
    if (!b) return false;
    const float x = b->rect.x + b->rect.width / 2, y = b->rect.y + b->rect.height / 2;
    app.autoplay = [x, y](App& a) { a.PointerDown(x, y); };
    app.Frame();
    app.autoplay = [x, y](App& a) { a.PointerUp(x, y); };
    app.Frame();
    app.autoplay = nullptr;
    return true;
}

// The real app, headless, taken from the lobby into its first game (or left to the bot).
std::unique_ptr<App> StartedApp(const char* name, bool autoplay, int width = 720, int height = 1280) {
    SetLogStderrLevel(LogLevel::Error);
    AppOptions o;
    o.headless = true;
    o.seed = 1;
    o.width = width;
    o.height = height;
    o.dataDir = BenchDataDir(name);
    o.autoplay = autoplay;
    auto app = std::make_unique<App>(o);
    std::string error;
    if (!app->Init(&error)) return nullptr;
    ArtCache::FinishWrites();  // the first start's cache writes are not part of play
    if (autoplay) return app;
    for (int i = 0; i < 120; ++i) app->Frame();  // the launch's curtain lifts
    if (!Tap(*app, "GameStartFirst")) return nullptr;
    for (int i = 0; i < 600; ++i) {
        if (i % 10 == 0) Tap(*app, "HelpNextPage");
        app->Frame();
    }
    return GameManager::Instance() ? std::move(app) : nullptr;
}

// The worst case on the real scene: 200 balls in the air over a full board; one frame is one
// physics step (time scale 1.2 at 60 frames a second).
struct WorstCase {
    explicit WorstCase(const char* name, int width = 720, int height = 1280)
        : app(StartedApp(name, false, width, height)) {
        if (!app) return;
        gm = GameManager::Instance();
        MakeWorstCaseBoard(*gm, 200);
        Time::SetTimeScale(1.2f);
        for (int i = 0; i < 300; ++i) Step();  // into steady bouncing; the pools fill
    }
    void Step() {
        app->Frame();
        KeepWorstCaseInFlight(*gm, seed);
    }
    std::unique_ptr<App> app;
    GameManager* gm = nullptr;
    uint32_t seed = 1;
};

void BM_WorstCaseGameStep(benchmark::State& state) {
    WorstCase game("worst-case");
    if (!game.app) {
        state.SkipWithError("the app did not start into a game");
        return;
    }
    const long before = velk::test::AllocationCount();
    for (auto _ : state) game.Step();
    const long allocations = velk::test::AllocationCount() - before;
    state.counters["allocs_per_step"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.counters["balls"] = static_cast<double>(game.gm->m_BallObjectList.size());
}
BENCHMARK(BM_WorstCaseGameStep)->Unit(benchmark::kMicrosecond);

// The same bodies as the worst case, copied from it into a Box2D world of their own, with the
// same solver settings, layers as collision filters, and no game on top.
void BM_WorstCaseBareBox2D(benchmark::State& state) {
    WorstCase game("bare-box2d");
    if (!game.app) {
        state.SkipWithError("the app did not start into a game");
        return;
    }
    b2World world(b2Vec2(0, 0));
    const int phase = (UnitCollision::m_BallType + 3) % 4;  // the tier this volley passes
    auto addStatic = [&](const Object* o, bool isBox, Vector2 size, Vector2 offset, bool sensor, int tier) {
        b2BodyDef def;
        Vector3 p = o->position();
        def.position.Set(p.x, p.y);
        b2Body* body = world.CreateBody(&def);
        b2FixtureDef f;
        b2PolygonShape box;
        b2CircleShape circle;
        if (isBox) {
            box.SetAsBox(size.x / 2, size.y / 2, b2Vec2(offset.x, offset.y), 0);
            f.shape = &box;
        } else {
            circle.m_radius = size.x;
            f.shape = &circle;
        }
        f.friction = 0;
        f.restitution = 1;
        f.restitutionThreshold = 0;
        f.isSensor = sensor;
        f.filter.categoryBits = static_cast<uint16>(tier == phase ? 0x4 : 0x1);
        f.filter.maskBits = 0x2;
        body->CreateFixture(&f);
    };
    for (const char* wall : {"Buttom", "TopWall", "LeftWall", "RightWall"}) {
        const Object* o = game.gm->gameObject()->Find(wall);
        auto* c = o->GetComponent<BoxCollider2D>();
        addStatic(o, true, c->size, c->offset, false, -1);
    }
    for (const auto& e : game.gm->m_ObjectList) {
        const Object* o = e.Get();
        if (!o) continue;
        if (auto* c = o->GetComponent<BoxCollider2D>()) {
            addStatic(o, true, c->size, c->offset, false, GameManager::TierOfLayer(o->layer()));
        } else if (auto* r = o->GetComponent<CircleCollider2D>()) {
            addStatic(o, false, {r->radius, 0}, {}, true, -1);
        }
    }
    int balls = 0;
    for (const auto& b : game.gm->m_BallObjectList) {
        const UnitCollision* ball = b.Get();
        if (!ball) continue;
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.bullet = true;
        def.fixedRotation = true;
        Vector3 p = ball->gameObject()->position();
        Vector2 v = ball->ri->velocity();
        if (v.Length() < 1) v = {0, 55};
        def.position.Set(p.x, p.y);
        def.linearVelocity.Set(v.x, v.y);
        b2Body* body = world.CreateBody(&def);
        b2CircleShape circle;
        circle.m_radius = 0.36f;
        b2FixtureDef f;
        f.shape = &circle;
        f.density = 1;
        f.friction = 0;
        f.restitution = 1;
        f.restitutionThreshold = 0;
        f.filter.categoryBits = 0x2;
        f.filter.maskBits = 0x1;  // walls, solid blocks and items; not the passed tier, not other balls
        body->CreateFixture(&f);
        ++balls;
    }
    game.app.reset();
    for (int i = 0; i < 300; ++i) world.Step(Time::kFixedDeltaTime, 8, 3);
    for (auto _ : state) world.Step(Time::kFixedDeltaTime, 8, 3);
    state.counters["balls"] = balls;
}
BENCHMARK(BM_WorstCaseBareBox2D)->Unit(benchmark::kMicrosecond);

// A whole headless game played by the bot: seconds of play (frames at 60 a second) per second.
void BM_HeadlessAutoplay(benchmark::State& state) {
    std::unique_ptr<App> app = StartedApp("autoplay", true);
    if (!app) {
        state.SkipWithError("the app did not start");
        return;
    }
    UISystem::SetLayoutOnDemand(true);  // as velk --headless --autoplay runs
    long frames = 0;
    for (auto _ : state) {
        app->Frame();
        ++frames;
    }
    state.counters["sim_speedup"] =
        benchmark::Counter(static_cast<double>(frames) / 60.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HeadlessAutoplay)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

// From nothing to the first frame drawn on the offscreen device: the app made, its art painted or
// read from the cache, the scene built, one frame run and drawn. Arg 0: a cold cache (emptied before
// each start); 1: a warm one.
void BM_StartToFirstFrame(benchmark::State& state) {
    SetLogStderrLevel(LogLevel::Error);
    const bool warm = state.range(0) == 1;
    const std::string dir = BenchDataDir(warm ? "start-warm" : "start-cold");
    const std::string cache = dir + "/cache";
    auto start = [&](bool timed) {
        AppOptions o;
        o.headless = true;
        o.seed = 1;
        o.dataDir = dir;
        auto app = std::make_unique<App>(o);
        std::string error;
        if (!app->Init(&error)) return false;
        app->Frame();
        app->DrawNow();
        if (timed) state.PauseTiming();
        app.reset();  // its background cache writes finish here, outside the timing
        if (timed) state.ResumeTiming();
        return true;
    };
    if (warm && !start(false)) {
        state.SkipWithError("the app did not start");
        return;
    }
    for (auto _ : state) {
        if (!warm) {
            state.PauseTiming();
            std::filesystem::remove_all(cache);
            state.ResumeTiming();
        }
        if (!start(true)) {
            state.SkipWithError("the app did not start");
            return;
        }
    }
}
BENCHMARK(BM_StartToFirstFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The worst case drawn: 200 balls over a full board, one frame drawn into memory by the offscreen
// software device (what a machine without a GPU draws with). Goal: at most 4 ms at 720x1280, so such
// a machine holds 60 fps. Args: the output size.
void BM_WorstCaseFrameDrawn(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    WorstCase game("frame-drawn", width, height);
    if (!game.app) {
        state.SkipWithError("the app did not start into a game");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        game.Step();
        state.ResumeTiming();
        game.app->DrawNow();
    }
    state.counters["sprites"] = game.app->device().LastFrameStats().sprites;
    state.counters["geometries"] = game.app->device().LastFrameStats().geometries;
}
BENCHMARK(BM_WorstCaseFrameDrawn)
    ->Args({720, 1280})
    ->Args({1080, 2400})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
