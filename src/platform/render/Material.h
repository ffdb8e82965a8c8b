// A material: named shader values ("_EffectAmount", "_Color") and the main texture's scale and
// offset. Renderers share one until a component asks for its own copy.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/core/Math.h"
#include "platform/render/Color.h"
#include "platform/render/RenderDevice.h"

namespace velk {

// How a shader reads "_EffectAmount".
enum class ShaderKind {
    Glow,   // an intensity: 1 is plain, below 1 fades, above 1 glows brighter (2 fully lit, 3 blazing)
    Flash,  // a flash towards white: 0 at rest, 1 fully lit
};

struct Material {
    std::string name;
    ShaderKind shader = ShaderKind::Glow;
    std::string mainTexture;  // a sprite name; empty uses the renderer's own sprite
    BlendMode blend = BlendMode::Alpha;
    Vector2 mainTextureScale{1, 1};
    Vector2 mainTextureOffset{0, 0};
    std::map<std::string, float, std::less<>> floats;
    std::map<std::string, Color, std::less<>> colors;

    void SetFloat(const std::string& key, float v) { floats[key] = v; }
    float GetFloat(std::string_view key, float fallback = 0) const {
        auto it = floats.find(key);
        return it == floats.end() ? fallback : it->second;
    }
    bool HasFloat(std::string_view key) const { return floats.find(key) != floats.end(); }
    void SetColor(const std::string& key, Color c) { colors[key] = c; }
    Color GetColor(std::string_view key, Color fallback = {}) const {
        auto it = colors.find(key);
        return it == colors.end() ? fallback : it->second;
    }
    // The extra brightness "_EffectAmount" gives (0 plain, 1 fully lit, more for a blaze).
    float Glow() const {
        if (shader == ShaderKind::Flash) {
            float amount = GetFloat("_EffectAmount", 0);
            return amount > 0 ? amount : 0;
        }
        float amount = GetFloat("_EffectAmount", 1);
        return amount > 1 ? amount - 1 : 0;
    }
    // The alpha factor: a glow below 1 fades the sprite.
    float Fade() const {
        if (shader == ShaderKind::Flash) return 1;
        float amount = GetFloat("_EffectAmount", 1);
        return amount < 0 ? 0 : (amount < 1 ? amount : 1);
    }
};

using MaterialPtr = std::shared_ptr<Material>;

}  // namespace velk
