// Secrets from getrandom(2) and hashes from OpenSSL.
#include "server/Secrets.h"

#include <openssl/evp.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>

#include "platform/services/gameservice/HttpWire.h"

namespace velk::server {
namespace {

void RandomBytes(uint8_t* out, size_t n) {
    while (n > 0) {
        const ssize_t got = getrandom(out, n, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("the kernel gave no random bytes");
        }
        out += got;
        n -= static_cast<size_t>(got);
    }
}

std::string Hex(const uint8_t* p, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    s.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        s += kDigits[p[i] >> 4];
        s += kDigits[p[i] & 15];
    }
    return s;
}

}  // namespace

std::string NewToken() {
    uint8_t bytes[32];
    RandomBytes(bytes, sizeof bytes);
    return Hex(bytes, sizeof bytes);
}

std::string NewLinkCode() {
    const std::string_view alphabet = wire::kLinkCodeAlphabet;  // 32 letters: 5 bits each, no bias
    std::string code;
    while (code.size() < wire::kLinkCodeLength) {
        uint8_t b = 0;
        RandomBytes(&b, 1);
        code += alphabet[b % alphabet.size()];
    }
    return code;
}

std::string NewTicketId() {
    uint8_t bytes[wire::kTicketIdLength / 2];
    RandomBytes(bytes, sizeof bytes);
    return Hex(bytes, sizeof bytes);
}

uint64_t NewSeed() {
    // kMaxTicketSeed is all ones: masking keeps the draw uniform, and only zero is drawn again.
    for (;;) {
        uint8_t bytes[8];
        RandomBytes(bytes, sizeof bytes);
        uint64_t v = 0;
        for (uint8_t b : bytes) v = (v << 8) | b;
        v &= wire::kMaxTicketSeed;
        if (v != 0) return v;
    }
}

std::string HashSecret(const std::string& secret) {
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(secret.data(), secret.size(), digest, &len, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    return Hex(digest, len);
}

}  // namespace velk::server
