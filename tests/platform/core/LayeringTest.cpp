// The layers point down only: the platform knows no game folder, gamecore and persistence know no
// controller, the app knows no server, rendering knows nothing of the UI drawn on it, no kind of
// service reaches into another, and only the platform reaches the libraries; playfield, frontend and
// online reach each other through their two hubs alone. Benchmarks share the test kit with the
// tests, never the tests themselves. The build's include folders make most of this fail to compile
// too; this test says which rule a line breaks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace velk {
namespace {

struct Layer {
    const char* folder;
    bool mayIncludeLibraries;
    // The folders whose headers it must not include: those above it, or siblings it has no need of.
    const char* above;
};

// Every line of every file under <source root>/<folder> that matches `pattern`, as "path:line: text".
std::vector<std::string> LinesMatching(const std::string& folder, const std::regex& pattern) {
    std::vector<std::string> found;
    std::filesystem::path dir = std::filesystem::path(VELK_SOURCE_DIR) / folder;
    if (!std::filesystem::exists(dir)) return found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path());
        std::string line;
        for (int n = 1; std::getline(in, line); ++n) {
            if (std::regex_search(line, pattern)) found.push_back(entry.path().string() + ":" + std::to_string(n) + ": " + line);
        }
    }
    return found;
}

TEST(Layering, EachLayerIncludesOnlyWhatIsBelowIt) {
    const Layer layers[] = {
        {"platform", true, "gamecore|persistence|playfield|frontend|online|app|server"},
        {"gamecore", false, "persistence|playfield|frontend|online|app"},
        {"persistence", false, "playfield|frontend|online|app"},
        {"playfield", false, "app"},
        {"frontend", false, "app"},
        {"online", false, "app"},
        {"app", false, "server"},
        {"platform/render", true, "platform/ui"},
        // Each kind of service stands beside the others; all of them may use the device services.
        {"platform/services/ads", true, "platform/services/gameservice|platform/services/share"},
        {"platform/services/gameservice", true, "platform/services/ads|platform/services/share"},
        {"platform/services/share", true, "platform/services/ads|platform/services/gameservice"},
    };
    const std::regex library(
        R"(^\s*#\s*include\s*[<"](SDL2?/|SDL[_.]|box2d/|curl/|sqlite3|nlohmann/|pqxx|libpq|linebreak|wordbreak|emscripten))");
    for (const Layer& layer : layers) {
        SCOPED_TRACE(layer.folder);
        const std::regex up(std::string(R"(^\s*#\s*include\s*[<"]()") + layer.above + ")/");
        const std::string folder = std::string("src/") + layer.folder;
        for (const std::string& line : LinesMatching(folder, up))
            ADD_FAILURE() << "includes a folder it must not: " << line;
        if (!layer.mayIncludeLibraries) {
            for (const std::string& line : LinesMatching(folder, library))
                ADD_FAILURE() << "game code reaches a library (give the platform an interface): " << line;
        }
    }
    EXPECT_FALSE(LinesMatching("src/persistence", std::regex("#include")).empty()) << "the source tree was not found";
}

