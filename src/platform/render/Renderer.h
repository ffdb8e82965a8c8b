// What every drawn thing of the play field shares: a material, a sorting order, visibility.
#pragma once

#include "platform/core/Component.h"
#include "platform/render/Material.h"

namespace velk {

class Camera;
class RenderDevice;

class Renderer : public Component {
public:
    MaterialPtr sharedMaterial;
    int sortingOrder = 0;

    // The component's own copy of the material, made on first use (later changes touch only it).
    Material* material();
    void SetMaterial(MaterialPtr m) { sharedMaterial = std::move(m); }
    // The material in use, shared or own; null when none is set.
    const Material* activeMaterial() const { return sharedMaterial.get(); }

    virtual void Draw(RenderDevice& device, const Camera& camera) = 0;

private:
    bool m_ownsMaterial = false;
};

}  // namespace velk
