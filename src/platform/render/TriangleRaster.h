// Untextured triangles with interpolated vertex colours, filled straight into a frame in memory:
// the software device's trails and other coloured geometry.
#pragma once

#include "platform/render/RenderDevice.h"
#include "platform/render/SpriteBlitter.h"

namespace velk {

// Fills every triangle of `indices` (checked by the caller to lie in 0..vertexCount-1) with its
// vertices' colours blended by `blend`. A pixel is covered when its centre lies inside, with edges
// shared by two triangles owned by one of them, so strips blend without seams.
void FillTriangles(const PixelTarget& target, const Vertex* vertices, const int* indices, int indexCount,
                   BlendMode blend);

}  // namespace velk
