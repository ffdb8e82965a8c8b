// The launch curtain: opaque for 0.2 s of game time, fades out over 0.5 s, then hides itself.
#pragma once

#include "platform/core/Component.h"

namespace velk {

class UIPanel;

class UIGameDataLoadEvent : public Behaviour<UIGameDataLoadEvent> {
  public:
    UIPanel* m_panel = nullptr;
    float m_Starttime = 0;

    void Start() override;
    void Update() override;
    void OnCopied(const CopyMap& map) override;
};

}  // namespace velk
