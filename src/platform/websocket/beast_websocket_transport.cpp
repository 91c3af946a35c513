#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "execution/thread_interrupt.hpp"
#include "platform/http/request_rules.hpp"
#include "platform/websocket/websocket_transport.hpp"

namespace vesk::platform::websocket {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ws = beast::websocket;
using tcp = asio::ip::tcp;
using ErrorCode = boost::system::error_code;
using truffle::OperationControl;

// The layer under the WebSocket framing, with the teardown the connection
// asks for. After the peer's Close it is the usual one (the server ends the
// TCP connection, and the session's closing deadline bounds the wait); when
// the connection fails (a protocol violation) the socket is dropped at once,
// so the failure is reported as what it was, not as the peer's late reset or
// as a wait for a peer that never closes.
template <typename Next>
class Closable : public Next {
public:
    template <typename... Arguments>
    explicit Closable(Arguments&&... arguments) : Next(std::forward<Arguments>(arguments)...) {}

    void peerClosed() noexcept { graceful_ = true; }
    [[nodiscard]] bool graceful() const noexcept { return graceful_; }

private:
    bool graceful_ = false;
};

// Found by the framing's teardown call through the stream's type.
template <typename Next, typename Handler>
void async_teardown(beast::role_type role, Closable<Next>& stream, Handler&& handler) {
    if (stream.graceful()) {
        using ws::async_teardown;
        async_teardown(role, static_cast<Next&>(stream), std::forward<Handler>(handler));
        return;
    }
    ErrorCode ignored;
    beast::get_lowest_layer(stream).socket().close(ignored);
    asio::post(stream.get_executor(), beast::bind_front_handler(std::forward<Handler>(handler), ErrorCode()));
}

using PlainStream = ws::stream<Closable<beast::tcp_stream>>;
using TlsStream = ws::stream<Closable<beast::ssl_stream<beast::tcp_stream>>>;

constexpr std::size_t readPiece = 65536;
constexpr std::size_t largestPing = 125;
constexpr std::int32_t noStatusCode = 1005;
constexpr std::size_t largestCloseReason = 123;
// How long the server may take to end the TCP connection after the Close
// exchange before the client drops it.
constexpr std::chrono::seconds closingDeadline{2};
// How long a connection stays without a caller before its own thread takes
// up the network work; a busy exchange never wakes that thread.
constexpr std::chrono::milliseconds idleBeforeWatch{50};

// The codes a Close frame may carry: the defined ones that an endpoint may
// send, and those kept for libraries and applications.
bool isSendableCloseCode(std::int32_t code) noexcept {
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}

// Refuses, as the builder of the handshake does, what the opening handshake
// owns and what no HTTP request may carry.
void checkHandshake(const std::vector<http::PlatformHttpHeader>& headers, const std::vector<std::string>& subprotocols) {
    static constexpr std::array<std::string_view, 5> owned{"Sec-WebSocket-Accept", "Sec-WebSocket-Extensions",
                                                           "Sec-WebSocket-Key", "Sec-WebSocket-Protocol",
                                                           "Sec-WebSocket-Version"};
    for (const http::PlatformHttpHeader& header : headers) {
        http::checkRequestHeader(header);
        if (std::any_of(owned.begin(), owned.end(),
                        [&](std::string_view name) { return http::sameHeaderName(name, header.name); })) {
            throw base::ArgumentError("Illegal header: " + header.name);
        }
    }
    for (auto offered = subprotocols.begin(); offered != subprotocols.end(); ++offered) {
        if (!http::isToken(*offered)) {
            throw base::ArgumentError("invalid subprotocol: \"" + *offered + "\"");
        }
        if (std::find(subprotocols.begin(), offered, *offered) != offered) {
            throw base::ArgumentError("duplicate subprotocol: \"" + *offered + "\"");
        }
    }
}

// The failure kind of an error of the network stack.
WebSocketFailure reasonOf(const ErrorCode& error) {
    if (error.category() == asio::error::get_ssl_category() || error == asio::ssl::error::stream_truncated) {
        return WebSocketFailure::TLS;
    }
    if (error == ws::condition::handshake_failed) {
        return WebSocketFailure::HANDSHAKE;
    }
    if (error == asio::error::timed_out || error == beast::error::timeout) {
        return WebSocketFailure::TIMEOUT;
    }
    if (error == asio::error::connection_refused || error == asio::error::host_not_found ||
        error == asio::error::host_not_found_try_again || error == asio::error::host_unreachable ||
        error == asio::error::network_unreachable || error.category() == asio::error::get_netdb_category() ||
        error.category() == asio::error::get_addrinfo_category()) {
        return WebSocketFailure::CONNECT;
    }
    if (error == beast::http::error::end_of_stream || error == beast::http::error::partial_message) {
        return WebSocketFailure::IO;
    }
    if (error == ws::condition::protocol_violation ||
        error.category() == beast::http::make_error_code(beast::http::error::bad_version).category()) {
        return WebSocketFailure::PROTOCOL;
    }
    if (error == asio::error::operation_aborted) {
        return WebSocketFailure::CLOSED;
    }
    return WebSocketFailure::IO;
}

bool isIpAddress(const std::string& host) {
    ErrorCode error;
    (void)asio::ip::make_address(host, error);
    return !error;
}

// What the connections of a transport share: the TLS settings and trust,
// and a thread for name look-ups, which may block past any deadline and so
// must not hold up a connection that gives up on them.
class Client {
public:
    explicit Client(const http::TlsTrust& trust)
        : tls_(asio::ssl::context::tls_client), work_(asio::make_work_guard(resolving_)) {
        tls_.set_verify_mode(asio::ssl::verify_peer);
        if (trust.certificateAuthoritiesPem.empty()) {
            tls_.set_default_verify_paths();
        } else {
            tls_.add_certificate_authority(asio::buffer(trust.certificateAuthoritiesPem));
        }
        thread_ = std::thread([this] { resolving_.run(); });
    }
    ~Client() {
        work_.reset();
        resolving_.stop();
        thread_.join();
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    asio::io_context& resolving() noexcept { return resolving_; }
    asio::ssl::context& tls() noexcept { return tls_; }

private:
    asio::io_context resolving_;
    asio::ssl::context tls_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    std::thread thread_;
};

// One connection with a network context of its own, run by the callers'
// threads: the caller that waits runs it (the driver) while no other does,
// so a lone send or receive costs no hand-over to another thread. A caller
// that finds a driver waits on `changed_` under `mutex_` for what the
// driver's handlers report, and takes over when the driver leaves. Once the
// connection is open, its watcher thread drives it while no caller has come
// for a while, so Pings are answered and the peer's Close is taken between
// calls too; a caller that comes wakes the watcher and takes over.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(Client& client, std::string uri, std::int32_t maximumMessageBytes)
        : client_(client),
          resolver_(client.resolving()),
          uri_(std::move(uri)),
          maximumMessageBytes_(maximumMessageBytes) {}
    ~Session() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
            wakeWatcher();
        }
        idle_.notify_all();
        if (watcher_.joinable()) {
            watcher_.join();
        }
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void connect(const http::UriParts& parts, std::vector<http::PlatformHttpHeader> headers,
                 std::vector<std::string> subprotocols, const OperationControl& control) {
        target_ = parts.target;
        host_ = parts.host;
        hostHeader_ = (parts.host.find(':') != std::string::npos ? "[" + parts.host + "]" : parts.host) +
                      (parts.port.empty() ? "" : ":" + parts.port);
        offered_ = std::move(subprotocols);
        if (parts.scheme == "wss") {
            stream_.emplace<TlsStream>(context_, client_.tls());
        } else {
            stream_.emplace<PlainStream>(context_);
        }
        const std::string port = parts.port.empty() ? (parts.scheme == "wss" ? "443" : "80") : parts.port;
        visit([&](auto& stream) { configure(stream, std::move(headers)); });
        // The look-up ends on the client's thread, maybe after this session
        // gave up and went; its outcome joins the session's own work.
        resolver_.async_resolve(parts.host, port,
                                [weak = weak_from_this()](const ErrorCode& error, tcp::resolver::results_type found) {
                                    if (const std::shared_ptr<Session> self = weak.lock()) {
                                        asio::post(self->context_, [session = self.get(), error, found] {
                                            session->onResolved(error, found);
                                        });
                                    }
                                });
        std::unique_lock lock(mutex_);
        await(lock, [&] { return open_ || firstFailure_.has_value(); }, control, WebSocketOperation::CONNECT);
        if (!open_) {
            throw *firstFailure_;
        }
        watcher_ = std::thread([this] { watch(); });
    }

