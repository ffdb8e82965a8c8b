// The text lookup and the one placeholder the game's formats use.
#include "frontend/UIText.h"

#include "frontend/LanguageManager.h"
#include "platform/core/Log.h"

namespace velk {

// Turns a string number into text and fills values into formats. UIText asks the table only when a
// LanguageManager exists and its selected language is a valid one, and otherwise falls through to
// the English. FormatText scans once from left to right and drops its partial output at the first
// stray brace.
std::string UIText(int number, std::string_view english) {
    if (LanguageManager* lm = LanguageManager::Instance();
        lm && LanguageManager::IsLanguage(lm->m_SelectLanguage)) {
        if (const std::string* text = LanguageManager::FindString(number, lm->m_SelectLanguage)) return *text;
        lm->GetString(number);  // logs the missing number, once
    }
    return std::string(english);
}

std::string FormatText(std::string_view format, std::string_view value) {
    constexpr std::string_view kPlaceholder = "{0}";
    auto shownAsWritten = [&](const std::string& why) {
        LogWarning("format \"" + std::string(format) + "\" " + why + "; shown as written");
        return std::string(format);
    };
    std::string out;
    out.reserve(format.size() + value.size());
    bool filled = false;
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        const char next = i + 1 < format.size() ? format[i + 1] : '\0';
        // Doubled braces are tested before the placeholder, so "{{{0}}}" with the value 5 gives
        // "{5}".
        if ((c == '{' || c == '}') && next == c) {
            out += c;
            ++i;
        } else if (format.substr(i, kPlaceholder.size()) == kPlaceholder) {
            out.append(value);
            filled = true;
            // The loop's own step skips the placeholder's last character.
            i += kPlaceholder.size() - 1;
        } else if (c == '{' || c == '}') {
            return shownAsWritten("has a brace that is not \"{0}\" at column " + std::to_string(i + 1));
        } else {
            out += c;
        }
    }
    // "{{0}}" also ends here, since its braces are escapes and nothing was filled.
    if (!filled) return shownAsWritten("has no \"{0}\" for its value");
    return out;
}

}  // namespace velk
