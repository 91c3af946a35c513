/*
 * Plays the agent's side of the relay protocol on one worker thread, forwarding HTTP requests and
 * WebSocket messages to a local service. run() repeats session() until the destructor stops it,
 * and each connection gets a new Session, so uploads, downloads and tunnels end with their
 * connection. Session::serve adopts the first peer that says hello and then handles its frames
 * strictly one after another, with blocking calls. Answers go back as Downloads, which advance by
 * one chunk for each "ack". Statuses, the stop flag and the control socket pointer are shared with
 * other threads under mutex_.
 */
#include "relay/reference_agent.hpp"

#include <sys/socket.h>

#include <boost/asio/connect.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace vesk::relay::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ws = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

constexpr std::size_t largestBody = 8 * 1024 * 1024;

// The parts of a "scheme://host:port/path" URL the agent needs.
struct Endpoint {
    std::string host;
    std::string port;
    std::string path;  // "" when the URL has none

    explicit Endpoint(std::string_view url) {
        url.remove_prefix(url.find("://") + 3);
        const std::string_view authority = url.substr(0, url.find('/'));
        path = std::string(url.substr(authority.size()));
        host = std::string(authority.substr(0, authority.rfind(':')));
        port = std::string(authority.substr(authority.rfind(':') + 1));
    }
    [[nodiscard]] std::string authority() const { return host + ":" + port; }
};

tcp::socket connected(asio::io_context& context, const Endpoint& endpoint) {
    tcp::socket socket(context);
    asio::connect(socket, tcp::resolver(context).resolve(endpoint.host, endpoint.port));
    // Small frames and messages go out at once instead of waiting for earlier data to be
    // acknowledged.
    socket.set_option(tcp::no_delay(true));
    return socket;
}

// One body or message going to the peer, a chunk for each "ack".
struct Download {
    Frame chunk;  // every member but the data, as it repeats on every chunk
    std::string bytes;
    std::size_t offset = 0;
    bool started = false;  // an empty body is one empty chunk

    // Needs `started`, or an empty body would count as done before its one chunk had been sent.
    [[nodiscard]] bool done() const { return started && offset == bytes.size(); }
    // Takes the next chunk and moves on. With 2 * chunkBytes + 1 bytes, three calls give
    // chunkBytes, chunkBytes and 1 byte, and only the third sets `end`. A body of exactly
    // chunkBytes is a single chunk that already ends.
    Frame next() {
        Frame frame = chunk;
        const std::size_t count = std::min(chunkBytes, bytes.size() - offset);
        frame.data = bytesOf(std::string_view(bytes).substr(offset, count));
        offset += count;
        started = true;
        frame.end = offset == bytes.size();
        return frame;
    }
};

struct Response {
    std::int32_t status;
    Headers headers;
    std::string body;
};

// Makes one request on a connection of its own and blocks until the whole response is in. Failures
// are thrown, and handleOrAnswer turns them into an "error" frame.
Response forward(const Endpoint& local, const Frame& request, std::string body) {
    asio::io_context context;
    tcp::socket socket = connected(context, local);
    http::request<http::string_body> message;
    message.method_string(request.method.value_or("GET"));
    message.target(local.path + request.path.value_or("/"));
    message.version(11);
    for (const Header& header : request.headers.value_or(Headers{})) {
        // insert keeps repeated headers, such as several cookies, where set would replace them.
        message.insert(header.name, header.value);
    }
    // A Host from the peer is passed on unchanged; the local authority is filled in only when
    // there is none.
    if (message.find(http::field::host) == message.end()) {
        message.set(http::field::host, local.authority());
    }
    // Follows version(), since the HTTP version decides how the wish to close is written in the
    // headers.
    message.keep_alive(false);
    message.body() = std::move(body);
    // Works out the framing headers from the body, so it has to come after the body is set.
    message.prepare_payload();
    http::write(socket, message);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // A larger response body makes the read fail, so the peer gets an error and not a truncated
    // body.
    parser.body_limit(largestBody);
    if (request.method == "HEAD") {
        // A HEAD response may announce a length but has no body; without this the read would wait
        // for bytes that never come.
        parser.skip(true);
    }
    http::read(socket, buffer, parser);
    Response response{static_cast<std::int32_t>(parser.get().result_int()), {}, std::move(parser.get().body())};
    for (const auto& field : parser.get()) {
        response.headers.push_back({std::string(field.name_string()), std::string(field.value())});
    }
    return response;
}

using Tunnel = ws::stream<tcp::socket>;

// The state of one control connection. Uploads, downloads and tunnels are each keyed by frame id,
// and no lock is needed because one thread does all the work.
class Session {
public:
    Session(ws::stream<tcp::socket>& control, Endpoint local) : control_(control), local_(std::move(local)) {}