    void send(std::string payload, bool text, bool pingFrame, const OperationControl& control) {
        check(control, WebSocketOperation::SEND);
        std::unique_lock sendLock(sendLock_, std::defer_lock);
        while (!sendLock.try_lock_for(control.nextSlice())) {
            check(control, WebSocketOperation::SEND);
        }
        check(control, WebSocketOperation::SEND);
        std::unique_lock lock(mutex_);
        // After the peer's Close nothing more may be sent, and nothing was
        // half written, so the connection stays as it is.
        if (closed_ || closedEvent_) {
            throw closedFailure(WebSocketOperation::SEND);
        }
        if (firstFailure_) {
            throw failureAs(WebSocketOperation::SEND);
        }
        auto outcome = std::make_shared<std::optional<ErrorCode>>();
        asio::post(context_, [this, payload = std::move(payload), text, pingFrame, outcome]() mutable {
            write(std::move(payload), text, pingFrame, outcome);
        });
        try {
            await(lock, [&] { return outcome->has_value(); }, control, WebSocketOperation::SEND);
        } catch (const PlatformWebSocketException&) {
            closeLocked();
            throw;
        }
        if (**outcome) {
            const PlatformWebSocketException failure =
                closed_ ? closedFailure(WebSocketOperation::SEND) : mapped(WebSocketOperation::SEND, **outcome);
            closeLocked();
            throw failure;
        }
    }

