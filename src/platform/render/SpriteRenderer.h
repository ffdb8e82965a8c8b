// A sprite in the world: a named texture at its object, sized in world units, tinted.
#pragma once

#include <string>

#include "platform/render/Renderer.h"
#include "platform/render/RenderDevice.h"

namespace velk {

class SpriteRenderer : public Renderer {
public:
    std::string sprite;
    Color color{1, 1, 1, 1};
    Vector2 size{1, 1};  // world units at scale 1
    std::unique_ptr<Component> Clone() const override { return std::make_unique<SpriteRenderer>(*this); }
    void Draw(RenderDevice& device, const Camera& camera) override;
};

}  // namespace velk
