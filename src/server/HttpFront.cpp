// Boost.Asio and Beast: one strand per connection, timers on every wait, handlers on a pool.
#include "server/HttpFront.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace velk::server {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

// Beast stops parsing a header that grows past this many bytes; ReadHeader sets the limit, Failed
// turns the error into a 431, and the read buffer is sized from it.
constexpr size_t kHeaderLimit = 16 * 1024;
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

// Folds the ASCII letters A to Z alone, without the locale, which is the comparison HTTP asks for
// in header names and in the Expect value.
bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A percent sign that two hex digits do not follow is kept as it stands, so bad input gives odd
// text rather than an error: "a%20b" becomes "a b", while "50%" and "%zz" come out unchanged. The
// output is not decoded a second time: "%2541" gives "%41".
std::string Decode(std::string_view s, bool plusIsSpace) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
            i += 2;
        } else if (plusIsSpace && s[i] == '+') {
            out += ' ';
        } else {
            out += s[i];
        }
    }
    return out;
}

// A dual-stack listener reports an IPv4 client as a v4-mapped IPv6 address. Turning it back into
// IPv4 form gives one client the same text on either kind of socket, and that text is the key of
// the per-address count and what `uncapped` is asked about.
std::string AddressText(const tcp::endpoint& ep) {
    net::ip::address a = ep.address();
    if (a.is_v6() && a.to_v6().is_v4_mapped()) a = net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6());
    return a.to_string();
}

}  // namespace

// A missing header and one sent with an empty value both give "", so a caller that must tell them
// apart needs HeaderLines, which returns no entry for the first and one for the second.
std::string HttpRequest::Header(const std::string& name) const {
    for (const auto& [k, v] : headers) {
        if (SameText(k, name)) return v;
    }
    return {};
}

std::vector<std::string> HttpRequest::HeaderLines(const std::string& name) const {
    std::vector<std::string> out;
    for (const auto& [k, v] : headers) {
        if (SameText(k, name)) out.push_back(v);
    }
    return out;
}

// What the front's threads share; sessions reach it by reference and outlive nothing of it: the
// I/O context (declared after the registry) is destroyed first, and with it every session.
struct HttpFront::Impl {
    struct SessionBase : std::enable_shared_from_this<SessionBase> {
        virtual ~SessionBase() = default;
        virtual net::any_io_executor Executor() = 0;
        virtual void OnDrain() = 0;    // on its strand
        virtual void ForceClose() = 0; // on its strand
    };

    HttpFront& owner;
    HttpFrontSettings s;
    Handler handler;
    ErrorAnswer errorAnswer;

    // Guards the two containers below, and is also held when the owner's connection count is
    // checked and changed, so that the caps are tested and taken in one step.
    std::mutex mutex;
    std::unordered_map<std::string, int> perAddress;
    // Plain pointers that own nothing. A session is kept alive by the handlers of its pending
    // operations and takes itself out of here in its destructor.
    std::unordered_set<SessionBase*> sessions;

    net::io_context io;
    std::optional<net::ssl::context> tls;
    tcp::acceptor acceptor{net::make_strand(io)};
    net::steady_timer acceptPause{acceptor.get_executor()};
    // Keeps io.run() from returning while no connection has an operation pending; Stop drops it.
    std::optional<net::executor_work_guard<net::io_context::executor_type>> work;
    std::unique_ptr<net::thread_pool> workers;
    std::vector<std::thread> ioThreads;
    int port = 0;

    Impl(HttpFront& o, HttpFrontSettings settings, Handler h, ErrorAnswer e)
        : owner(o), s(std::move(settings)), handler(std::move(h)), errorAnswer(std::move(e)) {}

    void Accept();
    void OnAccepted(tcp::socket socket);
    void Refuse(tcp::socket& socket);
    // Takes a strong reference to each session that still has an owner; one already being
    // destroyed fails the lock() and is skipped. The references leave in the returned vector,
    // because dropping the last one under the mutex would run Forget, which takes the same mutex.
    std::vector<std::shared_ptr<SessionBase>> Live() {
        std::vector<std::shared_ptr<SessionBase>> out;
        std::lock_guard lock(mutex);
        for (SessionBase* p : sessions) {
            if (auto sp = p->weak_from_this().lock()) out.push_back(std::move(sp));
        }
        return out;
    }
    // The counterpart of the counting in OnAccepted, run from the session's destructor: a
    // connection counts until its last handler lets go of it, not just until its socket closes. An
    // address that falls to zero is erased, so the map holds current peers and does not grow with
    // past ones.
    void Forget(SessionBase* session, const std::string& address) {
        std::lock_guard lock(mutex);
        sessions.erase(session);
        auto it = perAddress.find(address);
        if (it != perAddress.end() && --it->second <= 0) perAddress.erase(it);
        --owner.m_connections;
    }
    // The time a client gets to take in an answer: with requestSeconds at 5 it is 30 seconds, with
    // 10 it is 60.
    int WriteSeconds() const { return std::max(30, s.requestSeconds * 6); }
};

