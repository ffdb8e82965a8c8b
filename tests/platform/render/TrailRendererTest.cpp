// The trail keeps the newest points it passed, forgets the old ones, and draws them head to tail.
#include <gtest/gtest.h>

#include <vector>

#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/render/Camera.h"
#include "platform/render/TrailRenderer.h"

namespace velk {
namespace {

// Keeps the vertices of the last geometry drawn; everything else does nothing.
class GeometryRecorder final : public RenderDevice {
public:
    std::vector<Vertex> vertices;
    int Width() const override { return 720; }
    int Height() const override { return 1280; }
    float PixelDensity() const override { return 1; }
    bool DrawsPixels() const override { return false; }
    TextureId CreateTexture(int, int, const uint32_t*, bool) override { return {}; }
    void DestroyTexture(TextureId) override {}
    bool TextureSize(TextureId, int*, int*) const override { return false; }
    void BeginFrame(Color) override {}
    void Draw(const SpriteDraw&) override {}
    void DrawPolyline(const float*, int, float, Color, TextureId, float, float) override {}
    void DrawGeometry(TextureId, const Vertex* v, int count, const int*, int, BlendMode) override {
        vertices.assign(v, v + count);
    }
    void SetClip(std::optional<ClipRect>) override {}
    void EndFrame() override {}
    bool SaveScreenshot(const std::string&) override { return false; }
    bool ReadPixel(int, int, Color*) override { return false; }
    void ToggleFullscreen() override {}
};

// Each pair of vertices straddles one point: their middle, in world x, from the head back.
std::vector<float> DrawnCentres(TrailRenderer& trail, const Camera& camera) {
    GeometryRecorder device;
    trail.Draw(device, camera);
    const Vector2 origin = camera.WorldToPixel({0, 0, 0});
    const Vector2 unit = camera.WorldToPixel({1, 0, 0});
    std::vector<float> xs;
    for (size_t i = 0; i + 1 < device.vertices.size(); i += 2) {
        const float px = (device.vertices[i].x + device.vertices[i + 1].x) / 2;
        xs.push_back((px - origin.x) / (unit.x - origin.x));
    }
    return xs;
}

TEST(TrailRenderer, KeepsTheNewestPointsPastItsCapacityAndForgetsTheOldAcrossTheWrap) {
    Time::Reset();
    Scene scene;
    Camera* camera = scene.CreateObject("camera")->AddComponent<Camera>();
    Object* ball = scene.CreateObject("ball");
    auto* trail = ball->AddComponent<TrailRenderer>();
    trail->time = 100;
    trail->minVertexDistance = 0.5f;
    auto frame = [&](float x) {
        Time::BeginFrame(1.0 / 60);
        ball->SetPosition({x, 0, 0});
        trail->LateUpdate();
    };
    // Frame k (1..60) puts the ball at x = k - 1: more points than the trail holds.
    for (int k = 1; k <= 60; ++k) frame(static_cast<float>(k - 1));
    ASSERT_EQ(trail->pointCount(), 48);
    std::vector<float> expected{59};
    for (int i = 1; i < 48; ++i) expected.push_back(static_cast<float>(60 - i));
    std::vector<float> drawn = DrawnCentres(*trail, *camera);
    ASSERT_EQ(drawn.size(), expected.size());
    for (size_t i = 0; i < drawn.size(); ++i) EXPECT_NEAR(drawn[i], expected[i], 1e-3) << "pair " << i;

    // Standing still with a short life: only the points of frames 49..60 are young enough.
    trail->time = 0.21f;
    frame(59);
    ASSERT_EQ(trail->pointCount(), 12);
    expected = {59};
    for (int i = 1; i <= 12; ++i) expected.push_back(static_cast<float>(60 - i));
    drawn = DrawnCentres(*trail, *camera);
    ASSERT_EQ(drawn.size(), expected.size());
    for (size_t i = 0; i < drawn.size(); ++i) EXPECT_NEAR(drawn[i], expected[i], 1e-3) << "pair " << i;

    // All gone, then one new point where the ball stands; moving on adds after it.
    for (int k = 0; k < 30; ++k) frame(59);
    EXPECT_EQ(trail->pointCount(), 1);
    frame(70);
    EXPECT_EQ(trail->pointCount(), 2);
    trail->Clear();
    EXPECT_EQ(trail->pointCount(), 0);
}

}  // namespace
}  // namespace velk
