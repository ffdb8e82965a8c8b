// Outside text made safe to show in a log line or a message: control bytes escaped, length cut.
#pragma once

#include <string>
#include <string_view>

namespace velk {

// Control bytes as \xNN; past maxLength bytes the text is cut and "..." added.
std::string EscapeControlBytes(std::string_view text, size_t maxLength);

}  // namespace velk
