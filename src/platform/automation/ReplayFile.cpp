// Replay files: magic, format, then the recording's text deflated.
#include "platform/automation/ReplayFile.h"

#include <filesystem>
#include <fstream>

#include "platform/io/Compression.h"

namespace velk {
namespace {
// Packs a recording's text into a compact replay and reads it back, checking each layer before the
// next is opened. LoadReplay checks the path and size and passes the bytes to DecodeReplay, which
// tests the magic word and format and inflates the rest; ReadReplayText then parses the text and
// requires the setup a replay needs. The first failure ends the chain with a message in `error`
// and no actions.
constexpr std::string_view kMagic = "VELKRPLY";
// Stored as one raw byte of value 1 right after the magic word, not as the digit '1'.
constexpr char kFormat = 1;

std::string TooLarge() {
    return "more than " + std::to_string(kReplayMaxFileBytes) + " bytes, too large for a replay";
}

ReplayLoadResult Failed(std::string_view name, const std::string& why) {
    ReplayLoadResult r;
    r.error = std::string(name) + ": " + why;
    return r;
}
}  // namespace

std::string EncodeReplay(std::string_view recordingText) {
    std::string out(kMagic);
    out += kFormat;
    out += Deflate(recordingText);
    return out;
}

ReplayLoadResult DecodeReplay(std::string_view bytes, std::string_view name) {
    // Tested here as well as in LoadReplay, because bytes can reach this function without coming
    // from a file.
    if (bytes.size() > kReplayMaxFileBytes) return Failed(name, TooLarge());
    // The length is tested first: nine bytes are needed for the eight of the magic word and the
    // format byte read below.
    if (bytes.size() < kMagic.size() + 1 || bytes.substr(0, kMagic.size()) != kMagic) {
        return Failed(name, "not a replay file");
    }
    if (bytes[kMagic.size()] != kFormat) return Failed(name, "a replay format this version does not read");
    std::optional<std::string> text = Inflate(bytes.substr(kMagic.size() + 1), kReplayMaxTextBytes);
    if (!text) {
        return Failed(name, "the replay is damaged or cut short, or inflates past " +
                                std::to_string(kReplayMaxTextBytes) + " bytes");
    }
    return ReadReplayText(std::move(*text), name);
}

ReplayLoadResult ReadReplayText(std::string text, std::string_view name) {
    ScriptParseResult parsed = ParseScript(text, name, kReplayLimits);
    // Gives the inflated text's memory back before the rest is done; the parsed actions and setup
    // hold their own strings.
    std::string().swap(text);
    if (!parsed.ok()) {
        ReplayLoadResult r;
        r.error = parsed.error;
        return r;
    }
    const ScriptSetup& s = parsed.setup;
    // The parser sets gameStart and gameEnd together, so this test also covers the use of gameEnd
    // below.
    if (s.version.empty() || !s.seed || !s.gameStart || !s.wallClock) {
        return Failed(name, "the replay lacks its version, seed, clock or game");
    }
    for (const ScriptAction& a : parsed.actions) {
        switch (a.kind) {
            case ScriptActionKind::Dump:
            case ScriptActionKind::Screenshot:
            case ScriptActionKind::Quit:
                return Failed(name, "line " + std::to_string(a.line) + ": a replay carries input only");
            default: break;
        }
        // Input at the end frame itself is still accepted.
        if (a.frame > *s.gameEnd) return Failed(name, "line " + std::to_string(a.line) + ": input after the game's end");
    }
    ReplayLoadResult r;
    r.setup = std::move(parsed.setup);
    r.actions = std::move(parsed.actions);
    return r;
}

ReplayLoadResult LoadReplay(const std::string& path) {
    // A folder or a device reads as something else entirely: say what it is.
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (!ec && std::filesystem::is_directory(status)) return Failed(path, "is a folder, not a replay");
    if (!ec && !std::filesystem::is_regular_file(status)) return Failed(path, "is not a regular file, so not a replay");
    std::ifstream in(path, std::ios::binary);
    if (!in) return Failed(path, "cannot read the file");
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) return Failed(path, "cannot read the file");
    // Refused before the buffer is made, so a huge file costs no memory.
    if (static_cast<uint64_t>(size) > kReplayMaxFileBytes) return Failed(path, TooLarge());
    in.seekg(0);
    std::string bytes(static_cast<size_t>(size), '\0');
    // A file that shrank since its size was taken reads short, which counts as a failure too.
    if (!in.read(bytes.data(), size)) return Failed(path, "cannot read the file");
    return DecodeReplay(bytes, path);
}

}  // namespace velk
