// Line breaking: libunibreak says where lines may end, the fonts say how wide each candidate line is.
// The web build has no libunibreak (Debian's source of it cannot be fetched): there a smaller set of
// the same rules decides, enough for the game's eight languages.
#include "platform/render/LineBreak.h"

#ifndef __EMSCRIPTEN__
#include <linebreak.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

#include "platform/render/Utf8.h"

namespace velk {
namespace {

#ifndef __EMSCRIPTEN__
// Language tags as libunibreak knows them, in the order of LanguageHint.
constexpr std::array<const char*, 8> kBreakLanguage = {"en", "ko", "zh", "zh", "ru", "tr", "pt", "vi"};
#endif

bool IsHangul(uint32_t cp) {
    return (cp >= 0x1100 && cp <= 0x11FF) || (cp >= 0x3130 && cp <= 0x318F) ||
           (cp >= 0xA960 && cp <= 0xA97F) || (cp >= 0xAC00 && cp <= 0xD7FF);
}

// Letters and digits: the units of a word that Korean keeps together.
bool IsWordCharacter(uint32_t cp) {
    if (cp < 0x80) return (cp >= '0' && cp <= '9') || ((cp | 0x20) >= 'a' && (cp | 0x20) <= 'z');
    return IsHangul(cp) || (cp >= 0xC0 && cp <= 0x24F && cp != 0xD7 && cp != 0xF7) ||
           (cp >= 0x400 && cp <= 0x4FF) || (cp >= 0x4E00 && cp <= 0x9FFF);
}

std::string_view TrimEnd(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

std::string_view TrimStart(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return s;
}

// The lines of one paragraph (no "\n" inside), as [begin, end) byte ranges into it, each line as long
// as fits in `width`.
void GreedyLines(FontLibrary& fonts, std::string_view paragraph, const std::vector<size_t>& breaks, int px,
                 LanguageHint lang, float width, std::vector<std::pair<size_t, size_t>>* out) {
    out->clear();
    size_t start = 0, b = 0;
    while (start < paragraph.size()) {
        while (b < breaks.size() && breaks[b] <= start) ++b;
        if (b == breaks.size()) {
            out->emplace_back(start, paragraph.size());
            return;
        }
        // The first candidate always goes on the line, even when it alone is too wide.
        size_t end = breaks[b++];
        while (b < breaks.size()) {
            std::string_view candidate = TrimEnd(paragraph.substr(start, breaks[b] - start));
            if (float(fonts.MeasureText(candidate, px, lang).width) > width) break;
            end = breaks[b++];
        }
        out->emplace_back(start, end);
        start = end;
        while (start < paragraph.size() && paragraph[start] == ' ') ++start;
    }
}

#ifdef __EMSCRIPTEN__
enum BreakKind : char { kMustBreak = 0, kAllowBreak = 1, kNoBreak = 2 };

// Ideographs, kana and CJK punctuation: a line may end between any two of them.
bool IsIdeographic(uint32_t cp) {
    return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFF01 && cp <= 0xFF60) ||
           (cp >= 0x20000 && cp <= 0x3FFFF) || IsHangul(cp);
}

// Never at a line's start: closing punctuation, small kana, the prolonged sound mark.
bool IsClosing(uint32_t cp) {
    static constexpr std::string_view ascii = ",.!?:;)]}%";
    if (cp < 0x80) return ascii.find(static_cast<char>(cp)) != std::string_view::npos;
    switch (cp) {
        case 0x3001: case 0x3002: case 0x300D: case 0x300F: case 0x3011: case 0x3009: case 0x300B:
        case 0x3015: case 0x30FC: case 0xFF09: case 0xFF0C: case 0xFF0E: case 0xFF01: case 0xFF1F:
        case 0xFF1A: case 0xFF1B: case 0x2019: case 0x201D: case 0x2026:
            return true;
        default: break;
    }
    static constexpr uint32_t smallKana[] = {0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063, 0x3083, 0x3085,
                                             0x3087, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30C3, 0x30E3,
                                             0x30E5, 0x30E7};
    return std::find(std::begin(smallKana), std::end(smallKana), cp) != std::end(smallKana);
}

// Never at a line's end: opening punctuation.
bool IsOpening(uint32_t cp) {
    if (cp < 0x80) return cp == '(' || cp == '[' || cp == '{';
    switch (cp) {
        case 0x300C: case 0x300E: case 0x3010: case 0x3008: case 0x300A: case 0x3014: case 0xFF08:
        case 0x2018: case 0x201C:
            return true;
        default: return false;
    }
}

bool IsSpace(uint32_t cp) { return cp == ' ' || cp == 0x3000; }

// For each byte, what may follow the character that ends there (as libunibreak's array).
void SetBreaks(std::string_view utf8, char* breaks) {
    size_t pos = 0;
    uint32_t cp = DecodeUtf8(utf8, &pos);
    while (true) {
        const size_t last = pos - 1;
        if (pos >= utf8.size()) {
            breaks[last] = kMustBreak;
            return;
        }
        size_t next = pos;
        const uint32_t following = DecodeUtf8(utf8, &next);
        char kind = kNoBreak;
        if (cp == '\n') kind = kMustBreak;
        else if (IsSpace(following) || IsClosing(following) || IsOpening(cp)) kind = kNoBreak;
        else if (IsSpace(cp)) kind = kAllowBreak;
        else if (cp == '-' && IsWordCharacter(following)) kind = kAllowBreak;
        else if (IsIdeographic(cp) || IsIdeographic(following)) kind = kAllowBreak;
        breaks[last] = kind;
        for (size_t b = last + 1; b < next - 1; ++b) breaks[b] = kNoBreak;
        cp = following;
        pos = next;
    }
}
#endif

}  // namespace

void LineBreakOpportunities(std::string_view utf8, LanguageHint lang, std::vector<size_t>* allowed,
                            std::vector<size_t>* mandatory) {
    allowed->clear();
    mandatory->clear();
    if (utf8.empty()) return;
    std::vector<char> breaks(utf8.size());
#ifdef __EMSCRIPTEN__
    constexpr char LINEBREAK_MUSTBREAK = kMustBreak, LINEBREAK_ALLOWBREAK = kAllowBreak;
    SetBreaks(utf8, breaks.data());
#else
    static std::once_flag once;
    std::call_once(once, [] { init_linebreak(); });
    const size_t li = std::min(size_t(lang), kBreakLanguage.size() - 1);
    set_linebreaks_utf8(reinterpret_cast<const utf8_t*>(utf8.data()), utf8.size(), kBreakLanguage[li],
                        breaks.data());
#endif
    // brks[i] tells whether a line may end after the character whose last byte is i.
    size_t pos = 0;
    while (pos < utf8.size()) {
        const uint32_t cp = DecodeUtf8(utf8, &pos);
        const size_t last = pos - 1;
        const char kind = breaks[last];
        if (kind == LINEBREAK_MUSTBREAK && pos < utf8.size()) {
            mandatory->push_back(pos);
        } else if (kind == LINEBREAK_ALLOWBREAK) {
            size_t next = pos;
            const uint32_t following = next < utf8.size() ? DecodeUtf8(utf8, &next) : 0;
            // Korean is spaced by words: between two letters of a word there is no break.
            const bool insideKoreanWord = lang == LanguageHint::Korean && IsWordCharacter(cp) &&
                                          IsWordCharacter(following) && (IsHangul(cp) || IsHangul(following));
            if (!insideKoreanWord) allowed->push_back(pos);
        }
    }
}

std::string BreakLines(FontLibrary& fonts, std::string_view utf8, int px, LanguageHint lang, float maxWidthPx,
                       LineBalance balance) {
    std::vector<size_t> allowed, mandatory;
    LineBreakOpportunities(utf8, lang, &allowed, &mandatory);
    std::string out;
    std::vector<size_t> breaks;
    std::vector<std::pair<size_t, size_t>> lines, tried;
    size_t start = 0;
    size_t a = 0;
    for (size_t m = 0; m <= mandatory.size(); ++m) {
        const size_t end = m < mandatory.size() ? mandatory[m] : utf8.size();
        // The paragraph without its "\n"; its breaks relative to its start.
        std::string_view paragraph = TrimEnd(utf8.substr(start, end - start));
        breaks.clear();
        for (; a < allowed.size() && allowed[a] <= end; ++a) {
            if (allowed[a] > start && allowed[a] - start < paragraph.size())
                breaks.push_back(allowed[a] - start);
        }
        if (!paragraph.empty()) breaks.push_back(paragraph.size());  // the paragraph's end ends a line
        GreedyLines(fonts, paragraph, breaks, px, lang, maxWidthPx, &lines);
        if (balance == LineBalance::Even && lines.size() > 1) {
            // The narrowest width that still needs no more lines than greedy took.
            float lo = 1, hi = maxWidthPx;
            for (int step = 0; step < 12 && hi - lo > 1; ++step) {
                const float mid = std::floor((lo + hi) / 2);
                GreedyLines(fonts, paragraph, breaks, px, lang, mid, &tried);
                // Greedy lines are never wider than the width but for a piece that cannot be broken,
                // which is as wide at any width: the count alone tells whether the width will do.
                (tried.size() <= lines.size() ? hi : lo) = mid;
            }
            if (hi < maxWidthPx) GreedyLines(fonts, paragraph, breaks, px, lang, hi, &lines);
        }
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i > 0) out.push_back('\n');
            out.append(
                TrimEnd(TrimStart(paragraph.substr(lines[i].first, lines[i].second - lines[i].first))));
        }
        if (m < mandatory.size()) out.push_back('\n');
        start = end;
    }
    return out;
}

}  // namespace velk