namespace {

using Impl = HttpFront::Impl;

// One connection, plain or TLS by the type of Stream. Its steps form a loop: WaitForRequest,
// ReadHeader, ReadBody, Dispatch, Answer, and back again for a kept-alive connection, otherwise
// Shutdown. Each asynchronous step captures Self(), which is what keeps the object alive; when no
// handler holds it any more, it is destroyed and uncounted.
template <class Stream>
class Session : public Impl::SessionBase {
public:
    Session(Impl& front, tcp::socket socket, std::string address)
        requires std::is_same_v<Stream, beast::tcp_stream>
        : m_front(front), m_stream(std::move(socket)), m_address(std::move(address)) {
        Register();
    }
    Session(Impl& front, tcp::socket socket, net::ssl::context& tls, std::string address)
        requires(!std::is_same_v<Stream, beast::tcp_stream>)
        : m_front(front), m_stream(std::move(socket), tls), m_address(std::move(address)) {
        Register();
    }
    ~Session() override { m_front.Forget(this, m_address); }

    // Kept apart from the constructor because Self() needs the shared_ptr that make_shared has yet
    // to hand out there. The TLS handshake has a deadline of its own, so a client that connects
    // and stays silent is closed.
    void Start() {
        if constexpr (kTls) {
            Lowest().expires_after(std::chrono::seconds(m_front.s.requestSeconds));
            m_stream.async_handshake(net::ssl::stream_base::server, [self = Self()](beast::error_code ec) {
                if (ec) return self->Close();
                self->WaitForRequest();
            });
        } else {
            WaitForRequest();
        }
    }

    net::any_io_executor Executor() override { return m_stream.get_executor(); }
    // A connection waiting for its next request is closed; a new one is let bring its first.
    void OnDrain() override {
        // Cancelling ends the pending read with an error, and its handler then closes the
        // connection. While a request is being read or handled m_idle is false, so that request
        // still gets its answer.
        if (m_idle && m_served > 0) Lowest().cancel();
    }
    void ForceClose() override { Close(); }

private:
    static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

    beast::tcp_stream& Lowest() { return beast::get_lowest_layer(m_stream); }
    std::shared_ptr<Session> Self() { return std::static_pointer_cast<Session>(shared_from_this()); }
    void Register() {
        std::lock_guard lock(m_front.mutex);
        m_front.sessions.insert(this);
    }

    // The first byte of a request may take the idle time (the request's on a new connection); the
    // rest of it takes the request's.
    void WaitForRequest() {
        // Catches a drain that began while the last answer was being written, when OnDrain found
        // the session busy and did nothing.
        if (m_front.owner.draining() && m_served > 0) return Shutdown();
        // Bytes of the next request may have come in with the previous one. They must be parsed
        // now: waiting for the socket could last until the idle deadline, since the client may
        // have nothing more to send.
        if (m_buffer.size() > 0) return ReadHeader();
        m_idle = true;
        // A new connection brings its request at once; a kept-alive one may wait for the next.
        Lowest().expires_after(std::chrono::seconds(m_served == 0 ? m_front.s.requestSeconds : m_front.s.idleSeconds));
        m_stream.async_read_some(m_buffer.prepare(4096), [self = Self()](beast::error_code ec, size_t n) {
            self->m_idle = false;
            if (ec) return self->Close();
            self->m_buffer.commit(n);
            self->ReadHeader();
        });
    }