    WebSocketEvent receive(const OperationControl& control) {
        const std::unique_lock receiving(receiveLock_, std::try_to_lock);
        if (!receiving.owns_lock()) {
            throw PlatformWebSocketException(WebSocketOperation::RECEIVE, WebSocketFailure::BUSY, uri_,
                                             "Only one receive operation may be active");
        }
        std::unique_lock lock(mutex_);
        await(lock, [&] { return firstFailure_ || !ready_.empty() || closedEvent_; }, control,
              WebSocketOperation::RECEIVE);
        if (firstFailure_) {
            throw *firstFailure_;
        }
        if (ready_.empty()) {
            return *closedEvent_;
        }
        WebSocketEvent event = std::move(ready_.front());
        ready_.pop_front();
        if (ready_.empty() && !reading_ && !closedEvent_) {
            reading_ = true;
            asio::post(context_, [this] { readNext(); });
        }
        return event;
    }

    void finish(std::int32_t code, std::string_view reason, const OperationControl& control) {
        const auto refuse = [&](const char* message) {
            return PlatformWebSocketException(WebSocketOperation::CLOSE, WebSocketFailure::INVALID_REQUEST, uri_,
                                              message);
        };
        if (!isSendableCloseCode(code)) {
            throw refuse("close code must be 1000 to 1003, 1007 to 1014 or 3000 to 4999");
        }
        if (reason.size() > largestCloseReason) {
            throw refuse("close reason exceeds 123 bytes");
        }
        try {
            check(control, WebSocketOperation::CLOSE);
            std::unique_lock sendLock(sendLock_, std::defer_lock);
            while (!sendLock.try_lock_for(control.nextSlice())) {
                check(control, WebSocketOperation::CLOSE);
            }
            std::unique_lock lock(mutex_);
            if (closed_) {
                throw closedFailure(WebSocketOperation::CLOSE);
            }
            if (firstFailure_) {
                throw failureAs(WebSocketOperation::CLOSE);
            }
            if (!closedEvent_) {
                // A read in flight ends with the peer's Close; without one the
                // close reads and discards until it comes.
                auto outcome = std::make_shared<std::optional<ErrorCode>>();
                asio::post(context_, [this, code, reason = std::string(reason), outcome] {
                    visit([&](auto& stream) {
                        stream.async_close(ws::close_reason(static_cast<ws::close_code>(code), reason),
                                           [this, outcome](const ErrorCode& error) {
                                               const std::lock_guard done(mutex_);
                                               *outcome = error;
                                               changed_.notify_all();
                                           });
                    });
                });
                await(lock, [&] { return outcome->has_value() || closedEvent_.has_value(); }, control,
                      WebSocketOperation::CLOSE);
                if (outcome->has_value() && **outcome && **outcome != ws::error::closed && !closedEvent_) {
                    throw mapped(WebSocketOperation::CLOSE, **outcome);
                }
            }
            closeLocked();
        } catch (const PlatformWebSocketException&) {
            close();
            throw;
        }
    }

