// Numbers to and from text in one fixed format; std::from_chars and std::to_chars never look at
// the locale, and the decimal-only grammar is checked here before they see the text.
#include "frontend/NumberText.h"

#include <charconv>
#include <system_error>

namespace velk {
namespace {

// Turns text into numbers and back without consulting the locale. Both parsers trim blanks, check
// the whole text against their own grammar and give nothing at all when any part of it does not
// fit. The formatters write into fixed local buffers, and FormatGrouped builds on FormatInt. The
// group separator is one string shared by the whole program: SetGroupSeparator changes it for
// every later FormatGrouped call, while the parsers ignore it.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The result is a view into the caller's text, not a copy; a text of blanks alone gives an empty
// view.
std::string_view TrimBlanks(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsNumberBlank(text[begin])) ++begin;
    while (end > begin && IsNumberBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

}  // namespace

// Tab to CR are five consecutive codes, 9 to 13, so one range covers them; isspace would depend on
// the locale.
bool IsNumberBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::optional<int32_t> ParseDecimalInt(std::string_view text) {
    std::string_view s = TrimBlanks(text);
    bool negative = false;
    // Takes one sign only: in "+-5" the "-" is left over and fails the digit test.
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    for (char c : s) {
        if (!IsDigit(c)) return std::nullopt;
    }
    // Accumulate in 64 bits, stopping as soon as the value leaves the 32-bit range, so long runs of
    // digits cannot overflow; leading zeros keep the value at 0 and cost nothing.
    int64_t value = 0;
    // The negative side reaches one further: "-2147483648" is accepted, "2147483648" is not.
    const int64_t limit = negative ? 2147483648LL : 2147483647LL;
    for (char c : s) {
        value = value * 10 + (c - '0');
        if (value > limit) return std::nullopt;
    }
    return static_cast<int32_t>(negative ? -value : value);
}

std::optional<float> ParseDecimalFloat(std::string_view text) {
    std::string_view s = TrimBlanks(text);
    std::string plain;  // the number without its "+" and its group separators, for from_chars
    plain.reserve(s.size());
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-') plain += '-';
        ++i;
    }
    size_t intDigits = 0;
    while (i < s.size()) {
        if (IsDigit(s[i])) {
            plain += s[i];
            ++intDigits;
            ++i;
        } else if (s[i] == ',' && intDigits > 0 && i + 1 < s.size() && IsDigit(s[i + 1])) {
            // "1,234" becomes "1234", while "1,,2" stops at its first comma and is refused below.
            // Group sizes are not checked, so "1,2" reads as 12.
            ++i;
        } else {
            break;
        }
    }
    size_t fracDigits = 0;
    if (i < s.size() && s[i] == '.') {
        plain += '.';
        ++i;
        while (i < s.size() && IsDigit(s[i])) {
            plain += s[i];
            ++fracDigits;
            ++i;
        }
    }
    // "5." and ".5" pass; "." alone does not.
    if (intDigits == 0 && fracDigits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        plain += 'e';
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            if (s[i] == '-') plain += '-';
            ++i;
        }
        size_t expDigits = 0;
        while (i < s.size() && IsDigit(s[i])) {
            plain += s[i];
            ++expDigits;
            ++i;
        }
        if (expDigits == 0) return std::nullopt;
    }
    // Refuses leftovers such as the "x10" of "0x10".
    if (i != s.size()) return std::nullopt;

    float value = 0.0f;
    const char* first = plain.data();
    const char* last = first + plain.size();
    auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec != std::errc() || end != last) return std::nullopt;
    return value;
}

std::string FormatInt(int64_t value) {
    // The longest value, -9223372036854775808, takes 20 characters. to_chars writes no terminator,
    // so the length comes from result.ptr.
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string FormatFloat(float value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

namespace {
std::string& GroupSeparator() {
    // Created at first use, so it is ready even for a call made during static initialisation.
    static std::string separator = ",";
    return separator;
}
}  // namespace

void SetGroupSeparator(std::string_view separator) { GroupSeparator() = std::string(separator); }
const std::string& GroupSeparatorNow() { return GroupSeparator(); }

std::string FormatGrouped(int64_t value) {
    std::string digits = FormatInt(value);
    // The sign is kept out of the count; otherwise -100 would come out as "-,100".
    size_t start = (!digits.empty() && digits[0] == '-') ? 1 : 0;
    std::string out = digits.substr(0, start);
    size_t count = digits.size() - start;
    const std::string& separator = GroupSeparator();
    for (size_t k = 0; k < count; ++k) {
        // A separator goes in where the digits left are a multiple of three: 1234567 has 7 digits,
        // so before positions 1 and 4. The k > 0 test keeps 123 from starting with one.
        if (k > 0 && (count - k) % 3 == 0) out += separator;
        out += digits[start + k];
    }
    return out;
}

}  // namespace velk
