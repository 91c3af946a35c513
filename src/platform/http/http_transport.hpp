#pragma once

#include <memory>
#include <string>

#include "platform/http/http_values.hpp"

// The HTTP capability over the platform's client (the capability itself:
// truffle/intrinsics/http_capability.hpp).
namespace vesk::platform::http {

// The certificates a client trusts: the system's store, or only the given
// PEM certificate authorities (a test's own, a private deployment's).
struct TlsTrust {
    std::string certificateAuthoritiesPem;  // empty: the system's store
};

using truffle::HttpTransport;
using truffle::PlatformHttpResponse;

// The transport over the platform's HTTP client: redirects are never
// followed, no proxy is taken from the environment, no cookies are kept and
// no content is decoded; TLS verifies the peer and its host name. The client
// (its thread and its connections) is made on the first send and kept.
[[nodiscard]] std::unique_ptr<HttpTransport> makeHttpTransport(TlsTrust trust = {});

}  // namespace vesk::platform::http
