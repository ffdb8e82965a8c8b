// The one lookup for every text a player reads, and the one filling of the game's "{0}" formats.
#pragma once

#include <string>
#include <string_view>

namespace velk {

// The text of string number `number` in the language in use, from the string table of
// LanguageManager. `english` is shown only where the table cannot answer: no LanguageManager in
// the scene (a controller's unit test), no language chosen yet, or a number the table lacks
// (logged once).
std::string UIText(int number, std::string_view english);

// `format` with every "{0}" replaced by `value` ("{{" and "}}" stand for single braces). A format
// without a "{0}", or with any other brace in it ("{1}", "{0", a lone "}"), is shown as it stands
// and logged: a bad translation must neither blank nor break its label.
std::string FormatText(std::string_view format, std::string_view value);

}  // namespace velk