    [[nodiscard]] std::string subprotocol() const {
        const std::lock_guard lock(mutex_);
        return subprotocol_;
    }

    void close() {
        const std::lock_guard lock(mutex_);
        closeLocked();
    }

    [[nodiscard]] const std::string& uri() const noexcept { return uri_; }
    [[nodiscard]] std::int32_t maximumMessageBytes() const noexcept { return maximumMessageBytes_; }

private:
    template <typename Action>
    void visit(Action&& action) {
        std::visit(
            [&](auto& stream) {
                if constexpr (!std::is_same_v<std::decay_t<decltype(stream)>, std::monostate>) {
                    action(stream);
                }
            },
            stream_);
    }

    template <typename Stream>
    void configure(Stream& stream, std::vector<http::PlatformHttpHeader> headers) {
        // Every deadline is the caller's control; the stream keeps none of its own.
        stream.set_option(ws::stream_base::timeout{ws::stream_base::none(), ws::stream_base::none(), false});
        stream.read_message_max(0);  // the limit is counted here, by whole message
        std::string offered;
        for (const std::string& protocol : offered_) {
            offered += (offered.empty() ? "" : ", ") + protocol;
        }
        stream.set_option(ws::stream_base::decorator(
            [headers = std::move(headers), offered = std::move(offered)](ws::request_type& request) {
                for (const http::PlatformHttpHeader& header : headers) {
                    request.insert(header.name, header.value);
                }
                if (!offered.empty()) {
                    request.set(beast::http::field::sec_websocket_protocol, offered);
                }
            }));
        stream.control_callback([this, &stream](ws::frame_type kind, beast::string_view payload) {
            switch (kind) {
                case ws::frame_type::pong: {
                    const std::lock_guard lock(mutex_);
                    ready_.emplace_back(PongEvent{std::vector<std::uint8_t>(payload.begin(), payload.end())});
                    changed_.notify_all();
                    return;
                }
                case ws::frame_type::close:
                    onPeerClose(stream);
                    return;
                case ws::frame_type::ping:
                    return;  // the stream answers it
            }
        });
    }

    // The peer's Close, taken as soon as its frame is read: the read goes on
    // with the stream's reply and the teardown, which the closing deadline
    // cuts short.
    template <typename Stream>
    void onPeerClose(Stream& stream) {
        stream.next_layer().peerClosed();
        const ws::close_reason& reason = stream.reason();
        const auto code = static_cast<std::int32_t>(reason.code);
        {
            const std::lock_guard lock(mutex_);
            closedEvent_ = ClosedEvent{code == 0 ? noStatusCode : code, std::string(reason.reason.c_str())};
            ready_.emplace_back(*closedEvent_);
            reading_ = false;
            changed_.notify_all();
        }
        closing_.expires_after(closingDeadline);
        closing_.async_wait([this](const ErrorCode& error) {
            if (!error) {
                abortOnThread();
            }
        });
    }

    // The connect steps, on the client's thread.
    void onResolved(const ErrorCode& error, const tcp::resolver::results_type& found) {
        if (error) {
            return failConnect(error, WebSocketFailure::CONNECT);
        }
        visit([&](auto& stream) {
            beast::get_lowest_layer(stream).async_connect(
                found, [this](const ErrorCode& failed, const tcp::endpoint&) {
                    onConnected(failed);
                });
        });
    }

