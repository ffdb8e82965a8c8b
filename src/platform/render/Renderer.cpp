// Private material copies.
#include "platform/render/Renderer.h"

namespace velk {

// Swaps the shared material for a private copy, or a default one when null, on first call.
Material* Renderer::material() {
    if (!m_ownsMaterial) {
        sharedMaterial = sharedMaterial ? std::make_shared<Material>(*sharedMaterial) : std::make_shared<Material>();
        m_ownsMaterial = true;
    }
    return sharedMaterial.get();
}

}  // namespace velk
