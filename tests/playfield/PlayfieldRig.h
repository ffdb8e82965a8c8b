// The play field alone, as the app authors it, run by the real frame loop on a virtual clock with
// no screens: for tests that need the controller, the blocks and the balls but not the HUD.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/GameStatics.h"
#include "app/PlayfieldScene.h"
#include "app/SceneBuilder.h"
#include "persistence/SaveDataManager.h"
#include "platform/core/Input.h"
#include "platform/core/Layers.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/engine/Clock.h"
#include "platform/engine/Engine.h"
#include "platform/physics/Physics2D.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/Camera.h"
#include "platform/render/RenderDevice.h"
#include "platform/render/Screen.h"
#include "platform/ui/UISystem.h"
#include "playfield/BlockBox.h"
#include "gamecore/FN.h"
#include "playfield/GameManager.h"
#include "playfield/UnitCollision.h"

namespace velk::test {

class PlayfieldRig {
  public:
    // Builds the play field; with `start`, runs the first frame, so the first game has begun.
    explicit PlayfieldRig(uint64_t seed = 1, bool start = true, float timeScale = 1.25f) {
        SetLogStderrLevel(LogLevel::Error);
        ResetGameStatics();
        Time::Reset();
        Input::Reset();
        UISystem::Reset();
        Random::Seed(seed);
        Camera::SetMain(nullptr);
        Screen::SetSize(720, 1280);
        FN::ResetStatics(1280);
        SaveDataManager::m_UnitData = UnitData::NewRecord(0, 2);
        SaveDataManager::m_UnitData.m_GameGuild = true;
        Physics2D::SetWorld(&physics);
        device = RenderDevice::CreateNull(720, 1280);
        scene = std::make_unique<Scene>();
        Scene::SetCurrent(scene.get());
        Object* camObj = scene->CreateObject("Main Camera");
        camObj->SetLocalPosition({0, 15, -10});
        camera = camObj->AddComponent<Camera>();
        camera->orthographicSize = 26.75f;
        camera->cullingMask = ~LayerBit(kLayerUI);
        Camera::SetMain(camera);
        SceneContext ctx;
        ctx.mainCamera = camera;
        gm = BuildPlayfieldScene(*scene, ctx);
        engine = std::make_unique<Engine>(*scene, physics, *device, clock);
        engine->shouldDraw = [] { return false; };
        engine->pollInput = [this] {
            if (nextInput) {
                auto input = std::move(nextInput);
                nextInput = nullptr;
                input();
            }
        };
        Time::SetTimeScale(timeScale);
        if (start) Frames(1);
    }
    ~PlayfieldRig() {
        engine.reset();
        scene.reset();
        Physics2D::SetWorld(nullptr);
        Scene::SetCurrent(nullptr);
        Camera::SetMain(nullptr);
        ResetGameStatics();
    }
    PlayfieldRig(const PlayfieldRig&) = delete;
    PlayfieldRig& operator=(const PlayfieldRig&) = delete;

    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine->Frame();
    }
    // Frames until `done` holds, at most `limit`; whether it came.
    bool FramesUntil(const std::function<bool()>& done, int limit) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            engine->Frame();
        }
        return done();
    }
    // Runs frames until the turn is open for aiming.
    bool UntilTurnOpen(int limit = 600) {
        return FramesUntil(
            [&] {
                return !gm->m_ShotMode && gm->m_fBlockMove == 0 && gm->m_ShortDirectionObject->activeSelf();
            },
            limit);
    }

    // Screen pixels (top-left origin) of a world point.
    Vector2 Pixel(Vector2 world) const { return camera->WorldToPixel({world.x, world.y, 0}); }
    // Presses at a world point in the next frame, drags there and lets go the frame after.
    void AimAndFire(Vector2 world) {
        Vector2 p = Pixel(world);
        nextInput = [p] { Input::PointerDown(p); };
        Frames(1);
        nextInput = [p] { Input::PointerUp(p); };
        Frames(1);
    }

    // Every board object whose name is `name`, in board-map order.
    std::vector<BlockBox*> Board(const std::string& name = "") const {
        std::vector<BlockBox*> out;
        for (const auto& e : gm->m_ObjectList) {
            if (Object* o = e.Get(); o && (name.empty() || o->name() == name)) out.push_back(e.box);
        }
        return out;
    }
    // A board object made from the template of `kind` at a cell, resting there.
    BlockBox* Place(Object* templ, const char* name, int column, int row, int hp = 0) {
        Vector3 at{GameManager::ColumnX(column), GameManager::RowY(row), 0};
        Object* o = FN::CreateGameObject(gm->gameObject(), templ, at, {0, 0, 0}, {1, 1, 1}, false);
        o->SetName(name);
        o->SetActive(true);
        BlockBox* box = o->GetComponent<BlockBox>();
        if (hp > 0) {
            box->InitBlock(hp);
        } else {
            box->SetBollItem();
        }
        box->SetPos(at);
        gm->AddBoardObject(o);
        return box;
    }
    BlockBox* PlaceBlock(int tier, int column, int row, int hp) {
        return Place(gm->m_BlockObject[static_cast<size_t>(tier)], "Block", column, row, hp);
    }
    // Active objects under the controller named `name` (sounds, beams, balls).
    int ActiveChildren(const std::string& name) const {
        int n = 0;
        for (Object* c : gm->gameObject()->children()) {
            if (c->activeSelf() && c->name() == name) ++n;
        }
        return n;
    }

    PhysicsWorld physics;  // outlives the scene: colliders give their bodies back to it
    std::unique_ptr<RenderDevice> device;
    VirtualClock clock;
    std::unique_ptr<Scene> scene;
    std::unique_ptr<Engine> engine;
    Camera* camera = nullptr;
    GameManager* gm = nullptr;
    std::function<void()> nextInput;
};

}  // namespace velk::test