    void onConnected(const ErrorCode& error) {
        if (error) {
            return failConnect(error, WebSocketFailure::CONNECT);
        }
        // Without it a small message (a relay's acknowledgement) sent after the
        // tail of a large one waits for the peer's delayed ACK, some 40 ms.
        visit([](auto& stream) {
            ErrorCode ignored;
            beast::get_lowest_layer(stream).socket().set_option(tcp::no_delay(true), ignored);
        });
        if (auto* stream = std::get_if<TlsStream>(&stream_)) {
            SSL* tls = stream->next_layer().native_handle();
            // The host name is sent (SNI) and checked against the certificate;
            // an address is checked against the certificate's addresses.
            const bool named = isIpAddress(host_)
                                   ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(tls), host_.c_str()) == 1
                                   : SSL_set_tlsext_host_name(tls, host_.c_str()) == 1 &&
                                         SSL_set1_host(tls, host_.c_str()) == 1;
            if (!named) {
                return failConnect(asio::error::invalid_argument, WebSocketFailure::TLS);
            }
            stream->next_layer().async_handshake(asio::ssl::stream_base::client,
                                                 [this](const ErrorCode& failed) {
                                                     if (failed) {
                                                         return failConnect(failed, WebSocketFailure::TLS);
                                                     }
                                                     handshake();
                                                 });
            return;
        }
        handshake();
    }

    void handshake() {
        visit([&](auto& stream) {
            stream.async_handshake(response_, hostHeader_, target_, [this](const ErrorCode& failed) {
                onHandshake(failed);
            });
        });
    }

    void onHandshake(const ErrorCode& error) {
        if (error) {
            // Only a response read whole has a status of its own; one that
            // ended early or did not parse fails for that reason.
            if (error == ws::error::upgrade_declined) {
                return recordFailure(PlatformWebSocketException(
                    WebSocketOperation::CONNECT, WebSocketFailure::HANDSHAKE, uri_,
                    "WebSocket handshake refused with HTTP status " + std::to_string(response_.result_int())));
            }
            return failConnect(error, reasonOf(error));
        }
        const std::string chosen(response_[beast::http::field::sec_websocket_protocol]);
        if (!chosen.empty() && std::find(offered_.begin(), offered_.end(), chosen) == offered_.end()) {
            return recordFailure(PlatformWebSocketException(WebSocketOperation::CONNECT, WebSocketFailure::HANDSHAKE,
                                                            uri_, "WebSocket server chose a subprotocol not offered"));
        }
        {
            const std::lock_guard lock(mutex_);
            if (closed_ || firstFailure_) {
                return;  // the driver drops the connection when it takes the lock back
            }
            subprotocol_ = chosen;
            open_ = true;
            reading_ = true;
            changed_.notify_all();
        }
        readNextOnThread();
    }

    void failConnect(const ErrorCode& error, WebSocketFailure reason) {
        recordFailure(PlatformWebSocketException(WebSocketOperation::CONNECT, reason, uri_, error.message()));
    }

    void recordFailure(PlatformWebSocketException failure) {
        const std::lock_guard lock(mutex_);
        failLocked(std::move(failure));
    }

    // The next message, once the caller took the waiting event.
    void readNext() {
        {
            const std::lock_guard lock(mutex_);
            if (closed_ || firstFailure_) {
                return;
            }
        }
        readNextOnThread();
    }

    // Starts a read on the client's thread, never under `mutex_`: the read
    // may hand a buffered Pong to the control callback at once.
    void readNextOnThread() {
        visit([&](auto& stream) {
            stream.async_read_some(message_, readPiece, [this](const ErrorCode& error, std::size_t) {
                onRead(error);
            });
        });
    }

    void onRead(const ErrorCode& error) {
        if (absorb(error)) {
            readNextOnThread();
        }
    }

    // Takes in what a read brought; true when the message goes on.
    bool absorb(const ErrorCode& error) {
        const std::lock_guard lock(mutex_);
        if (closedEvent_) {
            return false;  // the teardown after the peer's Close has ended
        }
        if (error) {
            failLocked(mapped(WebSocketOperation::RECEIVE, error));
            return false;
        }
        if (message_.size() > static_cast<std::size_t>(maximumMessageBytes_)) {
            failLocked(tooLarge(WebSocketOperation::RECEIVE));
            return false;
        }
        bool done = false;
        bool text = false;
        visit([&](auto& stream) {
            done = stream.is_message_done();
            text = stream.got_text();
        });
        if (!done) {
            return !closed_;
        }
        const auto bytes = static_cast<const std::uint8_t*>(message_.data().data());
        if (text) {
            ready_.emplace_back(TextEvent{std::string(reinterpret_cast<const char*>(bytes), message_.size())});
        } else {
            ready_.emplace_back(BinaryEvent{std::vector<std::uint8_t>(bytes, bytes + message_.size())});
        }
        message_.clear();
        reading_ = false;
        changed_.notify_all();
        return false;
    }

    void write(std::string payload, bool text, bool pingFrame, const std::shared_ptr<std::optional<ErrorCode>>& outcome) {
        auto complete = [this, outcome](const ErrorCode& error) {
            const std::lock_guard lock(mutex_);
            *outcome = error;
            changed_.notify_all();
        };
        visit([&](auto& stream) {
            if (pingFrame) {
                stream.async_ping(ws::ping_data(payload.data(), payload.size()), complete);
                return;
            }
            stream.text(text);
            auto held = std::make_shared<std::string>(std::move(payload));
            stream.async_write(asio::buffer(*held),
                               [held, complete](const ErrorCode& error, std::size_t) { complete(error); });
        });
    }

    void closeLocked() {
        if (closed_) {
            return;
        }
        closed_ = true;
        failLocked(closedFailure(WebSocketOperation::RECEIVE));
    }

    // Keeps the first failure, wakes every waiter and drops the connection:
    // at once while none drives, else by the driver, whom the empty task
    // wakes from its wait for the network.
    void failLocked(PlatformWebSocketException failure) {
        if (!firstFailure_) {
            firstFailure_.emplace(std::move(failure));
        }
        changed_.notify_all();
        if (driving_) {
            asio::post(context_, [] {});
        } else {
            abortIfWanted();
        }
    }

    // Drops the connection once it failed or was closed; only while no
    // other thread drives, since it touches the stream. The aborted
    // operations end with their handlers queued, never run here, so `mutex_`
    // may be held.
    void abortIfWanted() {
        if (!firstFailure_ || aborted_) {
            return;
        }
        aborted_ = true;
        abortOnThread();
    }

    void abortOnThread() {
        resolver_.cancel();
        visit([](auto& stream) {
            ErrorCode ignored;
            beast::get_lowest_layer(stream).socket().close(ignored);
        });
    }

    // The driver role, held for one wait: gives it up with `mutex_` held, so
    // a drop asked for meanwhile is done, and wakes the callers waiting to
    // take it over.
    class Driving {
    public:
        Driving(Session& session, std::unique_lock<std::mutex>& lock) : session_(session), lock_(lock) {
            session_.driving_ = true;
        }
        ~Driving() {
            if (!lock_.owns_lock()) {
                lock_.lock();
            }
            session_.abortIfWanted();
            session_.driving_ = false;
            session_.changed_.notify_all();
        }
        Driving(const Driving&) = delete;
        Driving& operator=(const Driving&) = delete;

    private:
        Session& session_;
        std::unique_lock<std::mutex>& lock_;
    };

    // A caller's stay in `await`, under `mutex_`: the watcher gives up the
    // driver role to it, and starts again only once callers stayed away for
    // `idleBeforeWatch`.
    class Calling {
    public:
        explicit Calling(Session& session) : session_(session) {
            ++session_.callers_;
            session_.wakeWatcher();
        }
        ~Calling() {
            --session_.callers_;
            session_.lastCall_ = std::chrono::steady_clock::now();
        }
        Calling(const Calling&) = delete;
        Calling& operator=(const Calling&) = delete;

    private:
        Session& session_;
    };

    // The watcher's thread: drives the connection while no caller has been
    // there for `idleBeforeWatch`, until the session goes or the connection
    // is dropped.
    void watch() {
        std::unique_lock lock(mutex_);
        while (!stopping_ && !aborted_) {
            const auto due = lastCall_ + idleBeforeWatch;
            if (driving_ || callers_ > 0 || std::chrono::steady_clock::now() < due) {
                idle_.wait_until(lock, std::max(due, std::chrono::steady_clock::now() + idleBeforeWatch / 2));
                continue;
            }
            const Driving driving(*this, lock);
            watching_ = true;
            while (!stopping_ && !aborted_ && callers_ == 0) {
                lock.unlock();
                context_.run_one();
                lock.lock();
                abortIfWanted();
            }
            watching_ = false;
        }
    }

    // Ends the watcher's wait for the network, so that it gives up the driver
    // role; under `mutex_`.
    void wakeWatcher() {
        if (watching_) {
            asio::post(context_, [] {});
        }
    }

    // Deadline check before and between the waits.
    void check(const OperationControl& control, WebSocketOperation operation) const {
        if (control.timeout().totalNanoseconds() == 0) {
            throw PlatformWebSocketException(operation, WebSocketFailure::INVALID_REQUEST, uri_,
                                             "timeout must be positive");
        }
        if (control.cancelled() || execution::ThreadInterrupt::current()->isInterrupted()) {
            throw PlatformWebSocketException(operation, WebSocketFailure::CANCELLED, uri_,
                                             "WebSocket operation cancelled");
        }
        if (control.expired()) {
            throw PlatformWebSocketException(operation, WebSocketFailure::TIMEOUT, uri_,
                                             "WebSocket operation timed out");
        }
    }

    // Waits until `ready`, running the network work while no other thread
    // does: one handler, or one slice of waiting for the network, at a time.
    template <typename Ready>
    void await(std::unique_lock<std::mutex>& lock, Ready ready, const OperationControl& control,
               WebSocketOperation operation) {
        check(control, operation);
        const Calling calling(*this);
        std::optional<Driving> driving;
        while (!ready()) {
            if (!driving && !driving_) {
                driving.emplace(*this, lock);
            }
            if (driving) {
                lock.unlock();
                context_.run_one_for(control.nextSlice());
                lock.lock();
                abortIfWanted();
            } else {
                changed_.wait_for(lock, control.nextSlice(), [&] { return ready() || !driving_; });
            }
            if (ready()) {
                return;
            }
            if (execution::ThreadInterrupt::current()->isInterrupted()) {
                throw PlatformWebSocketException(
                    operation, WebSocketFailure::CANCELLED, uri_, "WebSocket operation interrupted",
                    std::make_exception_ptr(execution::InterruptedError(std::string("interrupted"))));
            }
            check(control, operation);
        }
    }

    [[nodiscard]] PlatformWebSocketException mapped(WebSocketOperation operation, const ErrorCode& error) const {
        return PlatformWebSocketException(operation, reasonOf(error), uri_, error.message());
    }
    [[nodiscard]] PlatformWebSocketException closedFailure(WebSocketOperation operation) const {
        return PlatformWebSocketException(operation, WebSocketFailure::CLOSED, uri_, "WebSocket is closed");
    }
    // The connection's failure, as a failure of `operation`.
    [[nodiscard]] PlatformWebSocketException failureAs(WebSocketOperation operation) const {
        return PlatformWebSocketException(operation, firstFailure_->reason(), uri_,
                                          firstFailure_->message().value_or(std::string(name(firstFailure_->reason()))),
                                          firstFailure_->cause());
    }

