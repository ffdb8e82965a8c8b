// A sprite widget: a named sprite at a size, tinted; optionally nine-sliced so corners keep their shape.
#pragma once

#include <string>

#include "platform/ui/UIWidget.h"

namespace velk {

class UISprite : public UIWidget {
public:
    std::string spriteName;
    float sliceBorder = 0;  // texture pixels kept unstretched at each edge; 0 stretches the whole sprite
    std::unique_ptr<Component> Clone() const override { return std::make_unique<UISprite>(*this); }
    void DrawWidget(RenderDevice& device, const Camera& camera, float alpha, float pressScale) override;
};

}  // namespace velk
