// Escaping for log lines and messages.
#include "platform/core/Escape.h"

#include <cstdio>

namespace velk {

std::string EscapeControlBytes(std::string_view text, size_t maxLength) {
    std::string out;
    for (size_t i = 0; i < text.size() && i < maxLength; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    if (text.size() > maxLength) out += "...";
    return out;
}

}  // namespace velk
