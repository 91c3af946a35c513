#pragma once

#include <memory>

#include "platform/http/http_transport.hpp"
#include "ui/component/image_loader.hpp"

namespace vesk::ui::component {

// The image loader's http(s) source over the platform's HTTP client: a GET
// that is never redirected (a 3xx answer fails like any other non-2xx one)
// and ends after 30 s.
class HttpImageSource final : public RemoteImageSource {
public:
    explicit HttpImageSource(std::unique_ptr<platform::http::HttpTransport> transport);

    [[nodiscard]] std::vector<std::uint8_t> fetch(const QUrl& url, std::int64_t maximumBytes,
                                                  const Progress& progress,
                                                  const std::function<bool()>& cancelled) override;

private:
    std::unique_ptr<platform::http::HttpTransport> transport_;
};

}  // namespace vesk::ui::component
