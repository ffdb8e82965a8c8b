// Replays for the stand-in verifier in the shape of the game's replay files, so that the server
// reads their game's length from them as it does from the game's own.
#pragma once

#include <cstdint>
#include <string>

namespace velk::test {

// "VELKRPLY", format 1, and `text` as a zlib stream of one stored block: the server inflates it
// as any replay, and the stand-in reads the text as it lies.
inline std::string StoredReplay(const std::string& text) {
    std::string out = std::string("VELKRPLY") + '\x01';
    out += "\x78\x01";  // deflate, no dictionary, the check bits right
    const auto len = static_cast<uint16_t>(text.size());
    const auto inverse = static_cast<uint16_t>(~len);
    out += '\x01';  // the final block, stored
    for (uint16_t v : {len, inverse}) {
        out += static_cast<char>(v & 0xff);
        out += static_cast<char>(v >> 8);
    }
    out += text;
    uint32_t a = 1, b = 0;
    for (char c : text) {
        a = (a + static_cast<unsigned char>(c)) % 65521;
        b = (b + a) % 65521;
    }
    const uint32_t adler = (b << 16) | a;
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((adler >> shift) & 0xff);
    return out;
}

// A stand-in replay whose game lasts `frames` frames.
inline std::string ReplayOfFrames(int64_t frames, const std::string& text) {
    return StoredReplay("0 setup game 100 " + std::to_string(100 + frames) + "\n" + text + "\n");
}

}  // namespace velk::test
