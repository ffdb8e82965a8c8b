// Fitting a row of captions to one size.
#include "platform/ui/UITextRow.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Object.h"
#include "platform/ui/UILabel.h"

namespace velk {

namespace {

void Mix(uint64_t* h, uint64_t v) { *h = (*h ^ v) * 1099511628211ULL; }

}  // namespace

void UITextRow::Update() {
    // A hash of what the sizes depend on, so a steady row costs a few comparisons a frame.
    uint64_t key = 1469598103934665603ULL;
    Mix(&key, uint64_t(UILabel::currentLanguage()));
    Mix(&key, uint64_t(FontLibrary::Generation()));  // a face that came late measures otherwise
    for (UILabel* l : labels) {
        if (!l) continue;
        const bool shown = l->isActiveAndEnabled() && !l->text.empty();
        Mix(&key, shown);
        if (!shown) continue;
        for (unsigned char c : l->text) Mix(&key, c);
        const Rect r = l->screenRect();
        Mix(&key, uint64_t(std::lround(r.width)));
        Mix(&key, uint64_t(std::lround(r.height)));
        Mix(&key, uint64_t(l->fontSize));
        // A dialog scaling in changes the size its captions are set at.
        Mix(&key, uint64_t(std::llround(l->gameObject()->lossyScale().y * 4096)));
    }
    if (key == m_fitted) return;
    m_fitted = key;
    for (UILabel* l : labels) {
        if (l) l->maxPixelSize = 0;
    }
    // Type does not scale evenly: a caption capped at another's size may still have to shrink a
    // little, so the cap comes down until every caption is set at it.
    int cap = 0;
    for (int pass = 0; pass < 4; ++pass) {
        float smallest = 0;
        for (UILabel* l : labels) {
            if (!l || !l->isActiveAndEnabled() || l->text.empty()) continue;
            const float size = l->FittedPixelSize();
            if (size > 0 && (smallest == 0 || size < smallest)) smallest = size;
        }
        const int next = smallest > 0 ? std::max(1, int(std::floor(smallest))) : 0;
        if (next == cap) break;
        cap = next;
        for (UILabel* l : labels) {
            if (l) l->maxPixelSize = cap;
        }
    }
}

void UITextRow::OnCopied(const CopyMap& map) {
    for (UILabel*& l : labels) l = map.MapComponent(l);
}

}  // namespace velk
