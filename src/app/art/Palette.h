// The game's one set of colours, for the art and for the widgets tinted with them.
#pragma once

#include "platform/render/Color.h"

namespace velk {

// One visual language: deep night-blue surfaces, the four block colours as accents, gold for money.
namespace palette {
constexpr Color kInk{0.035f, 0.04f, 0.075f, 1};
constexpr Color kText{0.96f, 0.97f, 1.0f, 1};
constexpr Color kMuted{0.62f, 0.67f, 0.82f, 1};
constexpr Color kCyan{0.22f, 0.84f, 1.0f, 1};
constexpr Color kPink{1.0f, 0.33f, 0.58f, 1};
constexpr Color kYellow{1.0f, 0.80f, 0.24f, 1};
constexpr Color kGreen{0.36f, 0.93f, 0.55f, 1};
constexpr Color kViolet{0.55f, 0.45f, 1.0f, 1};
constexpr Color kGold{1.0f, 0.78f, 0.24f, 1};
constexpr Color kGoldInk{0.25f, 0.14f, 0.0f, 1};  // text on gold
constexpr Color kPrimary{0.16f, 0.74f, 0.98f, 1};
constexpr Color kSecondary{0.26f, 0.31f, 0.56f, 1};
constexpr Color kDanger{0.95f, 0.30f, 0.45f, 1};
constexpr Color kBackdrop{0.01f, 0.015f, 0.04f, 0.72f};
}  // namespace palette

// The colour darkened (f < 1) or brightened, its alpha kept.
inline Color Shade(Color c, float f) { return {c.r * f, c.g * f, c.b * f, c.a}; }
inline Color WithAlpha(Color c, float a) { return {c.r, c.g, c.b, a}; }

}  // namespace velk