    // Serves frames until the relay ends the connection or the peer says
    // goodbye; `adopted` is called when the peer's session is adopted.
    void serve(const std::function<void()>& adopted) {
        send(Frame{.type = "agent.hello", .session = {}, .id = {}, .version = 1});
        beast::flat_buffer buffer;
        for (;;) {
            buffer.clear();
            beast::error_code error;
            control_.read(buffer, error);
            // A connection that ends without a Close is a failure, as for the agent.
            if (error == ws::error::closed) {
                return;
            }
            if (error) {
                throw beast::system_error(error);
            }
            const Frame frame = decodeFrame(beast::buffers_to_string(buffer.data()));
            if (frame.type == "hello") {
                // Only the first hello adopts a peer and calls `adopted`. A repeated hello from
                // that peer is answered with "ready" again, and one from another session is
                // ignored.
                if (peer_.empty()) {
                    peer_ = frame.session;
                    adopted();
                }
                if (frame.session == peer_) {
                    send(Frame{.type = "ready", .session = peer_, .id = {}, .version = 1});
                }
            } else if (!peer_.empty() && frame.session == peer_) {
                if (frame.type == "goodbye") {
                    return;
                }
                handleOrAnswer(frame);
            }
        }
    }

private:
    void send(const Frame& frame) { control_.write(asio::buffer(encodeFrame(frame))); }
    Frame reply(std::string_view type, std::string_view id) const {
        return Frame{.type = std::string(type), .session = peer_, .id = std::string(id)};
    }

    // Keeps a failure within its own frame: the peer gets an "error" with the same id and the
    // session goes on. If sending that error fails too, the exception leaves serve() and ends the
    // connection.
    void handleOrAnswer(const Frame& frame) {
        try {
            handle(frame);
        } catch (const std::exception& failure) {
            Frame error = reply("error", frame.id);
            error.error = failure.what();
            send(error);
        }
    }

    void handle(const Frame& frame) {
        if (frame.type == "ping") {
            send(reply("pong", {}));
        } else if (frame.type == "ack") {
            const auto found = downloads_.find(frame.id);
            // An ack for an unknown id is ignored, as one may still arrive after a cancel. A
            // download of three chunks sends the first from startDownload, the others on the first
            // two acks, and is erased on the third.
            if (found != downloads_.end()) {
                if (found->second.done()) {
                    downloads_.erase(found);
                } else {
                    send(found->second.next());
                }
            }
        } else if (frame.type == "http.request" || frame.type == "http.body") {
            // The opening frame may carry data and even `end` itself, so it falls through to the
            // same steps as a body frame. An id used again starts its upload afresh.
            if (frame.type == "http.request") {
                uploads_.insert_or_assign(frame.id, std::pair{frame, std::string()});
            }
            const auto found = uploads_.find(frame.id);
            if (found == uploads_.end()) {
                throw std::runtime_error("unknown request");
            }
            found->second.second += textOf(frame.data.value_or(std::vector<std::int32_t>{}));
            // Sent before forwarding, so the peer has the ack for its last chunk before any
            // response frame.
            send(reply("upload.ack", frame.id));
            if (frame.end == true) {
                // Moved out before the erase destroys the entry. With the upload gone first, a
                // failing forward leaves nothing behind.
                const auto [request, body] = std::move(found->second);
                uploads_.erase(found);
                Response response = forward(local_, request, body);
                Frame chunk = reply("http.response", frame.id);
                chunk.binary = true;
                chunk.status = response.status;
                chunk.headers = std::move(response.headers);
                startDownload(Download{std::move(chunk), std::move(response.body)});
            }
        } else if (frame.type == "ws.open") {
            // A port in the frame picks another service on the same host. The path comes from the
            // frame alone; the base URL's path is not used for tunnels.
            Endpoint target = local_;
            if (frame.port) {
                target.port = std::to_string(*frame.port);
            }
            auto tunnel = std::make_unique<Tunnel>(connected(context_, target));
            // The tunnel is stored only after the handshake, so a refused one leaves no entry and
            // is answered with an error.
            tunnel->handshake(target.authority(), frame.path.value_or("/"));
            tunnels_.insert_or_assign(frame.id, std::pair{std::move(tunnel), std::string()});
            send(reply("ws.opened", frame.id));
        } else if (frame.type == "ws.data") {
            const auto found = tunnels_.find(frame.id);
            if (found == tunnels_.end()) {
                throw std::runtime_error("unknown tunnel");
            }
            auto& [tunnel, message] = found->second;
            // Pieces collect here until `end`, then go to the service as one message.
            message += textOf(frame.data.value_or(std::vector<std::int32_t>{}));
            send(reply("upload.ack", frame.id));
            if (frame.end == true) {
                // Sets the type of the next message written, so it must come before the write.
                tunnel->binary(frame.binary == true);
                tunnel->write(asio::buffer(message));
                message.clear();
                beast::flat_buffer answer;
                beast::error_code error;
                // Each complete message is followed by exactly one read, which blocks until the
                // service answers or closes; no other frame is handled meanwhile.
                tunnel->read(answer, error);
                if (error == ws::error::closed) {
                    Frame closed = reply("ws.closed", frame.id);
                    // The close code is read before the erase, which destroys the tunnel and
                    // leaves `tunnel` and `message` dangling; hence the return right after
                    // sending.
                    closed.status = tunnel->reason().code;
                    tunnels_.erase(found);
                    send(closed);
                    return;
                }
                if (error) {
                    throw beast::system_error(error);
                }
                Frame chunk = reply("ws.data", frame.id);
                chunk.binary = tunnel->got_binary();
                startDownload(Download{std::move(chunk), beast::buffers_to_string(answer.data())});
            }
        } else if (frame.type == "cancel" || frame.type == "ws.close") {
            // The id may be in any of the three maps, and erasing a missing key does nothing. A
            // tunnel is simply destroyed, without a closing handshake.
            uploads_.erase(frame.id);
            downloads_.erase(frame.id);
            tunnels_.erase(frame.id);
        } else {
            throw std::runtime_error("unknown frame type");
        }
    }

