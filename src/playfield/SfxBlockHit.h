// A burst: its sprites fade out while it doubles in size over a third of a second, then it goes away.
#pragma once

#include <vector>

#include "platform/core/Component.h"

namespace velk {

class Object;
class SpriteRenderer;

class SfxBlockHit : public Behaviour<SfxBlockHit> {
  public:
    std::vector<SpriteRenderer*> m_Sprite;  // set in the scene
    float m_ActiveTime = 0;
    Object* m_Trans = nullptr;

    void OnEnable() override;
    void Update() override;
    void OnCopied(const CopyMap& map) override;
};

}  // namespace velk
