// The frame loop: the spine of the engine. The same phases in the same order in a window and
// headless; only the clock and where input comes from differ.
#pragma once

#include <functional>

namespace velk {

class Clock;
class PhysicsWorld;
class RenderDevice;
class Scene;

class Engine {
public:
    Engine(Scene& scene, PhysicsWorld& physics, RenderDevice& device, Clock& clock);

    // Feeds this frame's input into Input (window events or a script); called at the frame's start.
    std::function<void()> pollInput;
    // After drawing, before the end of the frame (screenshots and dumps of the finished frame).
    std::function<void()> afterDraw;

    void Frame();
    long framesRun() const { return m_frames; }

private:
    void RunFixedSteps();
    void Draw();

    Scene& m_scene;
    PhysicsWorld& m_physics;
    RenderDevice& m_device;
    Clock& m_clock;
    double m_accumulator = 0;
    long m_frames = 0;
};

}  // namespace velk
