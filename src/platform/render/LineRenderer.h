// A line through points, drawn with its material's texture (a dash that repeats and can scroll
// with the main-texture offset).
#pragma once

#include <vector>

#include "platform/core/Math.h"
#include "platform/render/Renderer.h"

namespace velk {

class LineRenderer : public Renderer {
public:
    bool useWorldSpace = true;
    float width = 0.2f;   // world units
    Color color{1, 1, 1, 1};
    void SetPositionCount(int n) { m_points.resize(static_cast<size_t>(n < 0 ? 0 : n)); }
    int positionCount() const { return static_cast<int>(m_points.size()); }
    void SetPosition(int i, Vector3 p) {
        if (i >= 0 && i < positionCount()) m_points[static_cast<size_t>(i)] = p;
    }
    Vector3 GetPosition(int i) const { return m_points[static_cast<size_t>(i)]; }

    std::unique_ptr<Component> Clone() const override { return std::make_unique<LineRenderer>(*this); }
    void Draw(RenderDevice& device, const Camera& camera) override;

private:
    std::vector<Vector3> m_points;
    std::vector<float> m_pixels;  // reused every frame
};

}  // namespace velk