public:
    [[nodiscard]] PlatformWebSocketException tooLarge(WebSocketOperation operation) const {
        return PlatformWebSocketException(operation, WebSocketFailure::MESSAGE_TOO_LARGE, uri_,
                                          "WebSocket message exceeds maximumMessageBytes");
    }

private:
    Client& client_;
    // Declared before everything that queues work in it: destroyed last, it
    // discards, unrun, the handlers still waiting there.
    asio::io_context context_{1};
    asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(context_);
    tcp::resolver resolver_;
    asio::steady_timer closing_{context_};
    std::variant<std::monostate, PlainStream, TlsStream> stream_;
    const std::string uri_;
    const std::int32_t maximumMessageBytes_;
    std::string target_;
    std::string host_;
    std::string hostHeader_;
    std::vector<std::string> offered_;
    ws::response_type response_;
    beast::flat_buffer message_;  // the message being assembled; the client's thread only

    std::timed_mutex sendLock_;
    std::mutex receiveLock_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<WebSocketEvent> ready_;
    std::optional<ClosedEvent> closedEvent_;
    std::optional<PlatformWebSocketException> firstFailure_;
    std::string subprotocol_;
    std::condition_variable idle_;  // wakes the watcher to stop
    std::chrono::steady_clock::time_point lastCall_;
    int callers_ = 0;
    bool watching_ = false;
    bool stopping_ = false;
    bool driving_ = false;
    bool aborted_ = false;
    bool open_ = false;
    bool reading_ = false;
    bool closed_ = false;
    std::thread watcher_;
};

