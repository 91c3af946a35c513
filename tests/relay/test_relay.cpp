/*
 * Plays the relay's end of the control connection for tests. The server hands each accepted socket
 * to accept(), which queues an AgentConnection for awaitAgent() and stays in serve() until the
 * connection ends. serve() decodes and checks what arrives and puts it in inbox_; the test's calls
 * take it from there and throw RelayTestFailure when it is not what they await. mutex_ guards the
 * inbox, the counts and ended_, while writeMutex_ keeps the messages of both sides' threads apart;
 * where both are needed, writeMutex_ is locked first.
 */
#include "relay/test_relay.hpp"

#include <sys/socket.h>

#include <boost/system/system_error.hpp>

#include <algorithm>

namespace vesk::relay::testing {

namespace {

// The data of `bytes` in frames of at most chunkBytes; an empty body is one
// empty chunk.
std::vector<std::string_view> chunksOf(std::string_view bytes) {
    // The chunks are views into the caller's bytes, which must outlive them. A body one byte
    // longer than chunkBytes gives a full chunk and a chunk of 1; an exact multiple gets no empty
    // chunk at the end.
    std::vector<std::string_view> chunks;
    do {
        chunks.push_back(bytes.substr(0, chunkBytes));
        bytes.remove_prefix(chunks.back().size());
    } while (!bytes.empty());
    return chunks;
}

std::string described(std::string_view what, std::string_view problem) {
    return "awaiting " + std::string(what) + ": " + std::string(problem);
}

// The frames the agent may send, each with the optional members it may set;
// the others must be null.
struct AgentFrame {
    std::string_view type;
    std::vector<std::string_view> members;
};

// A type or optional member missing from this table makes the frame a fault, so a change of what
// the agent may send has to be entered here. The table grants members but does not require them;
// download() and receiveMessage() check for those they need.
const AgentFrame agentFrames[] = {
    {"agent.hello", {"version"}},
    {"ready", {"version"}},
    {"pong", {}},
    {"upload.ack", {}},
    {"http.response", {"headers", "data", "end", "binary", "status"}},
    {"ws.opened", {}},
    {"ws.data", {"data", "end", "binary"}},
    {"ws.closed", {"status"}},
    {"error", {"error"}},
};

// What is wrong with the members of a frame the agent sent ("" when nothing).
std::string misfit(const Frame& frame) {
    const auto* const kind = std::ranges::find(agentFrames, frame.type, &AgentFrame::type);
    if (kind == std::end(agentFrames)) {
        return "the agent sent a frame of a type it never sends";
    }
    for (const std::string_view name : setMembers(frame)) {
        if (std::ranges::find(kind->members, name) == kind->members.end()) {
            return "the agent set member \"" + std::string(name) + "\", which its \"" + frame.type +
                   "\" leaves null";
        }
    }
    return {};
}

std::string member(const std::optional<std::int32_t>& value) { return value ? std::to_string(*value) : "null"; }

// The bytes of a chunk the agent sent (its data was checked to be present).
std::string bytesIn(const Frame& chunk) {
    // Decoding lets any 32-bit integer into data, so an element such as 256 is first noticed here.
    // The error is turned into a RelayTestFailure to carry the whole frame and to fail like the
    // other waits.
    try {
        return textOf(*chunk.data);
    } catch (const FrameError& error) {
        throw RelayTestFailure(std::string(error.what()) + " in " + encodeFrame(chunk));
    }
}

}  // namespace

// Both arguments are kept by reference. The flag is the relay's own, so switching it affects
// connections already open.
AgentConnection::AgentConnection(WireSocket::Socket& socket, const std::atomic<bool>& answerPings)
    : wire_(socket), answerPings_(answerPings) {}

// Blocks until the connection ends. Any exception, from a read, a write or the Close case, leaves
// the loop by the same path, so the end is marked and announced however it came about.
void AgentConnection::serve() {
    try {
        for (;;) {
            WireMessage message = wire_.read();
            switch (message.opcode) {
            case Opcode::ping: {
                // The Pong goes out before the Ping is counted, so a test that
                // saw the count sees the Pong ahead of anything it sends.
                if (answerPings_.load()) {
                    // Called without mutex_ held, because write() locks it itself.
                    write(Opcode::pong, message.payload);
                }
                {
                    const std::lock_guard lock(mutex_);
                    ++pings_;
                }
                arrived_.notify_all();
                break;
            }
            case Opcode::pong: {
                const std::lock_guard lock(mutex_);
                // No wait looks at this count, so nobody is notified; a test has to ask pongs()
                // again.
                ++pongs_;
                break;
            }
            case Opcode::close:
                // The first two bytes of a Close payload are its status code, so the code is
                // echoed without the reason; an empty payload is answered with an empty one. The
                // throw then ends the loop just as a closed socket would.
                write(Opcode::close, message.payload.substr(0, 2));
                throw boost::system::system_error(boost::asio::error::eof);
            case Opcode::text:
            case Opcode::binary:
            case Opcode::continuation: {
                // Decoded before the lock is taken, so parsing a large frame does not hold up the
                // test's calls.
                Arrival decoded = arrival(message);
                const std::lock_guard lock(mutex_);
                inbox_.push_back(std::move(decoded));
                arrived_.notify_all();
                break;
            }
            }
        }
    } catch (const std::exception&) {
        // The connection ended, in whichever way; waits see it as the end.
    }
    {
        // Taking writeMutex_ lets a write in progress finish first. Once ended_ is set, neither
        // write() nor drop() touches the socket again, which matters because the test may hold
        // this object longer than the socket reference is valid.
        const std::lock_guard writing(writeMutex_);
        const std::lock_guard lock(mutex_);
        ended_ = true;
        ::shutdown(wire_.socket().native_handle(), SHUT_RDWR);
    }
    arrived_.notify_all();
}

void AgentConnection::write(Opcode opcode, std::string_view payload) {
    // Held across both the check and the write, so serve() cannot mark the end in between. mutex_
    // is released before the write, which may block, so that messages can still be queued
    // meanwhile.
    const std::lock_guard writing(writeMutex_);
    {
        const std::lock_guard lock(mutex_);
        if (ended_) {
            throw RelayTestFailure("sending to the agent: the connection has ended");
        }
    }
    wire_.write(opcode, payload);
}

// Waits until `pick` finds an index in the inbox or the connection ends, and removes that one
// message; the others keep their order. `pick` runs under the lock at each wake-up. A message that
// came before the end can still be taken after it, as the index is looked at before ended_ counts
// as a failure.
template <typename Pick>
AgentConnection::Arrival AgentConnection::take(Pick pick, std::string_view what, Wait wait) {
    std::unique_lock lock(mutex_);
    std::optional<std::size_t> index;
    const bool found = arrived_.wait_for(lock, wait, [&] {
        index = pick(std::as_const(inbox_));
        return index.has_value() || ended_;
    });
    // Without an index, a satisfied wait can only mean ended_; an unsatisfied one is the timeout.
    if (!index) {
        throw RelayTestFailure(described(what, found ? "the agent ended the connection" : "timed out"));
    }
    Arrival arrival = std::move(inbox_[*index]);
    inbox_.erase(inbox_.begin() + static_cast<std::ptrdiff_t>(*index));
    return arrival;
}

// Returns faults instead of throwing them: this runs inside serve(), where an exception would end
// the connection. The test meets the fault when it takes the message.
AgentConnection::Arrival AgentConnection::arrival(const WireMessage& message) {
    if (message.opcode != Opcode::text) {
        return {std::nullopt, "the agent sent a binary message on the control connection"};
    }
    try {
        Frame frame = decodeFrame(message.payload, Reading::asWritten);
        if (std::string fault = misfit(frame); !fault.empty()) {
            return {std::nullopt, fault + ": " + message.payload};
        }
        return {std::move(frame), {}};
    } catch (const FrameError& error) {
        return {std::nullopt, "the agent wrote a malformed frame (" + std::string(error.what()) +
                                  "): " + message.payload};
    }
}

// Before hello() has adopted a session any session passes. The message has already left the inbox,
// so after a failure the next call goes on with the one behind it.
Frame AgentConnection::taken(Arrival&& arrival) const {
    if (!arrival.frame) {
        throw RelayTestFailure(arrival.fault);
    }
    if (!session_.empty() && arrival.frame->session != session_) {
        throw RelayTestFailure("the agent's frame does not carry the adopted session \"" + session_ +
                               "\": " + encodeFrame(*arrival.frame));
    }
    return std::move(*arrival.frame);
}

Frame AgentConnection::next(Wait wait) {
    const auto head = [](const std::deque<Arrival>& inbox) {
        return inbox.empty() ? std::nullopt : std::optional<std::size_t>(0);
    };
    return taken(take(head, "the next frame", wait));
}

// Takes the head of the inbox whatever its id, and a frame of another type is used up by the
// failure.
Frame AgentConnection::expect(std::string_view type, Wait wait) {
    Frame frame = next(wait);
    if (frame.type != type) {
        throw RelayTestFailure(described("\"" + std::string(type) + "\"", "got " + encodeFrame(frame)));
    }
    return frame;
}

// Frames of other ids stay queued, so requests and tunnels may interleave: with a frame of t1
// ahead of one of r2, awaiting r2 takes the second and leaves the first. Among frames of the same
// id order still counts, and the first must have the awaited type.
Frame AgentConnection::expect(std::string_view type, std::string_view id, Wait wait) {
    const auto withId = [id](const std::deque<Arrival>& inbox) -> std::optional<std::size_t> {
        for (std::size_t index = 0; index < inbox.size(); ++index) {
            // A message that is no frame is taken so that its fault is reported.
            if (!inbox[index].frame || inbox[index].frame->id == id) {
                return index;
            }
        }
        return std::nullopt;
    };
    const std::string what = "\"" + std::string(type) + "\" of id \"" + std::string(id) + "\"";
    Frame frame = taken(take(withId, what, wait));
    if (frame.type != type) {
        throw RelayTestFailure(described(what, "got " + encodeFrame(frame)));
    }
    return frame;
}

// A message already queued fails this at once and stays in the inbox. The end of the connection
// counts as silence and does not shorten the window.
void AgentConnection::expectNothing(Wait window) {
    std::unique_lock lock(mutex_);
    if (arrived_.wait_for(lock, window, [this] { return !inbox_.empty(); })) {
        const Arrival& first = inbox_.front();
        throw RelayTestFailure("expected silence, got " + (first.frame ? encodeFrame(*first.frame) : first.fault));
    }
}

void AgentConnection::awaitEnd(Wait wait) {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, wait, [this] { return ended_; })) {
        throw RelayTestFailure(described("the end of the connection", "timed out"));
    }
    // Messages nobody took are dropped, so a later next() reports the end and not a leftover.
    inbox_.clear();
}

