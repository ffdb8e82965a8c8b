// Static files for the web build: the request path is checked name by name, then the resolved
// file must still lie inside the canonical folder, so neither ".." nor a link can leave it.
#include "server/WebRoot.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <string_view>

namespace velk::server {
namespace {

namespace fs = std::filesystem;

// The page's files and little else: anything without a known type is not served.
const char* ContentType(std::string_view ext) {
    if (ext == ".html") return "text/html; charset=utf-8";
    if (ext == ".js") return "text/javascript";
    if (ext == ".wasm") return "application/wasm";
    if (ext == ".data") return "application/octet-stream";
    if (ext == ".json") return "application/json";
    if (ext == ".css") return "text/css";
    if (ext == ".png") return "image/png";
    if (ext == ".ico") return "image/x-icon";
    if (ext == ".txt") return "text/plain; charset=utf-8";
    if (ext == ".otf") return "font/otf";
    if (ext == ".ttf") return "font/ttf";
    return nullptr;
}

// Names of letters, digits, '-', '_' and '.', none starting with '.': no "..", no hidden file.
bool IsPlainName(std::string_view name) {
    if (name.empty() || name.front() == '.') return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_' || c == '.';
        if (!ok) return false;
    }
    return true;
}

// One allocation of the file's size: a large file read by growing a string would cost twice that.
bool ReadWhole(const fs::path& file, std::string* out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec) return false;
    out->resize(static_cast<size_t>(size));
    in.read(out->data(), static_cast<std::streamsize>(size));
    out->resize(static_cast<size_t>(in.gcount()));
    return !in.bad();
}

}  // namespace

bool WebRoot::Open(const std::string& folder) {
    std::error_code ec;
    const fs::path root = fs::canonical(folder, ec);
    if (ec || !fs::is_directory(root, ec)) return false;
    m_root = root.string();
    return true;
}

bool WebRoot::AcceptsGzip(const std::string& acceptEncoding) {
    size_t start = 0;
    while (start < acceptEncoding.size()) {
        size_t end = acceptEncoding.find(',', start);
        if (end == std::string::npos) end = acceptEncoding.size();
        const std::string item = acceptEncoding.substr(start, end - start);
        start = end + 1;
        const size_t first = item.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        const size_t semi = item.find(';', first);
        const size_t last = item.find_last_not_of(' ', semi == std::string::npos ? std::string::npos : semi - 1);
        const std::string coding = item.substr(first, last - first + 1);
        if (coding != "gzip" && coding != "*") continue;
        // "gzip;q=0" turns it down; any other weight takes it.
        const size_t q = semi == std::string::npos ? std::string::npos : item.find("q=", semi);
        if (q != std::string::npos && std::strtod(item.c_str() + q + 2, nullptr) <= 0.0) return false;
        return true;
    }
    return false;
}

std::optional<WebRoot::ByteRange> WebRoot::OneRange(const std::string& header, size_t size, bool* unsatisfiable) {
    *unsatisfiable = false;
    constexpr std::string_view kUnit = "bytes=";
    if (header.compare(0, kUnit.size(), kUnit) != 0 || header.find(',') != std::string::npos) return std::nullopt;
    const std::string asked = header.substr(kUnit.size());
    const size_t dash = asked.find('-');
    if (dash == std::string::npos) return std::nullopt;
    const auto number = [](const std::string& s) -> std::optional<size_t> {
        size_t v = 0;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
        return v;
    };
    const std::string a = asked.substr(0, dash), b = asked.substr(dash + 1);
    if (a.empty()) {
        // "-N": the last N bytes.
        auto n = number(b);
        if (!n || *n == 0) return std::nullopt;
        if (size == 0) return std::nullopt;
        return ByteRange{size - std::min(*n, size), size - 1};
    }
    auto first = number(a);
    if (!first) return std::nullopt;
    std::optional<size_t> last = b.empty() ? std::optional<size_t>(SIZE_MAX) : number(b);
    if (!last || *last < *first) return std::nullopt;
    if (*first >= size) {
        *unsatisfiable = true;
        return std::nullopt;
    }
    return ByteRange{*first, std::min(*last, size - 1)};
}

std::optional<WebFile> WebRoot::Find(const std::string& requestPath, bool acceptsGzip) const {
    if (m_root.empty() || requestPath.empty() || requestPath.front() != '/') return std::nullopt;
    std::string relative = requestPath.substr(1);
    if (relative.empty()) relative = "velk.html";
    size_t start = 0;
    while (start <= relative.size()) {
        const size_t slash = relative.find('/', start);
        const size_t end = slash == std::string::npos ? relative.size() : slash;
        if (!IsPlainName(std::string_view(relative).substr(start, end - start))) return std::nullopt;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    const char* type = ContentType(fs::path(relative).extension().string());
    if (!type) return std::nullopt;
    std::error_code ec;
    const fs::path file = fs::canonical(fs::path(m_root) / relative, ec);
    if (ec) return std::nullopt;
    // A link inside the folder may still point out of it.
    const std::string resolved = file.string();
    if (resolved.size() <= m_root.size() + 1 || resolved.compare(0, m_root.size(), m_root) != 0 ||
        resolved[m_root.size()] != '/') {
        return std::nullopt;
    }
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    WebFile out;
    out.contentType = type;
    if (acceptsGzip) {
        // The twin passes the same checks: a link named ".gz" must not lead out either.
        const fs::path twin = fs::canonical(fs::path(m_root) / (relative + ".gz"), ec);
        const std::string t = ec ? std::string() : twin.string();
        if (!t.empty() && t.compare(0, m_root.size() + 1, m_root + "/") == 0 && fs::is_regular_file(twin, ec) &&
            ReadWhole(twin, &out.body)) {
            out.contentEncoding = "gzip";
            return out;
        }
    }
    if (!ReadWhole(file, &out.body)) return std::nullopt;
    return out;
}

}  // namespace velk::server
