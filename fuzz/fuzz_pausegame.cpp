// Fuzzes the suspended-game reader: any bytes are refused with a reason or read into a file that
// writes and reads back unchanged.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "persistence/PauseGameFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using velk::PauseGameFile;
    velk::PauseGameDecodeResult read = PauseGameFile::Decode(std::span<const uint8_t>(data, size));
    if (!read.ok) {
        if (read.error.empty()) std::abort();
        return 0;
    }
    if (size != PauseGameFile::kSize) std::abort();
    const std::vector<uint8_t> bytes = read.file.Encode();
    if (bytes.size() != PauseGameFile::kSize) std::abort();
    velk::PauseGameDecodeResult back = PauseGameFile::Decode(bytes);
    if (!back.ok || !(back.file == read.file) || back.file.Encode() != bytes) std::abort();
    return 0;
}
