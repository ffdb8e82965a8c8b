// Addresses compare as 16 bytes; the header is read right to left, entry by entry.
#include "server/TrustedProxies.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstring>

namespace velk::server {
namespace {

std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// An entry as proxies write it: "1.2.3.4", "2001:db8::1", "[2001:db8::1]" or either with a port.
std::string Unwrap(const std::string& entry) {
    if (!entry.empty() && entry.front() == '[') {
        const size_t close = entry.find(']');
        return close == std::string::npos ? std::string() : entry.substr(1, close - 1);
    }
    const size_t colon = entry.find(':');
    if (colon != std::string::npos && entry.find(':', colon + 1) == std::string::npos) return entry.substr(0, colon);
    return entry;
}

}  // namespace

std::optional<std::array<uint8_t, 16>> TrustedProxies::Parse(const std::string& address) {
    std::array<uint8_t, 16> out{};
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) {
        out[10] = out[11] = 0xff;
        std::memcpy(out.data() + 12, &v4, 4);
        return out;
    }
    in6_addr v6{};
    if (address.find('%') == std::string::npos && inet_pton(AF_INET6, address.c_str(), &v6) == 1) {
        std::memcpy(out.data(), &v6, 16);
        return out;
    }
    return std::nullopt;
}

bool TrustedProxies::Add(const std::string& cidr) {
    const size_t slash = cidr.find('/');
    const std::string address = cidr.substr(0, slash);
    auto bits = Parse(address);
    if (!bits) return false;
    const bool v4 = address.find(':') == std::string::npos;
    int prefix = v4 ? 32 : 128;
    if (slash != std::string::npos) {
        const std::string p = cidr.substr(slash + 1);
        auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), prefix);
        if (p.empty() || ec != std::errc() || end != p.data() + p.size() || prefix < 0 || prefix > (v4 ? 32 : 128)) {
            return false;
        }
    }
    m_nets.push_back({*bits, v4 ? prefix + 96 : prefix});
    return true;
}

bool TrustedProxies::Contains(const std::string& address) const {
    auto bits = Parse(address);
    if (!bits) return false;
    for (const Net& n : m_nets) {
        int left = n.prefix;
        bool match = true;
        for (int i = 0; i < 16 && left > 0 && match; ++i, left -= 8) {
            const uint8_t mask = left >= 8 ? 0xff : static_cast<uint8_t>(0xff << (8 - left));
            match = ((*bits)[i] & mask) == (n.bits[i] & mask);
        }
        if (match) return true;
    }
    return false;
}

std::string TrustedProxies::ClientAddress(const std::string& peer, const std::vector<std::string>& forwardedLines) const {
    if (!Contains(peer)) return peer;
    std::vector<std::string> entries;
    for (const std::string& line : forwardedLines) {
        size_t start = 0;
        for (;;) {
            const size_t comma = line.find(',', start);
            entries.push_back(Trim(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    std::string client = peer;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const std::string address = Unwrap(*it);
        // Past a malformed entry nothing is a proxy's: the last good address stands.
        if (!Parse(address)) break;
        client = address;
        if (!Contains(address)) break;
    }
    return client;
}

}  // namespace velk::server
