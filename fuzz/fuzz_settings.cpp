// Fuzzes settings.json: any text leaves every setting at its default or at a value its check
// accepts, and no key but the defined ones in the table.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/SettingsTable.h"
#include "platform/core/Log.h"
#include "platform/services/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velk;
    static const auto kDefaults = [] {
        SetLogSink([](LogLevel, std::string_view) {});
        SetLogStderrLevel(LogLevel::Error);
        DefineSettings(true);
        return Settings::All();
    }();
    DefineSettings(true);

    Settings::LoadText(std::string_view(reinterpret_cast<const char*>(data), size), "settings.json");
    const auto now = Settings::All();
    if (now.size() != kDefaults.size()) std::abort();
    for (size_t i = 0; i < now.size(); ++i) {
        const auto& [key, value] = now[i];
        if (key != kDefaults[i].first) std::abort();
        // A default may be one no check accepts (an empty link: none); anything else passed its check.
        if (value != kDefaults[i].second && !Settings::Set(key, value)) std::abort();
    }
    return 0;
}
