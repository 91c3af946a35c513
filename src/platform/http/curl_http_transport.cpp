/*
 * Turns HTTP exchanges that run on a client's own thread into blocking calls. A send checks and
 * reshapes the request, starts a transfer and sleeps on its shared state until the head has
 * arrived, the transfer has finished, the deadline has passed or the calling thread is
 * interrupted. The response it returns drains the body from that same state under the state's
 * mutex, and wakes a paused transfer once there is room. On both paths a timeout or an
 * interruption aborts the transfer before the exception is thrown.
 */
#include <algorithm>
#include <atomic>
#include <mutex>

#include "base/failure.hpp"
#include "execution/thread_interrupt.hpp"
#include "platform/http/curl_client.hpp"
#include "platform/http/http_transport.hpp"
#include "platform/http/request_rules.hpp"

namespace vesk::platform::http {
namespace {

// Caps one read whatever the caller allows: a maximum of 1000000 goes to the body window as 65536.
constexpr std::size_t largestRead = 65536;

std::exception_ptr clientTimeout(const char* message) {
    return std::make_exception_ptr(HttpClientTimeout(std::string(message)));
}

std::exception_ptr interruption() {
    return std::make_exception_ptr(execution::InterruptedError(std::string("interrupted")));
}

bool isInterrupted() { return execution::ThreadInterrupt::current()->isInterrupted(); }

// The failure kind goes into the cause as well, so code that looks only at the cause can still
// tell the kinds apart.
PlatformHttpException mapped(HttpOperation operation, const std::string& uri, const TransferError& error) {
    return PlatformHttpException(operation, error.failure, uri, error.message,
                                 std::make_exception_ptr(HttpClientError(error.failure, error.message)));
}

bool namesHeader(const std::vector<PlatformHttpHeader>& headers, std::string_view wanted) {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const PlatformHttpHeader& header) { return sameHeaderName(header.name, wanted); });
}