    void ReadHeader() {
        // A Beast parser reads a single message, so each request gets a new one, and the limits
        // have to be set on it again.
        m_parser.emplace();
        m_parser->header_limit(kHeaderLimit);
        m_parser->body_limit(m_front.s.maxBodyBytes);
        // One deadline for the header, the 100 Continue and the body. It is not renewed as bytes
        // arrive, so sending slowly does not buy a client more time.
        Lowest().expires_after(std::chrono::seconds(m_front.s.requestSeconds));
        http::async_read_header(m_stream, m_buffer, *m_parser, [self = Self()](beast::error_code ec, size_t) {
            if (ec) return self->Failed(ec);
            const auto& req = self->m_parser->get();
            // Such a client holds its body back until it is told to go on, so the interim answer
            // must be written before the body is read. A request that is complete with its header
            // has nothing to wait for and gets none.
            if (SameText(std::string(req[http::field::expect]), "100-continue") && !self->m_parser->is_done()) {
                net::async_write(self->m_stream, net::buffer(kContinue.data(), kContinue.size()),
                                 [self](beast::error_code ec2, size_t) {
                                     if (ec2) return self->Close();
                                     self->ReadBody();
                                 });
                return;
            }
            self->ReadBody();
        });
    }

    void ReadBody() {
        // A request without a body is complete once its header is parsed.
        if (m_parser->is_done()) return Dispatch();
        http::async_read(m_stream, m_buffer, *m_parser, [self = Self()](beast::error_code ec, size_t) {
            if (ec) return self->Failed(ec);
            self->Dispatch();
        });
    }

    // A request that could not be read: a body over the cap or a malformed one is answered, a
    // client that ran out of time or went away is not.
    void Failed(beast::error_code ec) {
        if (ec == http::error::body_limit) return Answer(m_front.errorAnswer(413), false);
        // Compares categories to pick out the parser's own errors. End of stream and a partial
        // message belong to that category too but mean the client left, and a timeout belongs to
        // another; these close without an answer. An answered error does not keep the connection,
        // as the start of a next request can no longer be found.
        if (ec.category() == make_error_code(http::error::bad_method).category() &&
            ec != http::error::end_of_stream && ec != http::error::partial_message) {
            return Answer(m_front.errorAnswer(ec == http::error::header_limit ? 431 : 400), false);
        }
        Close();
    }

    void Dispatch() {
        // The handler may take as long as it needs; Answer sets a new deadline for the write.
        Lowest().expires_never();
        http::request<http::string_body> req = m_parser->release();
        m_parser.reset();
        auto in = std::make_shared<HttpRequest>();
        in->method = std::string(req.method_string());
        const std::string_view target(req.target().data(), req.target().size());
        const size_t q = target.find('?');
        // The target is split before it is decoded, so an encoded separator stays data:
        // "/a%3Fb?x=1+2&y" gives the path "/a?b" and the query x = "1 2", y = "". A plus sign
        // means a space in the query but not in the path.
        in->path = Decode(target.substr(0, q), false);
        if (q != std::string_view::npos) {
            std::string_view rest = target.substr(q + 1);
            while (!rest.empty()) {
                const size_t amp = rest.find('&');
                const std::string_view item = rest.substr(0, amp);
                // Empty items, as in "a=1&&b=2", are skipped; a repeated name keeps each of its
                // values, since the query is a multimap.
                if (!item.empty()) {
                    const size_t eq = item.find('=');
                    in->query.emplace(Decode(item.substr(0, eq), true),
                                      eq == std::string_view::npos ? std::string() : Decode(item.substr(eq + 1), true));
                }
                if (amp == std::string_view::npos) break;
                rest = rest.substr(amp + 1);
            }
        }
        for (const auto& field : req) in->headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        in->body = std::move(req.body());
        in->peer = m_address;
        const bool keepAlive = req.keep_alive();
        const bool head = req.method() == http::verb::head;
        // The handler runs on a worker thread and may block there. It must not touch the stream,
        // which belongs to the connection's strand, so the answer is posted back to that strand.
        // Handlers of different connections run at the same time, and the handler function must
        // allow for it.
        net::post(*m_front.workers, [self = Self(), in, keepAlive, head] {
            HttpResponse out;
            try {
                out = self->m_front.handler(*in);
            } catch (...) {
                // An exception that left the posted function would end the process, so whatever
                // the handler throws becomes a 500.
                out = self->m_front.errorAnswer(500);
            }
            net::post(self->Executor(), [self, out = std::move(out), keepAlive, head]() mutable {
                self->Answer(std::move(out), keepAlive, head);
            });
        });
    }

