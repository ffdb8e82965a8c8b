// A points label that pops up and rises 30 UI units, holding its strength before it fades out, then
// goes back to the pool.
#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace velk {

class Object;
class UILabel;
class RemoveObjectTime;

class SfxAddPointLabel : public Behaviour<SfxAddPointLabel> {
  public:
    static constexpr float kRise = 30.0f;
    static constexpr float kLifetime = 0.5f;

    Vector3 m_SrcPos;
    Vector3 m_DestPos;
    float m_fMoveTime = 0;
    UILabel* m_TextLabel = nullptr;
    Object* m_Trans = nullptr;
    RemoveObjectTime* m_Remove = nullptr;

    // Starts the label at `_pos` (its parent's local space) showing `_message`.
    void InitSfx(Vector3 _pos, const std::string& _message);

    void Start() override;
    void Update() override;
    void OnCopied(const CopyMap& map) override;

  private:
    void Apply(float t);
};

}  // namespace velk
