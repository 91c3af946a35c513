#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/loopback_server.hpp"

// The server end of a WebSocket at the level of its frames, so the test relay
// decides itself whether a Ping is answered (a ready-made stream answers every
// Ping on its own) and can send what a well-behaved relay never would.
namespace vesk::relay::testing {

enum class Opcode : std::uint8_t { continuation = 0, text = 1, binary = 2, close = 8, ping = 9, pong = 10 };

struct WireMessage {
    Opcode opcode;
    std::string payload;  // a Close's payload holds its code and reason
};

class WireSocket {
public:
    using Socket = platform::testing::LoopbackServer::Socket;

    // Completes the opening handshake on `socket`; throws when it fails.
    explicit WireSocket(Socket& socket);

    // The next control frame or whole data message (continuations joined).
    // Throws boost::system::system_error when the connection ends.
    [[nodiscard]] WireMessage read();
    // Writes one unmasked, final frame. Not synchronised: one writer at a time.
    void write(Opcode opcode, std::string_view payload);
    [[nodiscard]] Socket& socket() noexcept { return socket_; }

private:
    Socket& socket_;
};

[[nodiscard]] std::string closePayload(std::uint16_t code, std::string_view reason);

}  // namespace vesk::relay::testing
