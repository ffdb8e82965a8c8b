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

    // Whether this frame's picture is wanted; drawing changes nothing of the game, so a headless
    // run may skip the frames nobody looks at. Unset: every frame is drawn.
    std::function<bool()> shouldDraw;

    void Frame();
    // Game time not yet stepped: where the next physics step falls among the frames, which
    // changes how a volley plays, so a replay of one game starts with that game's.
    double stepBacklog() const { return m_accumulator; }
    void SetStepBacklog(double seconds) { m_accumulator = seconds; }
    // Draws the scene as it is now, outside the frame loop (the last picture before quitting).
    void DrawOnly() { Draw(); }
    long framesRun() const { return m_frames; }
    // The real time the clock gave this frame (or the last one).
    double lastRealDelta() const { return m_lastRealDelta; }

private:
    void RunFixedSteps();
    void Draw();

    Scene& m_scene;
    PhysicsWorld& m_physics;
    RenderDevice& m_device;
    Clock& m_clock;
    double m_accumulator = 0;
    double m_lastRealDelta = 0;
    long m_frames = 0;
};

}  // namespace velk
