#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.hpp"
#include "base/named_constants.hpp"
#include "truffle/intrinsics/platform_read.hpp"
#include "truffle/intrinsics/platform_values.hpp"

// The HTTP capability as the intrinsics use it: one request at a time,
// answered as soon as its status line and headers have arrived; the body is
// then read in bounded pieces. The send and every read of its body run against
// the one control given to the send, so its timeout covers the whole exchange.
// The platform layer implements it (platform/http).
namespace vesk::truffle {

#define VESK_HTTP_METHODS(X) X(GET) X(HEAD) X(POST) X(PUT) X(PATCH) X(DELETE) X(OPTIONS)
#define VESK_HTTP_OPERATIONS(X) X(SEND) X(READ) X(CLOSE)
#define VESK_HTTP_FAILURES(X) \
    X(INVALID_REQUEST) X(CONNECT) X(TIMEOUT) X(CANCELLED) X(TLS) X(PROTOCOL) X(CLOSED) X(IO)

// The constant's name is the method token sent.
enum class HttpMethod { VESK_HTTP_METHODS(VESK_CONSTANT) };
enum class HttpOperation { VESK_HTTP_OPERATIONS(VESK_CONSTANT) };
enum class HttpFailure { VESK_HTTP_FAILURES(VESK_CONSTANT) };

[[nodiscard]] std::string_view name(HttpMethod method) noexcept;
[[nodiscard]] std::string_view name(HttpOperation operation) noexcept;
[[nodiscard]] std::string_view name(HttpFailure failure) noexcept;
// The method whose token is `token`; none for any other text.
[[nodiscard]] std::optional<HttpMethod> httpMethodNamed(std::string_view token) noexcept;

// The URI as it may appear in a failure text, a resource name or a log:
// without user information, query and fragment, which may carry secrets.
[[nodiscard]] std::string redactedUri(std::string_view uri);

// One header line; repeated names are separate headers.
struct PlatformHttpHeader {
    std::string name;
    std::string value;

    [[nodiscard]] bool operator==(const PlatformHttpHeader&) const = default;
};

// One request as the caller built it. The body is the request's own copy.
class PlatformHttpRequest {
public:
    PlatformHttpRequest(HttpMethod method, std::string uri, std::vector<PlatformHttpHeader> headers,
                        std::optional<std::vector<std::uint8_t>> body);

    [[nodiscard]] HttpMethod method() const noexcept { return method_; }
    [[nodiscard]] const std::string& uri() const noexcept { return uri_; }
    [[nodiscard]] const std::vector<PlatformHttpHeader>& headers() const noexcept { return headers_; }
    [[nodiscard]] const std::optional<std::vector<std::uint8_t>>& body() const noexcept { return body_; }

private:
    HttpMethod method_;
    std::string uri_;
    std::vector<PlatformHttpHeader> headers_;
    std::optional<std::vector<std::uint8_t>> body_;
};

// The failure of an HTTP operation. The cause is required: it is the client's
// own failure (or the time-out or interruption that ended the wait).
class PlatformHttpException : public base::Failure {
public:
    PlatformHttpException(HttpOperation operation, HttpFailure failure, std::string uri, std::string message,
                          std::exception_ptr cause);

    [[nodiscard]] HttpOperation operation() const noexcept { return operation_; }
    [[nodiscard]] HttpFailure failure() const noexcept { return failure_; }
    [[nodiscard]] const std::string& uri() const noexcept { return uri_; }

private:
    HttpOperation operation_;
    HttpFailure failure_;
    std::string uri_;
};

// A response whose head has arrived. Destroying it closes it.
class PlatformHttpResponse {
public:
    virtual ~PlatformHttpResponse() = default;

    [[nodiscard]] virtual std::int32_t status() const noexcept = 0;
    // One entry per value; names in lower case and ascending order, the values
    // of one name in the order received.
    [[nodiscard]] virtual const std::vector<PlatformHttpHeader>& headers() const noexcept = 0;
    // At most min(maximumBytes, 65536) bytes, or the end of the body.
    // "maximumBytes must be positive" (argument error) below 1; after `close`
    // or an abort: READ, CLOSED, "HTTP response body is closed".
    [[nodiscard]] virtual PlatformRead read(std::int32_t maximumBytes) = 0;
    // Gives up the rest of the body; a second close does nothing.
    virtual void close() = 0;
};

class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    // Fails with `PlatformHttpException` (operation SEND); nothing is sent for
    // a request with a header that could change what is sent (a name that is
    // not a token, CR, LF or NUL in a name or value, a header the client owns).
    [[nodiscard]] virtual std::unique_ptr<PlatformHttpResponse> send(const PlatformHttpRequest& request,
                                                                     const OperationControl& control) = 0;
};

}  // namespace vesk::truffle
