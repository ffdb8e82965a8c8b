// The client's address behind proxies: only a trusted peer's X-Forwarded-For counts, and of it
// only what the trusted proxies wrote, read right to left across every line of the header.
#include <gtest/gtest.h>

#include "server/TrustedProxies.h"

namespace velk::test {
namespace {

struct AddressCase {
    const char* name;
    const char* peer;
    std::vector<std::string> lines;
    const char* client;
};

TEST(TrustedProxies, TheClientIsTheRightmostAddressOutsideTheProxies) {
    server::TrustedProxies proxies;
    for (const char* cidr : {"127.0.0.1", "10.0.0.0/8", "fd00::/8"}) ASSERT_TRUE(proxies.Add(cidr)) << cidr;
    const std::vector<AddressCase> cases = {
        {"an untrusted peer's header is ignored", "203.0.113.9", {"1.2.3.4"}, "203.0.113.9"},
        {"no header: the proxy itself", "127.0.0.1", {}, "127.0.0.1"},
        {"one proxy", "127.0.0.1", {"198.51.100.7"}, "198.51.100.7"},
        {"a forged entry before the proxy's", "127.0.0.1", {"6.6.6.6, 198.51.100.7"}, "198.51.100.7"},
        // HAProxy adds a line of its own after the client's.
        {"a forged line before the proxy's", "127.0.0.1", {"6.6.6.6", "198.51.100.7"}, "198.51.100.7"},
        {"a chain of trusted proxies", "127.0.0.1", {"6.6.6.6, 198.51.100.7, 10.1.2.3", "10.9.9.9"}, "198.51.100.7"},
        {"IPv6 client", "127.0.0.1", {"2001:db8::5"}, "2001:db8::5"},
        {"IPv6 proxy, bracketed with a port", "fd12::1", {"[2001:db8::5]:4711, fd00::9"}, "2001:db8::5"},
        {"IPv4 with a port", "127.0.0.1", {"198.51.100.7:5000"}, "198.51.100.7"},
        {"the peer in mapped form", "::ffff:127.0.0.1", {"198.51.100.7"}, "198.51.100.7"},
        {"garbage from the proxy's position stops the walk", "127.0.0.1", {"198.51.100.7, nonsense"}, "127.0.0.1"},
        {"garbage before a good entry is never reached", "127.0.0.1", {"nonsense, 198.51.100.7"}, "198.51.100.7"},
        {"every entry a proxy: the leftmost", "127.0.0.1", {"10.0.0.1, 10.0.0.2"}, "10.0.0.1"},
        {"empty entries", "127.0.0.1", {" , "}, "127.0.0.1"},
    };
    for (const AddressCase& c : cases) {
        EXPECT_EQ(proxies.ClientAddress(c.peer, c.lines), c.client) << c.name;
    }
    EXPECT_EQ(server::TrustedProxies().ClientAddress("127.0.0.1", {"1.2.3.4"}), "127.0.0.1") << "no proxies, no header";
}

TEST(TrustedProxies, NetsMatchByTheirPrefixAlone) {
    server::TrustedProxies p;
    for (const char* cidr : {"192.168.4.0/22", "2001:db8:ab00::/40", "0.0.0.0/0"}) ASSERT_TRUE(p.Add(cidr)) << cidr;
    server::TrustedProxies narrow;
    ASSERT_TRUE(narrow.Add("192.168.4.0/22"));
    ASSERT_TRUE(narrow.Add("2001:db8:ab00::/40"));
    EXPECT_TRUE(narrow.Contains("192.168.7.255"));
    EXPECT_FALSE(narrow.Contains("192.168.8.0"));
    EXPECT_TRUE(narrow.Contains("2001:db8:abff::1"));
    EXPECT_FALSE(narrow.Contains("2001:db8:ac00::1"));
    EXPECT_FALSE(narrow.Contains("::ffff:192.168.8.1"));
    EXPECT_TRUE(narrow.Contains("::ffff:192.168.5.1"));
    EXPECT_TRUE(p.Contains("8.8.8.8"));
    EXPECT_FALSE(p.Contains("2001:db9::1")) << "an IPv4 net holds no IPv6 address";
    for (const char* bad : {"", "1.2.3", "1.2.3.4/33", "::1/129", "10.0.0.0/", "10.0.0.0/x", "host.example", "fe80::1%eth0"}) {
        EXPECT_FALSE(server::TrustedProxies().Add(bad)) << bad;
    }
}

}  // namespace
}  // namespace velk::test
