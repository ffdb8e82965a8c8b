// A row of buttons whose captions share one size: when a caption has to be set smaller to fit its
// button, the others in the row follow it, so no row mixes two sizes of type.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/Component.h"

namespace velk {

class UILabel;

class UITextRow : public Behaviour<UITextRow> {
  public:
    std::vector<UILabel*> labels;  // set in the scene

    // After the UI's layout: refits the row when a caption, its box or the language changed.
    void Update() override;
    void OnCopied(const CopyMap& map) override;

  private:
    uint64_t m_fitted = 0;  // what the row was last fitted for
};

}  // namespace velk