class BeastWebSocket final : public PlatformWebSocket {
public:
    BeastWebSocket(std::shared_ptr<Client> client, std::shared_ptr<Session> session)
        : client_(std::move(client)), session_(std::move(session)) {}
    ~BeastWebSocket() override { session_->close(); }

    [[nodiscard]] const std::string& uri() const noexcept override { return session_->uri(); }

    void sendText(std::string_view text, const OperationControl& control) override {
        if (text.size() > static_cast<std::size_t>(session_->maximumMessageBytes())) {
            throw session_->tooLarge(WebSocketOperation::SEND);
        }
        session_->send(std::string(text), true, false, control);
    }
    void sendBinary(std::span<const std::uint8_t> data, const OperationControl& control) override {
        if (data.size() > static_cast<std::size_t>(session_->maximumMessageBytes())) {
            throw session_->tooLarge(WebSocketOperation::SEND);
        }
        session_->send(std::string(data.begin(), data.end()), false, false, control);
    }
    void ping(std::span<const std::uint8_t> data, const OperationControl& control) override {
        if (data.size() > largestPing) {
            throw PlatformWebSocketException(WebSocketOperation::SEND, WebSocketFailure::INVALID_REQUEST,
                                             session_->uri(), "Ping payload exceeds 125 bytes");
        }
        session_->send(std::string(data.begin(), data.end()), false, true, control);
    }
    [[nodiscard]] WebSocketEvent receive(const OperationControl& control) override { return session_->receive(control); }
    void finish(std::int32_t code, std::string_view reason, const OperationControl& control) override {
        session_->finish(code, reason, control);
    }
    [[nodiscard]] std::string subprotocol() const override { return session_->subprotocol(); }
    void close() override { session_->close(); }

private:
    // Declared first so the client outlives the session's last use here.
    const std::shared_ptr<Client> client_;
    const std::shared_ptr<Session> session_;
};