// Carries the session adopted by hello(), which is empty before that call.
Frame AgentConnection::frame(std::string_view type, std::string_view id) const {
    return Frame{.type = std::string(type), .session = session_, .id = std::string(id)};
}

void AgentConnection::send(const Frame& frame) { write(Opcode::text, encodeFrame(frame)); }
void AgentConnection::sendText(std::string_view text) { write(Opcode::text, text); }
void AgentConnection::sendBinary(std::string_view bytes) { write(Opcode::binary, bytes); }
void AgentConnection::sendPing(std::string_view payload) { write(Opcode::ping, payload); }
// Sends the Close and returns; ended() turns true once serve() has seen the connection end.
void AgentConnection::close(std::uint16_t code, std::string_view reason) {
    write(Opcode::close, closePayload(code, reason));
}

// Cuts the connection without a Close. The shutdown wakes the blocked read in serve(), which then
// marks the end. It does without writeMutex_, so a write that is stuck cannot hold it up.
void AgentConnection::drop() {
    const std::lock_guard lock(mutex_);
    if (!ended_) {
        ::shutdown(wire_.socket().native_handle(), SHUT_RDWR);
    }
}

bool AgentConnection::ended() const {
    const std::lock_guard lock(mutex_);
    return ended_;
}

int AgentConnection::pings() const {
    const std::lock_guard lock(mutex_);
    return pings_;
}

