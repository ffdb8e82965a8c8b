// One frame, phase by phase.
#include "platform/engine/Engine.h"

#include "platform/core/Input.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/engine/Clock.h"
#include "platform/physics/Physics2D.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/Camera.h"
#include "platform/render/RenderDevice.h"
#include "platform/render/RenderSystem.h"
#include "platform/ui/UISystem.h"

namespace velk {

Engine::Engine(Scene& scene, PhysicsWorld& physics, RenderDevice& device, Clock& clock)
    : m_scene(scene), m_physics(physics), m_device(device), m_clock(clock) {}

void Engine::Frame() {
    m_lastRealDelta = m_clock.NextFrame(Time::targetFrameRate());
    Time::BeginFrame(m_lastRealDelta);
    Input::BeginFrame();
    if (pollInput) pollInput();
    UISystem::BeginFrame();
    m_scene.RunStarts();
    RunFixedSteps();
    m_scene.RunUpdate();
    m_scene.RunLateUpdate();
    m_scene.RunRoutines();
    if (!shouldDraw || shouldDraw()) Draw();
    if (afterDraw) afterDraw();
    m_scene.RunEndOfFrame();
    ++m_frames;
}

void Engine::RunFixedSteps() {
    m_accumulator += Time::deltaTime();
    // A hair of slack so that 1/60 s frames at scale 1.2 do not drift a step late from rounding.
    constexpr double kStep = Time::kFixedDeltaTime;
    while (m_accumulator >= kStep - 1e-9) {
        m_accumulator -= kStep;
        Time::SetFixedStepTime(Time::fixedTime() + kStep);
        Time::SetInFixedStep(true);
        m_scene.RunFixedUpdate();
        Physics2D::SyncBeforeStep();
        m_physics.Step(Time::kFixedDeltaTime);
        Physics2D::SyncAfterStep();
        Physics2D::DeliverContacts(m_scene);
        Time::SetInFixedStep(false);
    }
}

// The UI's camera draws the widgets, in its place among the cameras.
void Engine::Draw() { RenderSystem::Render(m_scene, m_device, {UISystem::camera(), &UISystem::Draw}); }

}  // namespace velk
