// Numbers to and from text in one fixed format, whatever the system's locale: "." is the decimal
// point, and only decimal forms count as numbers. Numbers shown grouped take the separator of the
// game's language, never the system's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velk {

// The blanks allowed around a number: space, tab, LF, VT, FF and CR.
bool IsNumberBlank(char c);

// A 32-bit decimal integer: optional blanks, an optional "+" or "-", one or more digits 0-9,
// optional blanks. Nothing else, and nothing outside the 32-bit range.
std::optional<int32_t> ParseDecimalInt(std::string_view text);

// A single-precision number in decimal: optional blanks, an optional sign, digits with an optional
// "." (a digit on at least one side of it), an optional exponent ("e" or "E", an optional
// sign, digits), optional blanks. "," may stand between two digits before the point and is
// ignored. Hexadecimal, "inf", "nan" and values a float cannot hold (overflow, or so small they
// would read as zero) are not numbers.
std::optional<float> ParseDecimalFloat(std::string_view text);

// Plain decimal: 7, -3.
std::string FormatInt(int64_t value);
// The shortest text that reads back as the same float: 1.5, 0.1, 1e+05.
std::string FormatFloat(float value);
// Decimal with the shown language's separator between groups of three digits: 1,234,567 by
// default; -1,000; 0.
std::string FormatGrouped(int64_t value);
// The separator FormatGrouped puts between groups: "," until the language sets its own.
void SetGroupSeparator(std::string_view separator);
const std::string& GroupSeparatorNow();

}  // namespace velk
