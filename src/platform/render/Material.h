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

struct Material {
    std::string name;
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
    // How bright "_EffectAmount" makes it: 1 is plain, 2 is fully lit.
    float Glow() const {
        float amount = GetFloat("_EffectAmount", 1);
        return amount > 1 ? amount - 1 : 0;
    }
};

using MaterialPtr = std::shared_ptr<Material>;

}  // namespace velk
