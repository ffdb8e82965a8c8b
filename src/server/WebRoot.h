// The web build's files, served by velk-server from one folder so that the page and its game
// service share an origin. Paths stay inside that folder: no "..", no hidden names, no link that
// leads out of it.
#pragma once

#include <optional>
#include <string>

namespace velk::server {

struct WebFile {
    std::string body;
    std::string contentType;
    std::string contentEncoding;  // "gzip" when the body is the file's ".gz" twin; else empty
};

class WebRoot {
public:
    // False when `folder` is not a readable folder.
    bool Open(const std::string& folder);
    bool open() const { return !m_root.empty(); }

    // The file for a request path ("/" is the page itself), or nothing when the path is not one
    // of the folder's regular files. When the client takes gzip and the folder has the file's
    // ".gz" twin, the twin is sent instead: the page is a third of its size that way.
    std::optional<WebFile> Find(const std::string& requestPath, bool acceptsGzip = false) const;

    // The one range a Range header asks of a body of `size` bytes, as [first, last]. Nothing means
    // the whole body: no header, another unit, a malformed one or several ranges (answering those
    // part by part would let one small request ask for the file many times over). `unsatisfiable`
    // is set for a single range that starts past the end (416).
    struct ByteRange {
        size_t first, last;
    };
    static std::optional<ByteRange> OneRange(const std::string& header, size_t size, bool* unsatisfiable);

    // Whether an Accept-Encoding header value takes gzip.
    static bool AcceptsGzip(const std::string& acceptEncoding);

    // The headers every answer needs for the page's threads to run (cross-origin isolation).
    static constexpr const char* kOpenerPolicy = "same-origin";
    static constexpr const char* kEmbedderPolicy = "require-corp";

private:
    std::string m_root;  // canonical, without a trailing '/'
};

}  // namespace velk::server
