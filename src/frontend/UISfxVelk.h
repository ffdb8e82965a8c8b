// A colour pulse on a sprite widget (and optionally a second one): low colour to high and back,
// on game time, or on real time while game time stands still.
#pragma once

#include "platform/core/Component.h"
#include "platform/render/Color.h"

namespace velk {

class UISprite;

class UISfxVelk : public Behaviour<UISfxVelk> {
  public:
    UISprite* m_Sprite = nullptr;
    UISprite* m_BKSprite = nullptr;  // copies the pulsing colour when set
    float m_Speed = 1;               // one full pulse lasts 2 / m_Speed seconds
    float m_SfxLeonTime = 0;
    float m_delay = 0;
    Color m_FromColor{0.5f, 0.5f, 0.5f, 1};
    Color m_ToColor{1, 1, 1, 1};
    bool m_bToRandomColor = false;

    void Start() override;
    void Update() override;
    void OnCopied(const CopyMap& map) override;

    static Color HalfBright(Color c);
};

}  // namespace velk
