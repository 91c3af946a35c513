#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/loopback_server.hpp"

// The local services an agent forwards to in the relay tests, on free loopback
// ports.
//
// The HTTP service answers every request with its body byte-exact and reports
// the rest of it in response headers: "X-Echo-Method", "X-Echo-Target", and
// one "X-Echo-Header" of the form "name: value" for each request header, in
// order. Paths pick other answers:
//   /large?bytes=N     N bytes of largeBody (200)
//   /status?code=N     the echo with status N
//   /redirect?to=URL   302 with that Location (and the echo)
//   /slow?ms=N         the echo after N milliseconds
//   /cut               headers announcing 1000 bytes, 10 of them, then the end
//   /split             "split" (200), its head and body written apart
//   /reset             the connection reset once the request is read
// The WebSocket service sends every text and binary message back as it came,
// except the text "close", which it answers with a Close (1000, "bye").
namespace vesk::relay::testing {

void serveEchoHttp(platform::testing::LoopbackServer::Socket& socket);

// The first `size` bytes of a fixed pattern that runs through every byte
// value (and is not periodic at the chunk size), so a lost, repeated or
// misplaced chunk shows.
[[nodiscard]] std::string largeBody(std::size_t size);

inline constexpr std::string_view closingMessage = "close";

struct LocalServices {
    platform::testing::LoopbackServer http;
    platform::testing::LoopbackServer webSocket;

    LocalServices();
    // "http://127.0.0.1:PORT", the Local Base URL of a proxy forwarding here.
    [[nodiscard]] std::string baseUrl() const;
    [[nodiscard]] std::uint16_t webSocketPort() const noexcept { return webSocket.port(); }
};

}  // namespace vesk::relay::testing