int AgentConnection::pongs() const {
    const std::lock_guard lock(mutex_);
    return pongs_;
}

// `count` is the total since the connection began, not since this call. The wait also stops at the
// end of the connection, hence the second look at pings_: enough Pings before the end are a
// success.
void AgentConnection::awaitPings(int count, Wait wait) {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, wait, [&] { return pings_ >= count || ended_; }) || pings_ < count) {
        throw RelayTestFailure(described(std::to_string(count) + " Pings", ended_ ? "the connection ended" : "timed out"));
    }
}

Frame AgentConnection::awaitAgentHello(Wait wait) {
    Frame hello = expect("agent.hello", wait);
    // A null version compares unequal to 1 and is refused as well.
    if (!hello.session.empty() || !hello.id.empty() || hello.version != 1) {
        throw RelayTestFailure("\"agent.hello\" must have empty session and id and version 1: " +
                               encodeFrame(hello));
    }
    return hello;
}

// Call it after the agent's hello has been taken. The session is set before anything is sent, so
// the greeting carries it and taken() checks each later frame against it.
void AgentConnection::hello(std::string_view session, Wait wait) {
    session_ = std::string(session);
    Frame greeting = frame("hello");
    greeting.version = 1;
    send(greeting);
    const Frame ready = expect("ready", wait);
    // With an empty session taken() compares nothing, so the session is checked here as well.
    if (ready.session != session_ || !ready.id.empty() || ready.version != 1) {
        throw RelayTestFailure("\"ready\" must carry the peer's session, an empty id and version 1: " +
                               encodeFrame(ready));
    }
}

