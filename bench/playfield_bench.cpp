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

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define VELK_HAVE_CALLGRIND 1
#endif

namespace {

using namespace velk;

// Under callgrind the worst-case loops count alone: the counts are zeroed before a timed loop and
// dumped after it, one part per run named with its step count (callgrind_annotate each part and
// divide). Outside valgrind these do nothing.
void CallgrindZero() {
#ifdef VELK_HAVE_CALLGRIND
    CALLGRIND_ZERO_STATS;
#endif
}
void CallgrindDump(const char* name, const benchmark::State& state) {
#ifdef VELK_HAVE_CALLGRIND
    const std::string label = std::string(name) + " " + std::to_string(state.iterations()) + " steps";
    CALLGRIND_DUMP_STATS_AT(label.c_str());
#else
    (void)name;
    (void)state;
#endif
}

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
    CallgrindZero();
    for (auto _ : state) game.Step();
    const long allocations = velk::test::AllocationCount() - before;
    CallgrindDump("BM_WorstCaseGameStep", state);
    state.counters["allocs_per_step"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.counters["balls"] = static_cast<double>(game.gm->m_BallObjectList.size());
}
BENCHMARK(BM_WorstCaseGameStep)->Unit(benchmark::kMicrosecond);

// The same physical world and workload as the worst case, copied from it into a Box2D world of its
// own: every collider in play with the size the game gives it (its object's scale included), the
// same body types, bullet and rotation flags, no sleeping, continuous collision, the same iterations
// and step, and the layer matrix as category bits. Its listener does what any game's must: it keeps
// each contact that begins, and tells a ball landing on the floor from one leaving it. As in the
// worst case, every ball that lands is fired again from where the first ball of that step landed.
void BM_WorstCaseBareBox2D(benchmark::State& state) {
    WorstCase game("bare-box2d");
    if (!game.app) {
        state.SkipWithError("the app did not start into a game");
        return;
    }
    PhysicsWorld* physics = Physics2D::World();
    b2World world(b2Vec2(0, 0));
    world.SetAllowSleeping(false);
    world.SetContinuousPhysics(true);
    struct Listener final : b2ContactListener {
        const b2Fixture* floor = nullptr;
        std::vector<std::pair<b2Fixture*, b2Fixture*>> begun;
        std::vector<b2Body*> landed;
        void BeginContact(b2Contact* c) override {
            b2Fixture* a = c->GetFixtureA();
            b2Fixture* b = c->GetFixtureB();
            if (!a->IsSensor() && !b->IsSensor()) {
                b2WorldManifold wm;
                c->GetWorldManifold(&wm);
                const int count = std::max(1, c->GetManifold()->pointCount);
                b2Vec2 point(0, 0);
                for (int i = 0; i < count; ++i) point += wm.points[i];
                point *= 1.0f / static_cast<float>(count);
                const b2Vec2 relative = b->GetBody()->GetLinearVelocityFromWorldPoint(point) -
                                        a->GetBody()->GetLinearVelocityFromWorldPoint(point);
                if (b2Dot(relative, wm.normal) > 0.01f) return;  // leaving what it rests on
                if (a == floor) landed.push_back(b->GetBody());
                if (b == floor) landed.push_back(a->GetBody());
            }
            begun.emplace_back(a, b);
        }
    } contacts;
    contacts.begun.reserve(2048);
    contacts.landed.reserve(256);
    world.SetContactListener(&contacts);

    int ballLayer = -1;
    for (const auto& b : game.gm->m_BallObjectList) {
        if (const UnitCollision* ball = b.Get()) {
            ballLayer = ball->gameObject()->layer();
            break;
        }
    }
    // Balls are category 2 and meet category 1: what the ball layer collides with. Category 4 is
    // what it passes (the tier of this volley); balls do not meet each other.
    auto categoryOf = [&](int layer) -> uint16 {
        return physics->GetLayerCollision(ballLayer, layer) ? 0x1 : 0x4;
    };
    auto fixtureDef = [](const b2Shape* shape, bool sensor, uint16 category, uint16 mask) {
        b2FixtureDef f;
        f.shape = shape;
        f.density = 1;
        f.friction = 0;
        f.restitution = 1;
        f.restitutionThreshold = 0;
        f.isSensor = sensor;
        f.filter.categoryBits = category;
        f.filter.maskBits = mask;
        return f;
    };
    auto addStatic = [&](const Object* o) -> b2Fixture* {
        if (!o || !o->activeInHierarchy()) return nullptr;
        b2BodyDef def;
        const Vector3 p = o->position();
        def.position.Set(p.x, p.y);
        def.angle = o->worldAngle() * kDegToRad;
        def.fixedRotation = true;
        def.allowSleep = false;
        const Vector3 scale = o->lossyScale();
        if (auto* c = o->GetComponent<BoxCollider2D>()) {
            b2Body* body = world.CreateBody(&def);
            b2PolygonShape box;
            box.SetAsBox(c->size.x * 0.5f * std::fabs(scale.x), c->size.y * 0.5f * std::fabs(scale.y),
                         b2Vec2(c->offset.x, c->offset.y), 0);
            b2FixtureDef f = fixtureDef(&box, c->isTrigger, categoryOf(o->layer()), 0x2);
            return body->CreateFixture(&f);
        }
        if (auto* r = o->GetComponent<CircleCollider2D>()) {
            b2Body* body = world.CreateBody(&def);
            b2CircleShape circle;
            circle.m_radius = r->radius * std::max(std::fabs(scale.x), std::fabs(scale.y));
            circle.m_p.Set(r->offset.x, r->offset.y);
            b2FixtureDef f = fixtureDef(&circle, r->isTrigger, categoryOf(o->layer()), 0x2);
            return body->CreateFixture(&f);
        }
        return nullptr;
    };
    contacts.floor = addStatic(game.gm->gameObject()->Find("Buttom"));
    for (const char* wall : {"TopWall", "LeftWall", "RightWall"}) addStatic(game.gm->gameObject()->Find(wall));
    for (const auto& e : game.gm->m_ObjectList) addStatic(e.Get());
    int balls = 0;
    for (const auto& b : game.gm->m_BallObjectList) {
        const UnitCollision* ball = b.Get();
        if (!ball || !ball->gameObject()->activeInHierarchy()) continue;
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.bullet = true;
        def.fixedRotation = true;
        def.allowSleep = false;
        Vector3 p = ball->gameObject()->position();
        Vector2 v = ball->ri->velocity();
        if (v.Length() < 1) v = {0, GameManager::kBallSpeed};  // a landed ball, fired again straight up
        def.position.Set(p.x, p.y);
        def.linearVelocity.Set(v.x, v.y);
        b2Body* body = world.CreateBody(&def);
        const auto* collider = ball->gameObject()->GetComponent<CircleCollider2D>();
        const Vector3 scale = ball->gameObject()->lossyScale();
        b2CircleShape circle;
        circle.m_radius = collider->radius * std::max(std::fabs(scale.x), std::fabs(scale.y));
        b2FixtureDef f = fixtureDef(&circle, false, 0x2, 0x1);
        body->CreateFixture(&f);
        ++balls;
    }
    game.app.reset();
    uint32_t seed = game.seed;
    long landings = 0;
    auto step = [&] {
        contacts.begun.clear();
        contacts.landed.clear();
        world.Step(Time::kFixedDeltaTime, 8, 3);
        if (contacts.landed.empty()) return;
        landings += static_cast<long>(contacts.landed.size());
        const b2Vec2 home(contacts.landed.front()->GetPosition().x, GameManager::m_BallSize);
        for (b2Body* ball : contacts.landed) {
            seed = seed * 1664525u + 1013904223u;  // as KeepWorstCaseInFlight
            const float angle = (20.0f + 140.0f * static_cast<float>(seed >> 8) / 16777216.0f) * kDegToRad;
            ball->SetTransform(home, 0);
            ball->SetLinearVelocity(
                b2Vec2(std::cos(angle) * GameManager::kBallSpeed, std::sin(angle) * GameManager::kBallSpeed));
        }
    };
    for (int i = 0; i < 300; ++i) step();
    landings = 0;
    CallgrindZero();
    for (auto _ : state) step();
    CallgrindDump("BM_WorstCaseBareBox2D", state);
    state.counters["balls"] = balls;
    state.counters["landings_per_step"] =
        benchmark::Counter(static_cast<double>(landings), benchmark::Counter::kAvgIterations);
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