    void Answer(HttpResponse out, bool keepAlive, bool head = false) {
        // The response is a member because async_write refers to it until the write completes.
        m_response.emplace(static_cast<http::status>(out.status), 11);
        auto& res = *m_response;
        res.set(http::field::content_type, out.contentType);
        // insert, unlike set, keeps several headers of one name, such as repeated Set-Cookie
        // lines.
        for (const auto& [k, v] : out.headers) res.insert(k, v);
        res.keep_alive(keepAlive && !m_front.owner.draining());
        // A HEAD answer states the length the body would have had but sends none of it: for a
        // 120-byte body, Content-Length is 120 and no bytes follow.
        if (head) {
            res.content_length(out.body.size());
        } else {
            res.body() = std::move(out.body);
            res.prepare_payload();
        }
        Lowest().expires_after(std::chrono::seconds(m_front.WriteSeconds()));
        http::async_write(m_stream, res, [self = Self()](beast::error_code ec, size_t) {
            if (ec) return self->Close();
            // Read before the reset, since it is the response itself that holds the decision,
            // drain included.
            const bool again = self->m_response->keep_alive();
            self->m_response.reset();
            ++self->m_served;
            if (again) return self->WaitForRequest();
            self->Shutdown();
        });
    }

    // The answer is out: say so and read what is left for a moment, so that a client still
    // sending does not get a reset that would discard the answer.
    void Shutdown() {
        Lowest().expires_after(std::chrono::seconds(1));
        if constexpr (kTls) {
            m_stream.async_shutdown([self = Self()](beast::error_code) { self->Close(); });
        } else {
            beast::error_code ec;
            Lowest().socket().shutdown(tcp::socket::shutdown_send, ec);
            Linger();
        }
    }
    void Linger() {
        // What arrives is thrown away, so the buffer never fills. The one-second deadline set in
        // Shutdown covers the whole loop, so a client that keeps sending cannot hold the
        // connection open beyond it.
        m_buffer.clear();
        m_stream.async_read_some(m_buffer.prepare(4096), [self = Self()](beast::error_code ec, size_t) {
            if (ec) return self->Close();
            self->Linger();
        });
    }

    // Errors are ignored, as the peer may already be gone. Closing makes pending operations
    // complete with an error, and their handlers then drop their references to the session.
    void Close() {
        beast::error_code ec;
        Lowest().socket().shutdown(tcp::socket::shutdown_both, ec);
        Lowest().close();
    }

    Impl& m_front;
    Stream m_stream;
    std::string m_address;
    beast::flat_buffer m_buffer{kHeaderLimit + 64 * 1024};
    std::optional<http::request_parser<http::string_body>> m_parser;
    std::optional<http::response<http::string_body>> m_response;
    bool m_idle = false;
    int m_served = 0;  // answers written
};

}  // namespace

void HttpFront::Impl::Accept() {
    // Each accepted socket gets a strand of its own, so its handlers do not run at the same time
    // however many I/O threads there are. Closing the acceptor ends the loop: the handler sees it
    // closed and starts no new accept.
    acceptor.async_accept(net::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
        if (!acceptor.is_open()) return;
        if (ec) {
            // Out of descriptors, most likely: wait a little rather than spin.
            acceptPause.expires_after(std::chrono::milliseconds(50));
            acceptPause.async_wait([this](beast::error_code) {
                if (acceptor.is_open()) Accept();
            });
            return;
        }
        OnAccepted(std::move(socket));
        Accept();
    });
}

void HttpFront::Impl::OnAccepted(tcp::socket socket) {
    beast::error_code ec;
    const tcp::endpoint peer = socket.remote_endpoint(ec);
    // The peer has already gone; the socket closes as it leaves scope, and nothing has been
    // counted yet.
    if (ec) return;
    socket.set_option(tcp::no_delay(true), ec);
    const std::string address = AddressText(peer);
    {
        std::lock_guard lock(mutex);
        const bool capped = !s.uncapped || !s.uncapped(address);
        if (owner.m_connections >= s.maxConnections || (capped && perAddress[address] >= s.connectionsPerAddress)) {
            // The lookup in the condition above creates an entry for a new address; it is removed
            // again when the total cap, not the address's own, led to the refusal.
            if (perAddress[address] == 0) perAddress.erase(address);
            Refuse(socket);
            return;
        }
        // Counted before the session exists, because the session's destructor is what takes the
        // count back.
        ++perAddress[address];
        ++owner.m_connections;
    }
    if (tls) {
        std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(*this, std::move(socket), *tls, address)->Start();
    } else {
        std::make_shared<Session<beast::tcp_stream>>(*this, std::move(socket), address)->Start();
    }
}