// Playfield, frontend and online are one circle through the design's Instance() singletons, and it
// goes through two hubs: a file of one of them includes a header of another only when that header is
// a hub's, or when the file is a hub's own source (a hub's header is read by every file of the circle).
TEST(Layering, TheCircleGoesThroughItsTwoHubs) {
    const std::set<std::string> hubs = {"frontend/UIManager", "playfield/GameManager"};
    const std::regex circle(R"re(^\s*#\s*include\s*"(playfield|frontend|online)/([^"]+)\.h")re");
    int crossings = 0;
    for (const char* folder : {"playfield", "frontend", "online"}) {
        for (const std::string& line : LinesMatching(std::string("src/") + folder, circle)) {
            std::smatch m;
            const std::string text = line.substr(line.find(": ") + 2);
            ASSERT_TRUE(std::regex_search(text, m, circle));
            if (m[1].str() == folder) continue;
            ++crossings;
            const std::string header = m[1].str() + "/" + m[2].str();
            const std::filesystem::path file = line.substr(0, line.find(':'));
            const bool fromHub = file.extension() == ".cpp" && hubs.count(std::string(folder) + "/" + file.stem().string());
            if (!hubs.count(header) && !fromHub)
                ADD_FAILURE() << "reaches past the hubs (go through UIManager or GameManager): " << line;
        }
    }
    EXPECT_GT(crossings, 0) << "the circle's folders were not found";
}

// Our includes name a header from src/ ("platform/core/Log.h") or beside the file, never by climbing
// out of its folder: "../" would reach past the include folder its library is given.
TEST(Layering, NoIncludeClimbsOutOfItsFolder) {
    const std::regex climbing(R"re(^\s*#\s*include\s*"[^"]*\.\./)re");
    for (const char* folder : {"src", "tests", "bench", "fuzz", "testkit"}) {
        for (const std::string& line : LinesMatching(folder, climbing))
            ADD_FAILURE() << "includes by a relative path: " << line;
    }
    EXPECT_FALSE(LinesMatching("src", std::regex(R"(^\s*#\s*include\s*")")).empty()) << "the sources were not found";
}

// Line breaking is the text drawing's business: the rest of the platform asks it, never the library.
TEST(Layering, OnlyTheTextDrawingBreaksLines) {
    const std::regex unibreak(R"(^\s*#\s*include\s*[<"](linebreak|wordbreak))");
    const std::string render =
        (std::filesystem::path(VELK_SOURCE_DIR) / "src" / "platform" / "render").string() + "/";
    const std::vector<std::string> found = LinesMatching("src", unibreak);
    for (const std::string& line : found) {
        if (line.rfind(render, 0) != 0) ADD_FAILURE() << "breaks lines outside platform/render: " << line;
    }
    EXPECT_FALSE(found.empty()) << "the line breaker was not found";
}

TEST(Layering, BenchmarksIncludeTheTestKitNotTheTests) {
    const std::regex tests(R"(^\s*#\s*include\s*"(\.\./)*tests/)");
    for (const std::string& line : LinesMatching("bench", tests))
        ADD_FAILURE() << "a benchmark includes a test file: " << line;
    EXPECT_FALSE(LinesMatching("bench", std::regex("testkit/")).empty()) << "the benchmarks were not found";
}

// The scene files author objects and call the art's entry points; every pixel is painted under app/art,
// the only place that takes a canvas or the painting kit.
TEST(Layering, OnlyTheArtFolderPaints) {
    const std::regex canvas(R"(^\s*#\s*include\s*[<"](platform/render/Canvas|app/art/Paint)\.h[>"])");
    const std::string art = (std::filesystem::path(VELK_SOURCE_DIR) / "src" / "app" / "art").string() + "/";
    for (const std::string& line : LinesMatching("src/app", canvas)) {
        if (line.rfind(art, 0) != 0) ADD_FAILURE() << "paints outside app/art: " << line;
    }
    EXPECT_FALSE(LinesMatching("src/app/art", canvas).empty()) << "the art folder was not found";
}

// velk-server is its own program: of ours it shares only platform/io and the service's wire format.
TEST(Layering, TheServerSharesOnlyIoAndTheWireFormat) {
    const std::regex ours(R"re(^\s*#\s*include\s*"([a-z]+)/([^"]*)")re");
    const std::regex allowed(R"(^(server/.*|platform/io/.*|platform/services/gameservice/Http[A-Za-z]*Wire[A-Za-z]*\.h)$)");
    const std::vector<std::string> lines = LinesMatching("src/server", ours);
    EXPECT_FALSE(lines.empty()) << "the server's sources were not found";
    for (const std::string& line : lines) {
        std::smatch m;
        const std::string text = line.substr(line.find(": ") + 2);
        ASSERT_TRUE(std::regex_search(text, m, ours));
        const std::string header = m[1].str() + "/" + m[2].str();
        if (!std::regex_match(header, allowed)) ADD_FAILURE() << "the server includes a header of the game: " << line;
    }
    // And nothing of ours includes the server.
    for (const char* folder : {"platform", "gamecore", "persistence", "playfield", "frontend", "online", "app"}) {
        for (const std::string& line : LinesMatching(std::string("src/") + folder, std::regex(R"(^\s*#\s*include\s*"server/)")))
            ADD_FAILURE() << "includes the server: " << line;
    }
}

}  // namespace
}  // namespace velk
