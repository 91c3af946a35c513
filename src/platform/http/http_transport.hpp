#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/http/http_values.hpp"
#include "truffle/intrinsics/platform_values.hpp"

// The HTTP capability: one request at a time, answered as soon as its status
// line and headers have arrived; the body is then read in bounded pieces. The
// send and every read of its body run against the one control given to the
// send, so its timeout covers the whole exchange.
namespace vesk::platform::http {

// The certificates a client trusts: the system's store, or only the given
// PEM certificate authorities (a test's own, a private deployment's).
struct TlsTrust {
    std::string certificateAuthoritiesPem;  // empty: the system's store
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
    // a request that breaks the rules of request_rules.hpp.
    [[nodiscard]] virtual std::unique_ptr<PlatformHttpResponse> send(const PlatformHttpRequest& request,
                                                                     const truffle::OperationControl& control) = 0;
};

// The transport over the platform's HTTP client: redirects are never
// followed, no proxy is taken from the environment, no cookies are kept and
// no content is decoded; TLS verifies the peer and its host name. The client
// (its thread and its connections) is made on the first send and kept.
[[nodiscard]] std::unique_ptr<HttpTransport> makeHttpTransport(TlsTrust trust = {});

}  // namespace vesk::platform::http