void AgentConnection::goodbye() { send(frame("goodbye")); }
void AgentConnection::cancel(std::string_view id) { send(frame("cancel", id)); }
void AgentConnection::closeTunnel(std::string_view id) { send(frame("ws.close", id)); }

// Sends one chunk at a time and waits for its "upload.ack" before the next, so `wait` limits each
// step and not the whole upload. The first frame alone has method, path and headers; an empty body
// is a single "http.request" with end true.
void AgentConnection::upload(std::string_view id, std::string_view method, std::string_view path,
                             const Headers& headers, std::string_view body, Wait wait) {
    const std::vector<std::string_view> chunks = chunksOf(body);
    for (std::size_t index = 0; index < chunks.size(); ++index) {
        Frame part = frame(index == 0 ? "http.request" : "http.body", id);
        if (index == 0) {
            part.method = std::string(method);
            part.path = std::string(path);
            part.headers = headers;
        }
        part.data = bytesOf(chunks[index]);
        part.end = index + 1 == chunks.size();
        send(part);
        expect("upload.ack", id, wait);
    }
}

Response AgentConnection::download(std::string_view id, Wait wait) {
    Response response;
    for (;;) {
        const Frame chunk = expect("http.response", id, wait);
        if (!chunk.status || chunk.binary != true || !chunk.data || !chunk.end || chunk.data->size() > chunkBytes) {
            throw RelayTestFailure("\"http.response\" needs status, binary true, data of at most 8192 and end: " +
                                   encodeFrame(chunk));
        }
        // The first chunk sets status and headers, and later ones must repeat them. Null headers
        // count as an empty list, so leaving them out later is a change if the first chunk had
        // some.
        if (response.chunkSizes.empty()) {
            response.status = *chunk.status;
            response.headers = chunk.headers.value_or(Headers{});
        } else if (*chunk.status != response.status || chunk.headers.value_or(Headers{}) != response.headers) {
            throw RelayTestFailure("status " + member(chunk.status) + " or headers changed between chunks of \"" +
                                   std::string(id) + "\"");
        }
        response.body += bytesIn(chunk);
        response.chunkSizes.push_back(chunk.data->size());
        // Each chunk is acknowledged after its checks, the last one included.
        send(frame("ack", id));
        if (*chunk.end) {
            return response;
        }
    }
}

