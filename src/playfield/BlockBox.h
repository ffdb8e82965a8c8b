// Every object on the board: a numbered block (hit points, label, tier colour, dimming, blinking,
// hit flash) or an item, both with the one-row slide and the scale pulse.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/render/Color.h"
#include "platform/render/Material.h"

namespace velk {

class SpriteRenderer;
class UILabel;

class BlockBox : public Behaviour<BlockBox> {
  public:
    // Tier colours (box and label), by tier 0..3.
    static Color BoxColorOfTier(int tier);
    static Color LabelColorOfTier(int tier);
    // What the phase tier's colours are multiplied by: the design's 0.2, or half with the colour aid.
    static float DimFactor();
    // The colour a tier's numbers are drawn in on the dark inside of a block: the label colour made
    // bright enough to read, or for the dimmed tier a grey one that still reads.
    static Color NumberColorOfTier(int tier, bool dimmed);

    SpriteRenderer* m_Sprite = nullptr;     // body
    SpriteRenderer* m_SpriteSfx = nullptr;  // glow drawn with the body
    SpriteRenderer* m_TierSymbol = nullptr;  // the tier's symbol, shown with the colour aid
    float m_CrushTime = 0;
    int m_HP = 0;
    Object* m_Trans = nullptr;  // cached on first use
    bool m_IsBlock = false;
    Color m_BoxColor{1, 1, 1, 1};
    Vector3 m_vSrcPos{0, 0, 0};
    Vector3 m_vDestPos{0, 0, 0};
    float m_fMoveTime = -1;
    // The hit-point label lives under the HUD's game root, not under the block.
    ObjectRef m_PointLabelObject;
    UILabel* m_PointLabel = nullptr;
    MaterialPtr m_matSfxShader;
    MaterialPtr m_matShader;
    Object* m_CrushEffect = nullptr;  // break effect template
    bool m_NextBlock = false;
    Color m_NumberColor{1, 1, 1, 1};  // what ChangeBlock gave the label: the blink and the flash return to it
    bool m_MoveRemove = false;
    float m_fScaleTime = 0;
    int m_Score = 0;

    void InitBlock(int hp);
    void SetHP(int hp);
    void SetBollItem();
    void UpdateUI();
    void MoveBlock(int step);
    void SetPos(Vector3 pos);
    void ChangeBlock();
    void CrushBlock();
    void SfxScale();
    void RemoveBlock();

    // The label, or null once it has gone (back to the pool, or destroyed with it).
    UILabel* Label() const;
    int Tier() const;

    // Shows the tier's symbol on a block while the colour aid is on.
    void ApplyTierSymbol();

    void Start() override;
    void Update() override;
    void OnCopied(const CopyMap& map) override;

  private:
    void TakeLabel();
    void DropLabel();
    void ApplyDimming();
    void CacheTrans();
    float SymbolAlpha() const;
};

}  // namespace velk
