// A fading trail behind a moving object: the points it passed in the last `time` seconds.
#pragma once

#include <array>

#include "platform/core/Math.h"
#include "platform/render/Renderer.h"
#include "platform/render/RenderDevice.h"

namespace velk {

class TrailRenderer : public Renderer {
public:
    float time = 0.25f;          // seconds of game time a point lives
    float startWidth = 0.5f;     // world units at the head
    float endWidth = 0.0f;
    float minVertexDistance = 0.2f;
    Color startColor{1, 1, 1, 0.6f};
    Color endColor{1, 1, 1, 0};

    // Forgets the trail (an object back from the pool must not draw a streak from its last place).
    void Clear() {
        m_first = 0;
        m_count = 0;
    }
    int pointCount() const { return m_count; }

    void OnEnable() override { Clear(); }
    void LateUpdate() override;
    std::unique_ptr<Component> Clone() const override { return std::make_unique<TrailRenderer>(*this); }
    void Draw(RenderDevice& device, const Camera& camera) override;

private:
    static constexpr int kMaxPoints = 48;
    struct Point {
        Vector2 pos;
        double born;
    };
    // A ring: the i-th oldest point is at (m_first + i) % kMaxPoints, so ageing moves no points.
    std::array<Point, kMaxPoints> m_points{};
    int m_first = 0;
    int m_count = 0;
    Point& At(int i) { return m_points[static_cast<size_t>((m_first + i) % kMaxPoints)]; }
    std::array<Vertex, kMaxPoints * 2> m_vertices{};
    std::array<int, (kMaxPoints - 1) * 6> m_indices{};
};

}  // namespace velk
