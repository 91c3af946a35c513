#pragma once

#include <string>

#include "execution/io_error.hpp"
#include "truffle/intrinsics/http_capability.hpp"

// The values that cross the HTTP capability and the client's own failures.
namespace vesk::platform::http {

// The capability's values live with the intrinsics that use them; the
// transport names them here.
using truffle::HttpFailure;
using truffle::HttpMethod;
using truffle::HttpOperation;
using truffle::name;
using truffle::PlatformHttpException;
using truffle::PlatformHttpHeader;
using truffle::PlatformHttpRequest;
using truffle::PlatformRead;

// The HTTP client's own failures, which become the cause of a
// `PlatformHttpException`: a time-out of the client, and any other failure of
// the exchange with the failure kind it maps to.
class HttpClientTimeout : public execution::IoError {
public:
    using IoError::IoError;
};

class HttpClientError : public execution::IoError {
public:
    HttpClientError(HttpFailure failure, std::string message) : IoError(std::move(message)), failure_(failure) {}
    [[nodiscard]] HttpFailure failure() const noexcept { return failure_; }

private:
    HttpFailure failure_;
};

}  // namespace vesk::platform::http
