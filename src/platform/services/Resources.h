// Text resources shipped with the game, loaded by path ("table/string") from the assets folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velk {

class Resources {
public:
    static void SetRoot(std::string folder) { s_root = std::move(folder); }
    static const std::string& root() { return s_root; }
    // The resource's bytes as text, or nothing (logged) when it is missing or unreadable. Paths
    // that would leave the assets folder are refused.
    static std::optional<std::string> LoadText(std::string_view path);

private:
    static inline std::string s_root = "assets";
};

}  // namespace velk
