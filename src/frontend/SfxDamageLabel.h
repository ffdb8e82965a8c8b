// A coloured damage label that grows to four times its size while it fades out, then goes back to the pool.
#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/render/Color.h"

namespace velk {

class Object;
class UILabel;
class RemoveObjectTime;

class SfxDamageLabel : public Behaviour<SfxDamageLabel> {
  public:
    static constexpr float kLifetime = 0.5f;

    Vector3 m_SrcPos;
    Vector3 m_DestPos;
    float m_fMoveTime = 0;
    UILabel* m_TextLabel = nullptr;
    Object* m_Trans = nullptr;
    RemoveObjectTime* m_Remove = nullptr;

    void InitSfx(Vector3 _pos, const std::string& _message, Color fontcolor);

    void Start() override;
    void Update() override;
    void OnCopied(const CopyMap& map) override;

  private:
    void Apply(float t);
};

}  // namespace velk
