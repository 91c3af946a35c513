#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/named_constants.hpp"
#include "execution/io_error.hpp"

// The values that cross the HTTP capability: requests, headers, reads of a
// response body and the failure every HTTP operation raises.
namespace vesk::platform::http {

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

// The result of one read of a byte source: some bytes (never none) or the end.
class PlatformRead {
public:
    // The end of the data.
    [[nodiscard]] static PlatformRead eof() noexcept { return PlatformRead(); }
    // The first `length` bytes of `storage`; argument error "data length must
    // be within its storage" unless 1 <= length <= storage size.
    [[nodiscard]] static PlatformRead data(std::vector<std::uint8_t> storage, std::int32_t length);

    [[nodiscard]] bool isEof() const noexcept { return length_ == 0; }
    [[nodiscard]] std::int32_t length() const noexcept { return length_; }
    [[nodiscard]] std::span<const std::uint8_t> bytes() const noexcept {
        return std::span(storage_).first(static_cast<std::size_t>(length_));
    }
    // Hands the storage over; only its first `length()` bytes were read.
    [[nodiscard]] std::vector<std::uint8_t> takeStorage() && noexcept { return std::move(storage_); }

private:
    PlatformRead() = default;
    PlatformRead(std::vector<std::uint8_t> storage, std::int32_t length) noexcept
        : storage_(std::move(storage)), length_(length) {}

    std::vector<std::uint8_t> storage_;
    std::int32_t length_ = 0;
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
