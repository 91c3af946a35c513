#pragma once

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <functional>
#include <string_view>

#include "platform/loopback_server.hpp"

// Connection handlers for a LoopbackServer: a plain HTTP/1.1 service and a
// WebSocket echo, shared by the tests and benchmarks that talk to them.
namespace vesk::platform::testing {

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;
using HttpResponse = boost::beast::http::response<boost::beast::http::string_body>;

// Answers the request on the socket itself when it returns true: for answers
// the response type cannot express (cut short, reset, written in pieces). The
// connection goes on until the next read fails.
using RawAnswer = std::function<bool(const HttpRequest&, LoopbackServer::Socket&)>;

// Answers each request of the connection with what `respond` makes of it (a
// 200 response with no body to start from), until the peer closes or asks
// not to keep the connection alive; `raw`, when given, sees each request first.
void serveHttp(LoopbackServer::Socket& socket, const std::function<void(const HttpRequest&, HttpResponse&)>& respond,
               const RawAnswer& raw = {});

// Accepts the handshake and sends every message back as it came, of the same
// kind, until the connection ends; a message equal to `closeOn` (when not
// empty) is answered with a Close (1000, "bye") instead.
void echoWebSocket(LoopbackServer::Socket& socket, std::string_view closeOn = {});

}  // namespace vesk::platform::testing
