/*
 * Serves one accepted connection on the calling thread and returns when it ends. The HTTP service
 * offers each request to the raw answerer first and builds a normal response when that declines;
 * the echo reads and writes whole WebSocket messages. Both take a read or write error as the end
 * of the connection, by error code.
 */
#include "platform/loopback_services.hpp"

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket.hpp>

namespace vesk::platform::testing {

namespace beast = boost::beast;
namespace http = beast::http;
namespace ws = beast::websocket;

void serveHttp(LoopbackServer::Socket& socket, const std::function<void(const HttpRequest&, HttpResponse&)>& respond,
               const RawAnswer& raw) {
    // Kept across requests, because a read may already take in bytes of the next one.
    beast::flat_buffer buffer;
    for (;;) {
        HttpRequest request;
        beast::error_code error;
        http::read(socket, buffer, request, error);
        if (error) {
            return;
        }
        if (raw && raw(request, socket)) {
            continue;
        }
        HttpResponse response{http::status::ok, request.version()};
        respond(request, response);
        response.keep_alive(request.keep_alive());
        // Sets the length header from the final body, so it must follow `respond`.
        response.prepare_payload();
        http::write(socket, response, error);
        if (error || !request.keep_alive()) {
            return;
        }
    }
}

void echoWebSocket(LoopbackServer::Socket& socket, std::string_view closeOn) {
    ws::stream<LoopbackServer::Socket&> stream(socket);
    beast::error_code error;
    stream.accept(error);
    beast::flat_buffer buffer;
    while (!error) {
        buffer.clear();
        stream.read(buffer, error);
        if (error) {
            return;
        }
        if (!closeOn.empty() && beast::buffers_to_string(buffer.data()) == closeOn) {
            stream.close(ws::close_reason(ws::close_code::normal, "bye"), error);
            // The stream is closed now, so the next read fails and ends the loop.
            continue;
        }
        stream.text(stream.got_text());
        stream.write(buffer.data(), error);
    }
}

}  // namespace vesk::platform::testing
