/*
 * Turns the HTTP enums into names and method tokens back into enum values, carries requests and
 * failures as plain values, and shortens URIs for display. The name tables expand from the same
 * macro lists as the enums.
 */
#include "truffle/intrinsics/http_capability.hpp"

#include <algorithm>
#include <array>

namespace vesk::truffle {
namespace {

// Enumerators count from 0 in list order, so the enum value is the index into its table. An
// enumerator added outside the list would break that.
constexpr std::array methodNames{VESK_HTTP_METHODS(VESK_CONSTANT_NAME)};
constexpr std::array operationNames{VESK_HTTP_OPERATIONS(VESK_CONSTANT_NAME)};
constexpr std::array failureNames{VESK_HTTP_FAILURES(VESK_CONSTANT_NAME)};

}  // namespace

std::string_view name(HttpMethod method) noexcept { return methodNames[static_cast<std::size_t>(method)]; }
std::string_view name(HttpOperation operation) noexcept {
    return operationNames[static_cast<std::size_t>(operation)];
}
std::string_view name(HttpFailure failure) noexcept { return failureNames[static_cast<std::size_t>(failure)]; }

std::optional<HttpMethod> httpMethodNamed(std::string_view token) noexcept {
    static constexpr base::detail::NameIndex<HttpMethod, methodNames.size()> index(methodNames);
    return index.find(token);
}

PlatformHttpRequest::PlatformHttpRequest(HttpMethod method, std::string uri, std::vector<PlatformHttpHeader> headers,
                                         std::optional<std::vector<std::uint8_t>> body)
    : method_(method), uri_(std::move(uri)), headers_(std::move(headers)), body_(std::move(body)) {}

PlatformHttpException::PlatformHttpException(HttpOperation operation, HttpFailure failure, std::string uri,
                                             std::string message, std::exception_ptr cause)
    : Failure(std::move(message), base::requirePresent(std::move(cause), "cause")),
      operation_(operation),
      failure_(failure),
      uri_(std::move(uri)) {}

std::string redactedUri(std::string_view uri) {
    std::string_view kept = uri.substr(0, uri.find_first_of("?#"));
    const std::size_t slashes = kept.find("//");
    if (slashes == std::string_view::npos) {
        return std::string(kept);
    }
    const std::size_t authorityStart = slashes + 2;
    // Without a path, find gives npos, and min picks the end of the text instead.
    const std::size_t authorityEnd = std::min(kept.find('/', authorityStart), kept.size());
    const std::size_t at = kept.substr(authorityStart, authorityEnd - authorityStart).rfind('@');
    if (at == std::string_view::npos) {
        return std::string(kept);
    }
    return std::string(kept.substr(0, authorityStart)) + std::string(kept.substr(authorityStart + at + 1));
}

}  // namespace vesk::truffle
