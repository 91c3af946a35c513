/*
 * Fetches an image with one GET and collects the body in chunks of at most READ_SIZE bytes. The
 * size limit is applied twice, to the declared length before reading and to the bytes that really
 * arrive.
 */
#include "ui/component/http_image_source.hpp"

#include <charconv>
#include <string>

#include "base/failure.hpp"
#include "platform/http/http_values.hpp"

namespace vesk::ui::component {
namespace {

constexpr std::int32_t READ_SIZE = 65536;
constexpr std::int64_t TIMEOUT_SECONDS = 30;

// The first matching header decides, and its name is compared in lower case only. The whole value
// must be a number: "120" gives 120, while "120x" stops at the x and gives -1, as a missing header
// does.
std::int64_t contentLength(const std::vector<platform::http::PlatformHttpHeader>& headers) {
    for (const auto& header : headers) {
        if (header.name == "content-length") {
            std::int64_t length = -1;
            const auto [end, error] =
                std::from_chars(header.value.data(), header.value.data() + header.value.size(), length);
            return error == std::errc() && end == header.value.data() + header.value.size() ? length : -1;
        }
    }
    return -1;
}

}  // namespace

HttpImageSource::HttpImageSource(std::unique_ptr<platform::http::HttpTransport> transport)
    : transport_(std::move(transport)) {
    // The member is tested, not the parameter, which is empty after the move.
    if (!transport_) {
        throw base::MissingValueError();
    }
}

std::vector<std::uint8_t> HttpImageSource::fetch(const QUrl& url, std::int64_t maximumBytes,
                                                 const Progress& progress, const std::function<bool()>& cancelled) {
    const truffle::OperationControl control(cancelled, truffle::PlatformDuration(TIMEOUT_SECONDS, 0));
    const platform::http::PlatformHttpRequest request(platform::http::HttpMethod::GET,
                                                      url.toString(QUrl::FullyEncoded).toStdString(), {}, std::nullopt);
    const auto response = transport_->send(request, control);
    const std::int32_t status = response->status();
    if (status < 200 || status > 299) {
        throw base::StateError("Image request answered " + std::to_string(status));
    }
    const std::int64_t total = contentLength(response->headers());
    // An unknown length of -1 passes here and is left to the check in the loop.
    if (total > maximumBytes) {
        throw base::StateError(std::string("Image is larger than allowed"));
    }
    std::vector<std::uint8_t> body;
    for (;;) {
        if (cancelled()) {
            throw base::StateError(std::string("Image load cancelled"));
        }
        const truffle::PlatformRead read = response->read(READ_SIZE);
        if (read.isEof()) {
            break;
        }
        // Testing before the append keeps the body within the limit. With a limit of 100 and 90
        // bytes held, 10 more are accepted and 11 fail.
        if (static_cast<std::int64_t>(body.size()) + read.length() > maximumBytes) {
            throw base::StateError(std::string("Image is larger than allowed"));
        }
        const auto bytes = read.bytes();
        body.insert(body.end(), bytes.begin(), bytes.end());
        progress(static_cast<std::int64_t>(body.size()), total);
    }
    return body;
}

}  // namespace vesk::ui::component
