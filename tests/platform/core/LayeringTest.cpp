// Only the platform layer (and the app that wires it) may reach the libraries.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace velk {
namespace {

TEST(Layering, GameCodeIncludesNoLibraryHeader) {
    const std::regex library(R"(^\s*#\s*include\s*[<"](SDL2?/|SDL[_.]|box2d/|curl/|sqlite3|nlohmann/))");
    const std::regex platformUp(R"(^\s*#\s*include\s*[<"](playfield|persistence|frontend|ads|app)/)");
    int files = 0;
    for (const char* folder : {"playfield", "persistence", "frontend", "ads", "platform"}) {
        std::filesystem::path dir = std::filesystem::path(VELK_SOURCE_DIR) / "src" / folder;
        if (!std::filesystem::exists(dir)) continue;
        bool isPlatform = std::string(folder) == "platform";
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
            if (!entry.is_regular_file()) continue;
            ++files;
            std::ifstream in(entry.path());
            std::string line;
            int n = 0;
            while (std::getline(in, line)) {
                ++n;
                if (!isPlatform) {
                    EXPECT_FALSE(std::regex_search(line, library)) << entry.path() << ":" << n << ": " << line;
                } else {
                    EXPECT_FALSE(std::regex_search(line, platformUp)) << entry.path() << ":" << n << ": " << line;
                }
            }
        }
    }
    EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace velk