// One write into the socket's empty buffer, then closed: a refusal costs no thread and no wait.
void HttpFront::Impl::Refuse(tcp::socket& socket) {
    beast::error_code ec;
    if (!tls) {
        HttpResponse out = errorAnswer(503);
        std::string text = "HTTP/1.1 503 Service Unavailable\r\nContent-Type: " + out.contentType +
                           "\r\nContent-Length: " + std::to_string(out.body.size()) + "\r\nConnection: close\r\n";
        for (const auto& [k, v] : out.headers) text += k + ": " + v + "\r\n";
        text += "\r\n" + out.body;
        // OnAccepted calls this with the mutex held, so the write must not block. A socket that
        // cannot take the text just loses it. A TLS client gets a plain close, since an answer
        // would need a handshake first.
        socket.non_blocking(true, ec);
        socket.write_some(net::buffer(text), ec);
        socket.shutdown(tcp::socket::shutdown_send, ec);
    }
    socket.close(ec);
}

HttpFront::HttpFront(HttpFrontSettings settings, Handler handler, ErrorAnswer errorAnswer)
    : m_impl(std::make_unique<Impl>(*this, std::move(settings), std::move(handler), std::move(errorAnswer))) {}

HttpFront::~HttpFront() {
    // Stop waits for a handler that the I/O threads must run, so it is called here just when there
    // are threads: not if Start never ran, nor after an earlier Stop, which clears the list.
    if (!m_impl->ioThreads.empty()) Stop(0);
}

bool HttpFront::Listen(std::string* error) {
    Impl& f = *m_impl;
    beast::error_code ec;
    if (!f.s.tlsCert.empty()) {
        f.tls.emplace(net::ssl::context::tls_server);
        f.tls->set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                           net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 | net::ssl::context::no_tlsv1_1);
        f.tls->use_certificate_chain_file(f.s.tlsCert, ec);
        if (!ec) f.tls->use_private_key_file(f.s.tlsKey, net::ssl::context::pem, ec);
        if (ec) {
            *error = "cannot use the TLS certificate or key: " + ec.message();
            return false;
        }
    }
    tcp::resolver resolver(f.io);
    auto found = resolver.resolve(f.s.host, std::to_string(f.s.port), tcp::resolver::passive, ec);
    if (ec || found.empty()) {
        *error = "cannot resolve " + f.s.host;
        return false;
    }
    const tcp::endpoint ep = *found.begin();
    // Each step runs only if the ones before it succeeded, so ec keeps the first failure for the
    // message. Of several resolved addresses the first alone is used.
    f.acceptor.open(ep.protocol(), ec);
    if (!ec) f.acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) f.acceptor.bind(ep, ec);
    if (!ec) f.acceptor.listen(f.s.backlog, ec);
    if (ec) {
        *error = ec.message();
        return false;
    }
    // Asked of the socket rather than taken from the settings, since port 0 lets the system
    // choose.
    f.port = f.acceptor.local_endpoint().port();
    return true;
}

int HttpFront::port() const { return m_impl->port; }

void HttpFront::Start() {
    Impl& f = *m_impl;
    f.work.emplace(f.io.get_executor());
    f.workers = std::make_unique<net::thread_pool>(static_cast<size_t>(std::max(1, f.s.handlerThreads)));
    net::post(f.acceptor.get_executor(), [&f] { f.Accept(); });
    for (int i = 0; i < std::max(1, f.s.ioThreads); ++i) f.ioThreads.emplace_back([&f] { f.io.run(); });
}

void HttpFront::Drain() {
    // Set before the sessions are visited: one that turns idle after this sees the flag in
    // WaitForRequest, and one that was idle already is reached by OnDrain.
    m_draining = true;
    for (auto& s : m_impl->Live()) {
        net::post(s->Executor(), [s] { s->OnDrain(); });
    }
}

void HttpFront::Stop(int waitMs) {
    Impl& f = *m_impl;
    std::promise<void> closed;
    // The acceptor is closed on its own strand, because an accept may be completing there at this
    // moment. The wait makes sure it is closed before the sessions are drained.
    net::post(f.acceptor.get_executor(), [&f, &closed] {
        beast::error_code ec;
        f.acceptor.close(ec);
        f.acceptPause.cancel();
        closed.set_value();
    });
    closed.get_future().wait();
    Drain();
    const auto waitUntil = [this](int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (m_connections > 0 && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    waitUntil(waitMs);
    for (auto& s : f.Live()) {
        net::post(s->Executor(), [s] { s->ForceClose(); });
    }
    waitUntil(500);
    // The I/O threads are joined before the workers. A handler still running is waited for, so
    // Stop can take longer than waitMs, but the answer it posts to the stopped context is not
    // sent.
    f.work.reset();
    f.io.stop();
    for (std::thread& t : f.ioThreads) t.join();
    f.ioThreads.clear();
    f.workers->join();
}

}  // namespace velk::server
