// Sprites: the material's "_Color" tints on top of the sprite colour, "_EffectAmount" makes it glow.
#include "platform/render/SpriteRenderer.h"

#include <cmath>

#include "platform/core/Object.h"
#include "platform/render/Camera.h"
#include "platform/render/SpriteLibrary.h"

namespace velk {

// Turns the object's world transform and active material into one SpriteDraw, with the camera
// converting world units to pixels; a non-empty material texture name wins over the sprite's own.
void SpriteRenderer::Draw(RenderDevice& device, const Camera& camera) {
    const Material* m = activeMaterial();
    const std::string& name = (m && !m->mainTexture.empty()) ? m->mainTexture : sprite;
    const SpriteInfo* info = SpriteLibrary::Find(name);
    Object* o = gameObject();
    Vector3 scale = o->lossyScale();
    float ppu = camera.PixelsPerUnit();
    SpriteDraw d;
    d.texture = info ? info->texture : TextureId{};
    Vector2 px = camera.WorldToPixel(o->position());
    d.cx = px.x;
    d.cy = px.y;
    // The sign of the scale is dropped, so a negative scale doesn't mirror: size 2 at scale -1.5
    // and 100 pixels per unit gives 300.
    d.width = size.x * std::fabs(scale.x) * ppu;
    d.height = size.y * std::fabs(scale.y) * ppu;
    d.angleDegrees = o->worldAngle();
    d.tint = color;
    if (m) {
        d.tint = d.tint * m->GetColor("_Color", {1, 1, 1, 1});
        d.glow = m->Glow();
        d.tint.a *= m->Fade();
        d.blend = m->blend;
        d.uvScaleX = m->mainTextureScale.x;
        d.uvScaleY = m->mainTextureScale.y;
        d.uvOffsetX = m->mainTextureOffset.x;
        d.uvOffsetY = m->mainTextureOffset.y;
    }
    // Tested last because the material can bring alpha to zero; such a sprite is skipped even if
    // it glows.
    if (d.tint.a <= 0) return;
    device.Draw(d);
}

}  // namespace velk
