// Grows its object in over a third of a second each time it is enabled, pool reuse included.
#pragma once

#include "platform/core/Component.h"

namespace velk {

class BlockBox;
class Object;

class ShowBlock : public Behaviour<ShowBlock> {
  public:
    float m_EnableTime = 0;
    Object* m_Trans = nullptr;
    BlockBox* m_Box = nullptr;  // the block whose number grows in with it, if it is one

    void OnEnable() override;
    void Update() override;
    void OnCopied(const CopyMap& map) override;
};

}  // namespace velk
