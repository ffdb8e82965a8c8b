// Trails keep a fixed ring of points: drawing them allocates nothing.
#include "platform/render/TrailRenderer.h"

#include <algorithm>

#include "platform/core/Object.h"
#include "platform/core/Time.h"
#include "platform/render/Camera.h"

namespace velk {

void TrailRenderer::LateUpdate() {
    double now = Time::timeAsDouble();
    int drop = 0;
    while (drop < m_count && now - At(drop).born > time) ++drop;
    m_first = (m_first + drop) % kMaxPoints;
    m_count -= drop;
    Vector3 p = gameObject()->position();
    Vector2 here{p.x, p.y};
    if (m_count > 0 && (At(m_count - 1).pos - here).Length() < minVertexDistance) return;
    if (m_count == kMaxPoints) {
        m_first = (m_first + 1) % kMaxPoints;
        --m_count;
    }
    At(m_count++) = {here, now};
}

void TrailRenderer::Draw(RenderDevice& device, const Camera& camera) {
    Vector3 head3 = gameObject()->position();
    int n = m_count;
    if (n < 1) return;
    const Material* m = activeMaterial();
    Color tint = m ? m->GetColor("_Color", {1, 1, 1, 1}) : Color{1, 1, 1, 1};
    // Points from the head (newest, the object itself) back to the tail.
    int total = std::min(n + 1, kMaxPoints);
    auto pointAt = [&](int i) -> Vector2 {
        if (i == 0) return {head3.x, head3.y};
        return At(n - i).pos;
    };
    for (int i = 0; i < total; ++i) {
        float t = total > 1 ? static_cast<float>(i) / static_cast<float>(total - 1) : 0;
        Vector2 a = pointAt(i);
        Vector2 b = pointAt(i + 1 < total ? i + 1 : i);
        Vector2 c = pointAt(i > 0 ? i - 1 : i);
        Vector2 dir = (i + 1 < total ? b - a : a - c).Normalized();
        Vector2 normal{-dir.y, dir.x};
        float w = (startWidth + (endWidth - startWidth) * t) * 0.5f;
        Color col = Lerp(startColor, endColor, t) * tint;
        Vector2 l = camera.WorldToPixel(Vector3{a + normal * w});
        Vector2 r = camera.WorldToPixel(Vector3{a - normal * w});
        m_vertices[static_cast<size_t>(i * 2)] = {l.x, l.y, col.r, col.g, col.b, col.a, 0, 0};
        m_vertices[static_cast<size_t>(i * 2 + 1)] = {r.x, r.y, col.r, col.g, col.b, col.a, 0, 1};
    }
    if (total < 2) return;
    int k = 0;
    for (int i = 0; i + 1 < total; ++i) {
        int a = i * 2, b = i * 2 + 1, c = i * 2 + 2, d = i * 2 + 3;
        m_indices[static_cast<size_t>(k++)] = a;
        m_indices[static_cast<size_t>(k++)] = b;
        m_indices[static_cast<size_t>(k++)] = c;
        m_indices[static_cast<size_t>(k++)] = b;
        m_indices[static_cast<size_t>(k++)] = d;
        m_indices[static_cast<size_t>(k++)] = c;
    }
    device.DrawGeometry({}, m_vertices.data(), total * 2, m_indices.data(), k,
                        m ? m->blend : BlendMode::Additive);
}

}  // namespace velk