    void startDownload(Download download) {
        // Taken before the move, which empties `download`; the stored copy therefore continues
        // from the second chunk.
        const Frame first = download.next();
        downloads_.insert_or_assign(first.id, std::move(download));
        send(first);
    }

    ws::stream<tcp::socket>& control_;
    const Endpoint local_;
    // Declared before tunnels_ and so destroyed after it, because the tunnels' sockets belong to
    // this context.
    asio::io_context context_;
    std::string peer_;
    std::map<std::string, std::pair<Frame, std::string>> uploads_;
    std::map<std::string, Download> downloads_;
    std::map<std::string, std::pair<std::unique_ptr<Tunnel>, std::string>> tunnels_;
};

}  // namespace

// The thread starts within the initialisers, so run() can be at work, and the listener called,
// before the constructor returns.
ReferenceAgent::ReferenceAgent(std::string controlUrl, std::string localBaseUrl, StatusListener listener)
    : controlUrl_(std::move(controlUrl)),
      localBaseUrl_(std::move(localBaseUrl)),
      listener_(std::move(listener)),
      thread_([this] { run(); }) {}

ReferenceAgent::~ReferenceAgent() {
    {
        // Shutting the socket down wakes a worker blocked in a read or write. The pointer is valid
        // here because session() clears it under the same mutex before its socket is destroyed.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        if (control_ != nullptr) {
            ::shutdown(control_->native_handle(), SHUT_RDWR);
        }
    }
    changed_.notify_all();
    thread_.join();
}

std::vector<std::string> ReferenceAgent::statuses() const {
    const std::lock_guard lock(mutex_);
    return statuses_;
}

// Counts all statuses since the start, including those reported before the call.
void ReferenceAgent::awaitStatus(std::string_view status, int count, Wait wait) const {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, wait, [&] { return std::ranges::count(statuses_, status) >= count; })) {
        throw RelayTestFailure("awaiting status \"" + std::string(status) + "\" x" + std::to_string(count) +
                               ": timed out");
    }
}

void ReferenceAgent::report(std::string status) {
    // Called on the worker thread without the mutex, so a listener may call statuses(). It runs
    // before the status is recorded, so once awaitStatus sees a status its listener call is over.
    if (listener_) {
        listener_(status);
    }
    {
        const std::lock_guard lock(mutex_);
        statuses_.push_back(std::move(status));
    }
    changed_.notify_all();
}

void ReferenceAgent::run() {
    for (;;) {
        report("connecting");
        try {
            // A normal return, after a Close or a goodbye, adds no "disconnected" status; only an
            // exception does.
            session();
        } catch (const std::exception& failure) {
            report(std::string("disconnected: ") + failure.what());
        }
        std::unique_lock lock(mutex_);
        // Pauses 100 ms between attempts, but wakes at once when the destructor sets the flag.
        if (changed_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopping_; })) {
            return;
        }
    }
}

void ReferenceAgent::session() {
    const Endpoint relay(controlUrl_);
    asio::io_context context;
    ws::stream<tcp::socket> control(connected(context, relay));
    {
        const std::lock_guard lock(mutex_);
        // Checked under the lock that publishes control_: either the stop is seen here, or the
        // destructor finds the pointer and shuts the socket down.
        if (stopping_) {
            return;
        }
        control_ = &control.next_layer();
    }
    // Declared after `control`, so it runs first on every way out and clears the pointer while the
    // socket still exists.
    struct Forget {
        ReferenceAgent& agent;
        ~Forget() {
            const std::lock_guard lock(agent.mutex_);
            agent.control_ = nullptr;
        }
    } forget{*this};
    // Messages over 1048576 bytes make the read fail, which ends the session as disconnected.
    control.read_message_max(1 << 20);
    control.handshake(relay.authority(), relay.path.empty() ? "/" : relay.path);
    control.text(true);
    report("relay-connected");
    // Blocks for the life of the connection; "ready" is reported once, on adoption.
    Session(control, Endpoint(localBaseUrl_)).serve([this] { report("ready"); });
}

}  // namespace vesk::relay::testing