class BeastWebSocketTransport final : public WebSocketTransport {
public:
    explicit BeastWebSocketTransport(http::TlsTrust trust) : trust_(std::move(trust)) {}

    [[nodiscard]] std::shared_ptr<PlatformWebSocket> connect(const std::string& uri,
                                                             const std::vector<http::PlatformHttpHeader>& headers,
                                                             const std::vector<std::string>& subprotocols,
                                                             std::int32_t maximumMessageBytes,
                                                             const OperationControl& control) override {
        const auto refuse = [&](const std::string& message) {
            return PlatformWebSocketException(WebSocketOperation::CONNECT, WebSocketFailure::INVALID_REQUEST, uri,
                                              message);
        };
        if (control.timeout().totalNanoseconds() == 0) {
            throw refuse("timeout must be positive");
        }
        if (maximumMessageBytes < 1) {
            throw refuse("maximumMessageBytes must be positive");
        }
        http::UriParts parts;
        try {
            parts = http::parseUri(uri, {"ws", "wss"});
            checkHandshake(headers, subprotocols);
        } catch (const base::ArgumentError& refused) {
            throw refuse(refused.message().value_or("INVALID_REQUEST"));
        }
        const std::shared_ptr<Client> client = this->client();
        const auto session = std::make_shared<Session>(*client, uri, maximumMessageBytes);
        try {
            session->connect(parts, headers, subprotocols, control);
        } catch (...) {
            session->close();
            throw;
        }
        return std::make_shared<BeastWebSocket>(client, session);
    }

private:
    std::shared_ptr<Client> client() {
        const std::lock_guard lock(mutex_);
        if (!client_) {
            client_ = std::make_shared<Client>(trust_);
        }
        return client_;
    }

    const http::TlsTrust trust_;
    std::mutex mutex_;
    std::shared_ptr<Client> client_;
};

}  // namespace

std::unique_ptr<WebSocketTransport> makeWebSocketTransport(http::TlsTrust trust) {
    return std::make_unique<BeastWebSocketTransport>(std::move(trust));
}

}  // namespace vesk::platform::websocket
