// Fuzzes the integer settings' file: any bytes are refused with a reason or read into values that
// write out as a file reading back to the same values, byte for byte the same the second time.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/services/IntSettingsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velk;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    IntSettingsReadResult read = ParseIntSettings(text);
    if (!read.ok()) {
        if (!read.values.empty()) std::abort();
        for (char c : read.problem) {
            if (static_cast<unsigned char>(c) < 0x20) std::abort();
        }
        return 0;
    }
    const std::string written = FormatIntSettings(read.values);
    IntSettingsReadResult back = ParseIntSettings(written);
    if (!back.ok() || back.values != read.values || FormatIntSettings(back.values) != written) std::abort();
    return 0;
}
