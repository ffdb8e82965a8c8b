// The text forms of the ad network's values, the unit identifier check and the app's one network.
#include "platform/services/ads/AdNetwork.h"

namespace velk {
namespace {
AdNetwork* g_current = nullptr;

// Quotes a text for a log line; control characters become spaces so one value stays one line.
std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20) {
            out += ' ';
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
    return out + "\"";
}
}  // namespace

AdNetwork* AdNetwork::Current() { return g_current; }
void AdNetwork::SetCurrent(AdNetwork* network) { g_current = network; }

std::string AdError::ToString() const {
    return "{ \"Code\": " + std::to_string(code) + ", \"Message\": " + Quoted(message) + ", \"Domain\": " +
           Quoted(domain) + " }";
}

std::string ResponseInfo::ToString() const {
    return "{ \"Response ID\": " + Quoted(responseId) + ", \"Mediation Adapter Class Name\": " + Quoted(adapterClass) +
           ", \"Ad Source\": " + Quoted(adSource) + " }";
}

std::string_view AdSizeName(AdSize size) { return size == AdSize::Banner ? "banner" : "mediumRectangle"; }
std::string_view AdPositionName(AdPosition pos) { return pos == AdPosition::Top ? "top" : "bottom"; }

bool IsValidAdUnitId(std::string_view unitId) {
    size_t slash = unitId.find('/');
    if (slash == std::string_view::npos || slash == 0 || slash > 64) return false;
    for (char c : unitId.substr(0, slash)) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '_' || c == '.' || c == '~';
        if (!ok) return false;
    }
    std::string_view unit = unitId.substr(slash + 1);
    if (unit.size() != 10) return false;
    for (char c : unit) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace velk