Response AgentConnection::request(std::string_view id, std::string_view method, std::string_view path,
                                  const Headers& headers, std::string_view body, Wait wait) {
    // The response is read after the last "upload.ack"; an "http.response" of this id that came
    // sooner would fail the upload.
    upload(id, method, path, headers, body, wait);
    return download(id, wait);
}

void AgentConnection::openTunnel(std::string_view id, std::string_view path, std::optional<std::int32_t> port,
                                 const Headers& headers, Wait wait) {
    Frame open = frame("ws.open", id);
    open.path = std::string(path);
    open.port = port;
    open.headers = headers;
    send(open);
    // An "error" or "ws.closed" of this id in its place fails the call, with the frame in the
    // message.
    expect("ws.opened", id, wait);
}

// Each part repeats the binary flag and waits for its own "upload.ack"; end is true on the last
// part alone.
void AgentConnection::sendMessage(std::string_view id, const TunnelMessage& message, Wait wait) {
    const std::vector<std::string_view> chunks = chunksOf(message.bytes);
    for (std::size_t index = 0; index < chunks.size(); ++index) {
        Frame part = frame("ws.data", id);
        part.data = bytesOf(chunks[index]);
        part.end = index + 1 == chunks.size();
        part.binary = message.binary;
        send(part);
        expect("upload.ack", id, wait);
    }
}

TunnelMessage AgentConnection::receiveMessage(std::string_view id, Wait wait) {
    TunnelMessage message;
    for (bool first = true;; first = false) {
        const Frame chunk = expect("ws.data", id, wait);
        // The flag of the first chunk holds for the whole message, so it is compared from the
        // second chunk on.
        if (!chunk.data || !chunk.end || !chunk.binary || chunk.data->size() > chunkBytes ||
            (!first && *chunk.binary != message.binary)) {
            throw RelayTestFailure("\"ws.data\" needs data of at most 8192, end and a steady binary: " +
                                   encodeFrame(chunk));
        }
        message.binary = *chunk.binary;
        message.bytes += bytesIn(chunk);
        send(frame("ack", id));
        if (*chunk.end) {
            return message;
        }
    }
}

TestRelay::TestRelay(std::uint16_t port) : port_(port) { start(); }

TestRelay::~TestRelay() { stop(); }

std::string TestRelay::controlUrl() const {
    return "ws://127.0.0.1:" + std::to_string(port_) + "/ws/proxy/test?role=client";
}

// Does nothing while the server runs. The port in use is stored, so a start() after stop() asks
// for the same one and controlUrl() stays valid.
void TestRelay::start() {
    if (!server_) {
        server_ = std::make_unique<platform::testing::LoopbackServer>(
            [this](WireSocket::Socket& socket) { accept(socket); }, port_);
        port_ = server_->port();
    }
}

void TestRelay::stop() {
    // Done before mutex_ is locked, since accept() needs that mutex and may be running. Clearing
    // the queue afterwards keeps awaitAgent() from handing out a connection of the stopped server.
    server_.reset();
    const std::lock_guard lock(mutex_);
    waiting_.clear();
}

// The connection is queued before serve() blocks, so the test can use it while it is being served.
// The shared pointer here keeps it alive even if the test lets go of it.
void TestRelay::accept(WireSocket::Socket& socket) {
    const auto connection = std::make_shared<AgentConnection>(socket, answerPings_);
    {
        const std::lock_guard lock(mutex_);
        ++connections_;
        waiting_.push_back(connection);
    }
    accepted_.notify_all();
    connection->serve();
}

// Hands out connections in the order they came, each of them once.
std::shared_ptr<AgentConnection> TestRelay::awaitAgent(Wait wait) {
    std::unique_lock lock(mutex_);
    if (!accepted_.wait_for(lock, wait, [this] { return !waiting_.empty(); })) {
        throw RelayTestFailure(described("a connection of the agent", "timed out"));
    }
    auto connection = waiting_.front();
    waiting_.pop_front();
    return connection;
}

// Counts connections accepted since construction; stop() does not reset it.
int TestRelay::connections() const {
    const std::lock_guard lock(mutex_);
    return connections_;
}

}  // namespace vesk::relay::testing
