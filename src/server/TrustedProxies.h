// The proxies whose X-Forwarded-For counts (--trusted-proxy CIDR...). A proxy appends the address it
// saw to the header, and whatever came before is the client's to write: the client is the
// rightmost address, across every line of the header, that is not one of these proxies.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velk::server {

class TrustedProxies {
public:
    // "10.0.0.0/8", "::1/128", or a bare address (all its bits); false when `cidr` is neither.
    bool Add(const std::string& cidr);
    bool empty() const { return m_nets.empty(); }
    bool Contains(const std::string& address) const;

    // The client's address: the peer itself unless the peer is a trusted proxy; then the rightmost
    // address of `forwardedLines` outside the proxies (or the leftmost one when all are proxies).
    // A header that is malformed from some point on counts from after that point, so nothing a
    // client wrote before a proxy's entry is taken.
    std::string ClientAddress(const std::string& peer, const std::vector<std::string>& forwardedLines) const;

    // IPv4 as its IPv4-mapped IPv6 form, so one net holds both spellings; nothing for a non-address.
    static std::optional<std::array<uint8_t, 16>> Parse(const std::string& address);

private:
    struct Net {
        std::array<uint8_t, 16> bits;
        int prefix;  // of the 128 bits
    };
    std::vector<Net> m_nets;
};

}  // namespace velk::server
