/*
 * Looks up the names of the HTTP enumerators and builds the values that carry a request, a piece
 * of body or a failure across the capability.
 */
#include "platform/http/http_values.hpp"

#include "base/failure.hpp"

namespace vesk::platform::http {
namespace {

// The enumerator's value is the index, with no bounds check, so each table must list its names in
// enumerator order, from zero and without gaps.
constexpr std::array methodNames{VESK_HTTP_METHODS(VESK_CONSTANT_NAME)};
constexpr std::array operationNames{VESK_HTTP_OPERATIONS(VESK_CONSTANT_NAME)};
constexpr std::array failureNames{VESK_HTTP_FAILURES(VESK_CONSTANT_NAME)};

}  // namespace

std::string_view name(HttpMethod method) noexcept { return methodNames[static_cast<std::size_t>(method)]; }
std::string_view name(HttpOperation operation) noexcept {
    return operationNames[static_cast<std::size_t>(operation)];
}
std::string_view name(HttpFailure failure) noexcept { return failureNames[static_cast<std::size_t>(failure)]; }

PlatformHttpRequest::PlatformHttpRequest(HttpMethod method, std::string uri, std::vector<PlatformHttpHeader> headers,
                                         std::optional<std::vector<std::uint8_t>> body)
    : method_(method), uri_(std::move(uri)), headers_(std::move(headers)), body_(std::move(body)) {}

PlatformRead PlatformRead::data(std::vector<std::uint8_t> storage, std::int32_t length) {
    // The length may fall short of the storage: 5 of 8 bytes pass, 9 of 8 do not. Zero is refused
    // too, so the end of a body cannot pass as empty data.
    if (length < 1 || static_cast<std::size_t>(length) > storage.size()) {
        throw base::ArgumentError(std::string("data length must be within its storage"));
    }
    return PlatformRead(std::move(storage), length);
}

PlatformHttpException::PlatformHttpException(HttpOperation operation, HttpFailure failure, std::string uri,
                                             std::string message, std::exception_ptr cause)
    : Failure(std::move(message), base::requirePresent(std::move(cause), "cause")),
      operation_(operation),
      failure_(failure),
      uri_(std::move(uri)) {}

}  // namespace vesk::platform::http
