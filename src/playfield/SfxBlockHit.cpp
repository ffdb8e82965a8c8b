// The break burst. When it ends it goes back to the pool it came from: only deactivating a pooled
// object would leave it marked as handed out, and the pool would make a new burst for every break.
#include "playfield/SfxBlockHit.h"

#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Time.h"
#include "platform/render/SpriteRenderer.h"
#include "gamecore/FN.h"
#include "gamecore/ResourcesActive.h"
#include "playfield/GameManager.h"

namespace velk {

void SfxBlockHit::OnEnable() {
    m_Trans = gameObject();
    m_ActiveTime = Time::time();
}

void SfxBlockHit::Update() {
    float a = 3 * (Time::time() - m_ActiveTime);
    bool done = false;
    if (a > 1) {
        done = true;
        a = 1;
    }
    for (SpriteRenderer* s : m_Sprite) {
        if (s) s->color.a = 1 - a * a;  // bright for most of its life, gone at the end
    }
    // Flung out fast and slowing, to well past its block; still where motion is reduced.
    const float out = 1 - (1 - a) * (1 - a);
    const float scale = GameManager::m_OptionReduceMotion ? 1.0f : 1 + 1.4f * out;
    m_Trans->SetLocalScale({scale, scale, scale});
    if (!done) return;
    if (gameObject()->GetComponent<ResourcesActive>()) {
        FN::DestroyObject(gameObject(), false);  // back into the pool, inactive
    } else {
        gameObject()->SetActive(false);
    }
}

void SfxBlockHit::OnCopied(const CopyMap& map) {
    for (SpriteRenderer*& s : m_Sprite) s = map.MapComponent(s);
    m_Trans = map.Map(m_Trans);
}

}  // namespace velk
