// UTF-8 and UTF-16LE conversion with replacement of whatever does not decode.
#include "platform/io/Utf16.h"

namespace velk {
namespace {
// Decodes text in one form to code points and writes them in the other. UTF-8 goes through
// NextCodePoint, which moves its index past what it read, and then PutUnit; UTF-16 is read two
// bytes at a time, low byte first, and goes through PutUtf8. The strict decoder walks the units as
// the lenient one does, but stops at the first bad one. Nothing is kept between calls.
constexpr uint32_t kReplacement = 0xFFFD;

void PutUnit(std::vector<uint8_t>& out, uint32_t unit) {
    out.push_back(static_cast<uint8_t>(unit & 0xFF));
    out.push_back(static_cast<uint8_t>(unit >> 8));
}

// Writes one to four bytes by the size of c, with six bits in each byte after the first: U+20AC
// gives E2 82 AC. Nothing is checked here, so callers must replace or refuse surrogates first.
void PutUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// One code point from text[i...]; advances i by the bytes used (1 for a byte that does not decode).
uint32_t NextCodePoint(std::string_view text, size_t& i) {
    const auto lead = static_cast<uint8_t>(text[i]);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    size_t extra = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
    } else {
        ++i;
        return kReplacement;
    }
    static constexpr uint32_t kLeadMask[] = {0, 0x1F, 0x0F, 0x07};
    // The smallest value that needs each length, used below to catch overlong forms: C0 80 decodes
    // to 0, which is less than 0x80.
    static constexpr uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    uint32_t c = lead & kLeadMask[extra];
    const uint32_t min = kSmallest[extra];
    // A sequence cut off by the end gives up its lead byte alone, so a trailing E2 82 yields two
    // U+FFFD.
    if (i + extra >= text.size()) {
        ++i;
        return kReplacement;
    }
    for (size_t k = 1; k <= extra; ++k) {
        const auto next = static_cast<uint8_t>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
            // Consuming just the lead byte lets a valid character right after a broken sequence
            // still decode.
            ++i;
            return kReplacement;
        }
        c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if (c < min || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
        ++i;
        return kReplacement;
    }
    i += extra + 1;
    return c;
}
}  // namespace

std::vector<uint8_t> Utf8ToUtf16Le(std::string_view text) {
    std::vector<uint8_t> out;
    // No input byte yields more than one unit, so the buffer does not grow after this.
    out.reserve(text.size() * 2);
    for (size_t i = 0; i < text.size();) {
        uint32_t c = NextCodePoint(text, i);
        if (c >= 0x10000) {
            // A value beyond 16 bits is split over two units: U+1F600 less 0x10000 is 0xF600,
            // which gives D83D and DE00.
            c -= 0x10000;
            PutUnit(out, 0xD800 | (c >> 10));
            PutUnit(out, 0xDC00 | (c & 0x3FF));
        } else {
            PutUnit(out, c);
        }
    }
    return out;
}

std::string Utf16LeToUtf8(std::span<const uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    const size_t units = bytes.size() / 2;
    auto unitAt = [&](size_t k) { return static_cast<uint32_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8)); };
    for (size_t k = 0; k < units; ++k) {
        const uint32_t u = unitAt(k);
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
            const uint32_t low = unitAt(k + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Undoes that split: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200, which is
                // U+1F600.
                PutUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                // The loop's own step passes the high half, this one the low half.
                ++k;
                continue;
            }
        }
        // A high surrogate with a wrong partner is replaced alone; the unit after it is then read
        // on its own.
        PutUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : u);
    }
    if (bytes.size() % 2 != 0) PutUtf8(out, kReplacement);
    return out;
}

bool Utf16LeToUtf8Strict(std::span<const uint8_t> bytes, std::string* out, std::string* error) {
    out->clear();
    if (bytes.size() % 2 != 0) {
        *error = "an odd number of bytes (" + std::to_string(bytes.size()) + ") is not UTF-16";
        return false;
    }
    // The text is built aside and moved out at the end, so a failure midway leaves no partial
    // result in *out.
    std::string text;
    text.reserve(bytes.size());
    const size_t units = bytes.size() / 2;
    auto unitAt = [&](size_t k) { return static_cast<uint32_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8)); };
    for (size_t k = 0; k < units; ++k) {
        const uint32_t u = unitAt(k);
        if (u >= 0xDC00 && u <= 0xDFFF) {
            *error = "a low surrogate without its high one at byte " + std::to_string(2 * k);
            return false;
        }
        if (u >= 0xD800 && u <= 0xDBFF) {
            // 0 fills in for a missing unit at the end; it is no low surrogate, so the check below
            // refuses it too.
            const uint32_t low = k + 1 < units ? unitAt(k + 1) : 0;
            if (low < 0xDC00 || low > 0xDFFF) {
                *error = "a high surrogate without its low one at byte " + std::to_string(2 * k);
                return false;
            }
            PutUtf8(text, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
            ++k;
            continue;
        }
        PutUtf8(text, u);
    }
    *out = std::move(text);
    return true;
}

}  // namespace velk