// Checks the request and turns it into what the client sends. libcurl reads
// "Name:" as "drop this header" and "Name;" as "send it empty"; its own
// Expect (a wait for "100 Continue") and the form content type it would give
// a body are dropped, so only the caller's headers go out.
PreparedTransfer prepare(const PlatformHttpRequest& request, const truffle::OperationControl& control) {
    // Refused as an argument error like a bad header, so send reports a zero timeout as
    // INVALID_REQUEST and not as TIMEOUT.
    if (control.timeout().totalNanoseconds() == 0) {
        throw base::ArgumentError(std::string("timeout must be positive"));
    }
    const UriParts parts = parseUri(request.uri(), {"http", "https"});
    PreparedTransfer prepared{.url = parts.scheme + "://" +
                                     (parts.host.find(':') != std::string::npos ? "[" + parts.host + "]" : parts.host) +
                                     (parts.port.empty() ? "" : ":" + parts.port) + parts.target,
                              .method = request.method(),
                              .headerLines = {},
                              .body = request.body()};
    for (const PlatformHttpHeader& header : request.headers()) {
        checkRequestHeader(header);
        prepared.headerLines.push_back(header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
    }
    prepared.headerLines.emplace_back("Expect:");
    if (request.body() && !namesHeader(request.headers(), "content-type")) {
        prepared.headerLines.emplace_back("Content-Type:");
    }
    return prepared;
}

// The body side of an exchange whose head has arrived. Destruction closes it, so dropping a
// half-read response also ends its transfer.
class CurlHttpResponse final : public PlatformHttpResponse {
public:
    CurlHttpResponse(std::shared_ptr<CurlClient> client, std::shared_ptr<TransferState> state, std::string uri,
                     const truffle::OperationControl& control)
        : client_(std::move(client)), state_(std::move(state)), uri_(std::move(uri)), control_(control) {
        // Takes the state's mutex, so the caller must have released it. The headers are moved out
        // of the state, which leaves them to this one response.
        const std::lock_guard lock(state_->mutex);
        status_ = state_->status;
        headers_ = std::move(state_->headers);
    }

    ~CurlHttpResponse() override { close(); }

    [[nodiscard]] std::int32_t status() const noexcept override { return status_; }
    [[nodiscard]] const std::vector<PlatformHttpHeader>& headers() const noexcept override { return headers_; }

    // Closing, the deadline and interruption are checked before waiting bytes, so an expired
    // control fails the read even when data is there.
    [[nodiscard]] PlatformRead read(std::int32_t maximumBytes) override {
        if (maximumBytes < 1) {
            throw base::ArgumentError(std::string("maximumBytes must be positive"));
        }
        std::unique_lock lock(state_->mutex);
        for (;;) {
            if (closed_.load()) {
                throw PlatformHttpException(HttpOperation::READ, HttpFailure::CLOSED, uri_, "HTTP response body is closed",
                                            std::make_exception_ptr(execution::IoError(std::string("stream closed"))));
            }
            if (control_.expired()) {
                // The client's thread reports under this same mutex, so it is released before
                // calling into the client.
                lock.unlock();
                abort();
                throw PlatformHttpException(HttpOperation::READ, HttpFailure::TIMEOUT, uri_,
                                            "HTTP response read timed out", clientTimeout("response read timed out"));
            }
            if (isInterrupted()) {
                lock.unlock();
                abort();
                throw PlatformHttpException(HttpOperation::READ, HttpFailure::CANCELLED, uri_,
                                            "HTTP response read was interrupted", interruption());
            }
            // The wait is bounded by a slice, because neither the deadline nor an interruption is
            // part of the predicate; the loop checks them again after each wake-up.
            state_->changed.wait_for(lock, control_.nextSlice(),
                                     [&] { return state_->body.waiting() > 0 || state_->finished || closed_.load(); });
            if (closed_.load()) {
                continue;
            }
            // Bytes come before the outcome: a transfer that failed with 10 bytes still waiting
            // hands those out first, and a later read throws the error.
            if (state_->body.waiting() > 0) {
                return take(lock, std::min(static_cast<std::size_t>(maximumBytes), largestRead));
            }
            if (state_->finished) {
                if (state_->error) {
                    throw mapped(HttpOperation::READ, uri_, *state_->error);
                }
                return PlatformRead::eof();
            }
        }
    }

    void close() override {
        // The exchange lets only the first close reach the client; after a timeout or an
        // interruption the flag is already set, and the destructor does nothing more.
        if (!closed_.exchange(true)) {
            client_->abort(state_);
        }
    }

private:
    // Entered with the lock held and some bytes waiting, since PlatformRead refuses empty data;
    // leaves with the lock released.
    PlatformRead take(std::unique_lock<std::mutex>& lock, std::size_t most) {
        std::vector<std::uint8_t> storage = state_->body.take(most);
        // Decided under the lock, while the pause flag and the window belong together, but carried
        // out after the unlock.
        const bool resume = state_->paused && !state_->body.full();
        lock.unlock();
        if (resume) {
            client_->resume(state_);
        }
        const auto count = static_cast<std::int32_t>(storage.size());
        return PlatformRead::data(std::move(storage), count);
    }

    void abort() {
        // Marks the response closed, so reads after a timeout or an interruption fail as CLOSED.
        closed_.store(true);
        client_->abort(state_);
    }

    // Shared ownership keeps the client alive while a response is still being read, even if the
    // transport is gone.
    const std::shared_ptr<CurlClient> client_;
    const std::shared_ptr<TransferState> state_;
    const std::string uri_;
    // A copy, since reads happen after send has returned and its reference parameter may no longer
    // be valid.
    const truffle::OperationControl control_;
    std::int32_t status_ = 0;
    std::vector<PlatformHttpHeader> headers_;
    std::atomic<bool> closed_{false};
};

class CurlHttpTransport final : public HttpTransport {
public:
    explicit CurlHttpTransport(TlsTrust trust) : trust_(std::move(trust)) {}

    [[nodiscard]] std::unique_ptr<PlatformHttpResponse> send(const PlatformHttpRequest& request,
                                                             const truffle::OperationControl& control) override {
        const std::string& uri = request.uri();
        PreparedTransfer prepared;
        try {
            prepared = prepare(request, control);
        } catch (const base::ArgumentError& refused) {
            // The refusal stays attached as the cause, and its message becomes the message of this
            // exception.
            throw PlatformHttpException(HttpOperation::SEND, HttpFailure::INVALID_REQUEST, uri,
                                        refused.message().value_or("INVALID_REQUEST"), std::current_exception());
        }
        const std::shared_ptr<CurlClient> client = this->client();
        const std::shared_ptr<TransferState> state = client->start(std::move(prepared));
        std::unique_lock lock(state->mutex);
        for (;;) {
            if (control.expired()) {
                lock.unlock();
                client->abort(state);
                throw PlatformHttpException(HttpOperation::SEND, HttpFailure::TIMEOUT, uri, "HTTP request timed out",
                                            clientTimeout("request timed out"));
            }
            if (isInterrupted()) {
                lock.unlock();
                client->abort(state);
                throw PlatformHttpException(HttpOperation::SEND, HttpFailure::CANCELLED, uri,
                                            "HTTP request was interrupted", interruption());
            }
            state->changed.wait_for(lock, control.nextSlice(), [&] { return state->headArrived || state->finished; });
            // Tested before `finished`, because a short response may have set both by now. An
            // error that came after the head is left for read to report.
            if (state->headArrived) {
                // The response's constructor locks this mutex again, which would deadlock if it
                // were still held here.
                lock.unlock();
                return std::make_unique<CurlHttpResponse>(client, state, uri, control);
            }
            if (state->finished) {
                // Finished with neither head nor error still has to fail, so it counts as a
                // PROTOCOL failure.
                throw mapped(HttpOperation::SEND, uri,
                             state->error.value_or(TransferError{HttpFailure::PROTOCOL, "HTTP response had no head"}));
            }
        }
    }

private:
    // Concurrent first sends wait on the mutex and share one client. If construction throws, the
    // pointer stays empty and the next send tries again.
    std::shared_ptr<CurlClient> client() {
        const std::lock_guard lock(mutex_);
        if (!client_) {
            client_ = std::make_shared<CurlClient>(trust_);
        }
        return client_;
    }

    const TlsTrust trust_;
    std::mutex mutex_;
    std::shared_ptr<CurlClient> client_;
};

}  // namespace

std::unique_ptr<HttpTransport> makeHttpTransport(TlsTrust trust) {
    return std::make_unique<CurlHttpTransport>(std::move(trust));
}

}  // namespace vesk::platform::http
