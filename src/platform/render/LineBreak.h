// Breaking text into lines that fit a width, at the places the Unicode line-breaking rules allow.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/render/Text.h"

namespace velk {

// Byte offsets in `utf8` after which a line may end (the rules of UAX #14 for the language: no closing
// punctuation at a line's start, no break inside a Latin word; Korean words are kept whole, broken
// only where they are spaced). A "\n" is always a break and its offset is in `mandatory`.
void LineBreakOpportunities(std::string_view utf8, LanguageHint lang, std::vector<size_t>* allowed,
                            std::vector<size_t>* mandatory);

enum class LineBalance {
    Greedy,  // each line takes as many words as fit
    Even,    // as few lines as greedy, made as even as they can be (no lone word left on the last)
};

// `utf8` with line breaks put in so that no line is wider than maxWidthPx at pixelSize, where that can
// be done at an allowed break; a piece that cannot be broken stays whole and wider. Spaces at the
// end of a line are dropped.
std::string BreakLines(FontLibrary& fonts, std::string_view utf8, int pixelSize, LanguageHint lang,
                       float maxWidthPx, LineBalance balance = LineBalance::Greedy);

}  // namespace velk
