// A loading sign that spins half a turn per second of game time.
#pragma once

#include "platform/core/Component.h"

namespace velk {

class Object;

class UILodingEvent : public Behaviour<UILodingEvent> {
  public:
    static constexpr float kDegreesPerSecond = 180.0f;
    Object* m_Trans = nullptr;

    void Start() override;
    void Update() override;
    void OnCopied(const CopyMap& map) override;
};

}  // namespace velk
