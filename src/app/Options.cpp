// Command-line parsing: every flag checked, every mistake named.
#include "app/Options.h"

#include <charconv>

namespace velk {
namespace {
template <class T>
bool ParseNumber(const std::string& s, T& out) {
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}
}  // namespace

std::string UsageText() {
    return "usage: velk [--headless] [--data-dir DIR] [--assets DIR] [--seed N] [--lang CODE] [--size WxH]\n"
           "            [--script FILE] [--record FILE] [--frames N] [--dump FILE] [--screenshot FILE]\n"
           "            [--autoplay] [--set KEY=VALUE]... [--ads ok|fail|slow] [--player NAME]\n"
           "            [--service-db FILE] [--test-card] [--demo-report]\n";
}

OptionsResult ParseOptions(const std::vector<std::string>& args) {
    OptionsResult r;
    AppOptions& o = r.options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                r.error = a + " needs a value";
                return false;
            }
            // "--data-dir --autoplay" forgot the folder; it does not name one called "--autoplay".
            if (args[i + 1].rfind("--", 0) == 0) {
                r.error = a + " needs a value, not the option '" + args[i + 1] + "'";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--autoplay") {
            o.autoplay = true;
        } else if (a == "--demo-report") {
            o.demoReport = true;
        } else if (a == "--test-card") {
            o.testCard = true;
        } else if (a == "--help" || a == "-h") {
            r.help = true;
        } else if (a == "--data-dir") {
            if (!value(o.dataDir)) return r;
        } else if (a == "--assets") {
            if (!value(o.assetsDir)) return r;
        } else if (a == "--lang") {
            if (!value(o.lang)) return r;
        } else if (a == "--script") {
            if (!value(o.scriptFile)) return r;
        } else if (a == "--record") {
            if (!value(o.recordFile)) return r;
        } else if (a == "--dump") {
            if (!value(o.dumpFile)) return r;
        } else if (a == "--screenshot") {
            if (!value(o.screenshotFile)) return r;
        } else if (a == "--seed") {
            if (!value(v)) return r;
            uint64_t seed;
            if (!ParseNumber(v, seed)) {
                r.error = "--seed takes a whole number, not '" + v + "'";
                return r;
            }
            o.seed = seed;
        } else if (a == "--frames") {
            if (!value(v)) return r;
            if (!ParseNumber(v, o.frames) || o.frames < 0) {
                r.error = "--frames takes a whole number of frames, not '" + v + "'";
                return r;
            }
        } else if (a == "--size") {
            if (!value(v)) return r;
            auto x = v.find('x');
            int w = 0, h = 0;
            if (x == std::string::npos || !ParseNumber(v.substr(0, x), w) || !ParseNumber(v.substr(x + 1), h) ||
                w < 64 || h < 64 || w > 8192 || h > 8192) {
                r.error = "--size takes WIDTHxHEIGHT in pixels (64 to 8192), not '" + v + "'";
                return r;
            }
            o.width = w;
            o.height = h;
        } else if (a == "--ads" || a == "--player" || a == "--service-db") {
            // Shorthands of settings.
            if (!value(v)) return r;
            const char* key = a == "--ads" ? "ads.fill" : (a == "--player" ? "service.player" : "service.db");
            o.settings.emplace_back(key, v);
        } else if (a == "--set") {
            if (!value(v)) return r;
            auto eq = v.find('=');
            if (eq == std::string::npos || eq == 0) {
                r.error = "--set takes KEY=VALUE, not '" + v + "'";
                return r;
            }
            o.settings.emplace_back(v.substr(0, eq), v.substr(eq + 1));
        } else {
            r.error = "unknown option '" + a + "'";
            return r;
        }
    }
    return r;
}

}  // namespace velk
