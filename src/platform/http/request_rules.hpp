#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/http/http_values.hpp"

// What a request must satisfy before anything is sent, shared by the HTTP and
// the WebSocket clients. Every refusal is an argument error with the message
// the caller sees.
namespace vesk::platform::http {

// An HTTP token (a header name, a method, a subprotocol).
[[nodiscard]] bool isToken(std::string_view text) noexcept;

// Header names compare without regard to ASCII case.
[[nodiscard]] bool sameHeaderName(std::string_view left, std::string_view right) noexcept;

// The text with ASCII letters in lower case: a received header name, a scheme.
[[nodiscard]] std::string asciiLowercase(std::string_view text);

// Refuses a name that is no token ("invalid header name: " and the name in
// double quotes), a value holding CR, LF or NUL ("invalid header value: " and
// the value), and the names the client sets itself: connection,
// content-length, expect, host, upgrade ("restricted header name: "). Control
// characters in the quoted texts are escaped, so the message stays one line.
void checkRequestHeader(const PlatformHttpHeader& header);

// The parts of an absolute URI that the clients use.
struct UriParts {
    std::string scheme;  // in lower case
    std::string host;    // without the brackets of an IPv6 literal
    std::string port;    // empty when the URI names none
    std::string target;  // path and query, "/" when the path is empty
};

// Splits an absolute URI. Refuses a URI without scheme ("URI with undefined
// scheme"), with a scheme outside `schemes` ("invalid URI scheme " and the
// scheme), without host ("unsupported URI " and the URI) and a malformed one.
[[nodiscard]] UriParts parseUri(std::string_view uri, const std::vector<std::string_view>& schemes);

using truffle::redactedUri;

}  // namespace vesk::platform::http
