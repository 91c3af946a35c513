/*
 * Runs HTTP transfers on one background thread that drives a libcurl multi handle. Callers prepare
 * a transfer on their own thread, then hand it over as a queued command; aborting and resuming
 * travel through the same queue. The callbacks publish the head, body bytes and outcome in a
 * TransferState, which caller and client thread share under its own mutex and whose condition
 * variable announces changes. The multi handle, the active transfers and the connection list
 * belong to the client thread until it is joined, so they need no lock.
 */
#include "platform/http/curl_client.hpp"

#include <algorithm>
#include <array>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/failure.hpp"
#include "platform/http/request_rules.hpp"

namespace vesk::platform::http {
namespace {

// libcurl's global set-up, once per process, before the first handle.
void initializeCurl() {
    // The static is initialised once even when threads race, and the kept result makes every later
    // client fail in the same way if the set-up failed.
    static const CURLcode initialized = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (initialized != CURLE_OK) {
        throw base::StateError(std::string("HTTP client is unavailable: ") + curl_easy_strerror(initialized));
    }
}

// Codes not listed fall to IO, for example a receive error in the middle of a body, so a code that
// needs its own treatment has to be added here.
HttpFailure failureOf(CURLcode code) noexcept {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return HttpFailure::TIMEOUT;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CLIENTCERT:
        case CURLE_USE_SSL_FAILED:
            return HttpFailure::TLS;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            return HttpFailure::CONNECT;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_BAD_CONTENT_ENCODING:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return HttpFailure::PROTOCOL;
        case CURLE_URL_MALFORMAT:
            return HttpFailure::INVALID_REQUEST;
        default:
            return HttpFailure::IO;
    }
}

// Strips spaces and tabs at both ends only; inner blanks stay, and text of nothing but blanks
// becomes empty.
std::string trimmed(std::string_view text) {
    const auto blank = [](char character) { return character == ' ' || character == '\t'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

}  // namespace

// One transfer as the client's thread holds it.
struct CurlClient::Transfer {
    // Shared with the caller, so it outlives the transfer and the result can still be read after
    // the easy handle is gone.
    std::shared_ptr<TransferState> state = std::make_shared<TransferState>();
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    std::optional<std::vector<std::uint8_t>> body;
    // Headers of the head now being received, touched only by the client thread and therefore kept
    // outside the locked state.
    std::vector<PlatformHttpHeader> pendingHeaders;
    // libcurl writes here for as long as the easy handle exists. It starts zeroed, so an empty
    // text means libcurl gave no detail.
    std::array<char, CURL_ERROR_SIZE> errorBuffer{};
    // The client's connections, for the acknowledgement a head calls for.
    const std::vector<curl_socket_t>* connections = nullptr;

    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    // The easy handle goes first because it still refers to the header list and to the buffers in
    // this object.
    ~Transfer() {
        if (easy != nullptr) {
            curl_easy_cleanup(easy);
        }
        curl_slist_free_all(headerList);
    }

    // One header line of the response. Every head (also of a 1xx answer)
    // starts with a status line and ends with an empty line; only the first
    // final head counts, trailers after it are ignored.
    void onHeaderLine(std::string_view line) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.remove_suffix(1);
        }
        // headArrived() takes the state's mutex itself, so it must not be called with that mutex
        // held.
        if (headArrived()) {
            return;
        }
        if (line.starts_with("HTTP/")) {
            pendingHeaders.clear();
            return;
        }
        if (line.empty()) {
            long code = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
            // With a 103 followed by a 200, the first empty line publishes nothing and the headers
            // collected so far are dropped; the second one publishes status 200.
            if (code >= 200) {
                // The sort is stable, so headers of the same name keep their order of arrival: two
                // set-cookie lines stay first and second.
                std::stable_sort(pendingHeaders.begin(), pendingHeaders.end(),
                                 [](const PlatformHttpHeader& left, const PlatformHttpHeader& right) {
                                     return left.name < right.name;
                                 });
                // Status, headers and flag change under one lock, so a reader that sees
                // headArrived also sees the complete head.
                const std::lock_guard lock(state->mutex);
                state->status = static_cast<std::int32_t>(code);
                state->headers = std::move(pendingHeaders);
                state->headArrived = true;
                state->changed.notify_all();
            }
            pendingHeaders.clear();
            acknowledgeNow();
            return;
        }
        if ((line.front() == ' ' || line.front() == '\t') && !pendingHeaders.empty()) {
            pendingHeaders.back().value += ' ' + trimmed(line);  // a folded continuation line
            return;
        }
        // Only the first colon separates, so "Time: 10:30" gives the name "time" and the value
        // "10:30". A line without a colon is dropped.
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            pendingHeaders.push_back({asciiLowercase(trimmed(line.substr(0, colon))), trimmed(line.substr(colon + 1))});
        }
    }

    // A service that writes its head and its body apart sends the body only
    // once the head is acknowledged (Nagle), and on a kept-alive connection
    // the kernel delays that acknowledgement by some 40 ms. Asking for quick
    // acknowledgement sends the pending one at once; the kernel drops back
    // to delaying later, so this is asked again at every head. libcurl does
    // not say which connection a transfer runs on, so every connection of
    // the client is asked: on one without a pending acknowledgement it
    // costs a system call and nothing on the wire.
    void acknowledgeNow() const {
        constexpr int enabled = 1;
        for (const curl_socket_t socket : *connections) {
            setsockopt(socket, IPPROTO_TCP, TCP_QUICKACK, &enabled, sizeof enabled);
        }
    }

    [[nodiscard]] bool headArrived() {
        const std::lock_guard lock(state->mutex);
        return state->headArrived;
    }

    // Takes the bytes unless the reader is behind by the limit already; then
    // the transfer pauses and the client keeps the bytes for later.
    std::size_t onBody(const char* data, std::size_t size) {
        const std::lock_guard lock(state->mutex);
        // A count other than the size offered makes libcurl end the transfer with a write error.
        if (state->aborted) {
            return 0;
        }
        // The window takes a chunk whole or not at all, and tests its limit before adding. With
        // 262,143 bytes waiting, a chunk of 16,384 is still taken, leaving 278,527; the next chunk
        // pauses the transfer.
        if (!state->body.add(std::span(data, size))) {
            state->paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        state->changed.notify_all();
        return size;
    }

    static std::size_t headerCallback(char* data, std::size_t size, std::size_t count, void* user) {
        static_cast<Transfer*>(user)->onHeaderLine(std::string_view(data, size * count));
        return size * count;
    }

    static std::size_t bodyCallback(char* data, std::size_t size, std::size_t count, void* user) {
        return static_cast<Transfer*>(user)->onBody(data, size * count);
    }
};

// Only TCP connections over IPv4 or IPv6 are listed, since the acknowledgement option applies to
// them alone. A failed socket is returned as it is, for libcurl to report.
curl_socket_t CurlClient::openSocket(void* client, curlsocktype purpose, curl_sockaddr* address) {
    const curl_socket_t socket = ::socket(address->family, address->socktype, address->protocol);
    if (socket != CURL_SOCKET_BAD && purpose == CURLSOCKTYPE_IPCXN && address->socktype == SOCK_STREAM &&
        (address->family == AF_INET || address->family == AF_INET6)) {
        static_cast<CurlClient*>(client)->connections_.push_back(socket);
    }
    return socket;
}

int CurlClient::closeSocket(void* client, curl_socket_t socket) {
    // The number leaves the list before it is closed, because the system may give a closed number
    // to an unrelated descriptor. Erasing an unlisted socket does nothing.
    std::erase(static_cast<CurlClient*>(client)->connections_, socket);
    return ::close(socket);
}

CurlClient::CurlClient(TlsTrust trust) : trust_(std::move(trust)), multi_(nullptr) {
    initializeCurl();
    multi_ = curl_multi_init();
    if (multi_ == nullptr) {
        throw base::StateError(std::string("HTTP client is unavailable"));
    }
    // The thread starts last, when the multi handle exists; a failure above therefore leaves no
    // thread to join.
    thread_ = std::thread([this] { run(); });
}

CurlClient::~CurlClient() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // Without the wake-up the thread could sit in its poll for up to a second. The lock is already
    // released, as run() needs it to see the flag.
    curl_multi_wakeup(multi_);
    thread_.join();
    // Cleaning up closes the cached connections through closeSocket, so it must happen while
    // connections_ still exists and after the thread has ended.
    curl_multi_cleanup(multi_);
}

std::shared_ptr<TransferState> CurlClient::start(PreparedTransfer prepared) {
    auto transfer = std::make_shared<Transfer>();
    transfer->easy = curl_easy_init();
    if (transfer->easy == nullptr) {
        throw base::StateError(std::string("HTTP client is unavailable"));
    }
    for (const std::string& line : prepared.headerLines) {
        // A failed append returns null and leaves the old list intact, so the list is replaced
        // only on success and the transfer can still free it.
        curl_slist* extended = curl_slist_append(transfer->headerList, line.c_str());
        if (extended == nullptr) {
            throw std::bad_alloc();
        }
        transfer->headerList = extended;
    }
    transfer->body = std::move(prepared.body);
    CURL* easy = transfer->easy;
    curl_easy_setopt(easy, CURLOPT_URL, prepared.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is not followed: the caller receives the 3xx answer itself.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // An empty proxy turns off every proxy, also those the environment names.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    // The body arrives as it was sent, so a compressed one stays compressed.
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    // Keeps libcurl from using signals for timeouts, which do not suit a process with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!trust_.certificateAuthoritiesPem.empty()) {
        curl_blob authorities{const_cast<char*>(trust_.certificateAuthoritiesPem.data()),
                              trust_.certificateAuthoritiesPem.size(), CURL_BLOB_COPY};
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &authorities);
        // Clearing the directory keeps libcurl's default certificate directory from adding to the
        // authorities given here.
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headerList);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorBuffer.data());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::headerCallback);
    // libcurl holds a bare pointer to the transfer, which stays valid because the queued command
    // and then active_ own it.
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::bodyCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &CurlClient::openSocket);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &CurlClient::closeSocket);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
    transfer->connections = &connections_;
    // libcurl copies every text option, so the method's text need not outlive this.
    const std::string method(name(prepared.method));
    // HEAD needs NOBODY, or libcurl would wait for a body that does not come. A plain GET is
    // libcurl's default. Setting POSTFIELDS below turns the request into a POST, so a PUT, or a
    // GET with a body, keeps its name only through CUSTOMREQUEST.
    if (prepared.method == HttpMethod::HEAD) {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (prepared.method != HttpMethod::GET || transfer->body) {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    if (transfer->body) {
        // The request keeps its own copy; libcurl reads it while sending.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer->body->size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, reinterpret_cast<const char*>(transfer->body->data()));
    }
    // The state is taken out before the transfer is moved into the command; after that the client
    // thread may already be using the transfer.
    auto state = transfer->state;
    post({CommandKind::START, std::move(transfer), nullptr});
    return state;
}

// The flag takes effect at once: onBody refuses further bytes even before the queued command runs.
// That command drops the transfer without setting finished, so waiters must also look at aborted.
void CurlClient::abort(const std::shared_ptr<TransferState>& state) {
    {
        const std::lock_guard lock(state->mutex);
        state->aborted = true;
        state->changed.notify_all();
    }
    post({CommandKind::ABORT, nullptr, state});
}

void CurlClient::resume(const std::shared_ptr<TransferState>& state) { post({CommandKind::RESUME, nullptr, state}); }

void CurlClient::post(Command command) {
    {
        const std::lock_guard lock(mutex_);
        commands_.push_back(std::move(command));
    }
    // This libcurl call may be made from another thread, and if no poll is running it ends the
    // next one, so a command queued just before the poll is not left waiting.
    curl_multi_wakeup(multi_);
}

void CurlClient::run() {
    for (;;) {
        std::vector<Command> commands;
        bool stopping = false;
        {
            const std::lock_guard lock(mutex_);
            // Swapping keeps the lock short and the order of posting intact, so a START runs
            // before an ABORT for the same transfer.
            commands.swap(commands_);
            stopping = stopping_;
        }
        for (const Command& command : commands) {
            execute(command);
        }
        // Commands taken together with the stop flag have been executed by now, so a transfer
        // started last is in active_ and is failed below like the others.
        if (stopping) {
            break;
        }
        int running = 0;
        curl_multi_perform(multi_, &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
            if (message->msg == CURLMSG_DONE) {
                // Both values are passed as copies because removing the handle invalidates the
                // message.
                finish(message->easy_handle, message->data.result);
            }
        }
        curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
    while (!active_.empty()) {
        // This copy keeps the transfer alive while remove() erases its map entry.
        const auto transfer = active_.begin()->second;
        {
            const std::lock_guard lock(transfer->state->mutex);
            transfer->state->finished = true;
            transfer->state->error = TransferError{HttpFailure::IO, "HTTP client is closed"};
            transfer->state->changed.notify_all();
        }
        remove(transfer->easy);
    }
}

void CurlClient::execute(const Command& command) {
    switch (command.kind) {
        case CommandKind::START: {
            CURL* easy = command.transfer->easy;
            if (curl_multi_add_handle(multi_, easy) == CURLM_OK) {
                active_.emplace(easy, command.transfer);
            } else {
                // A transfer that never became active is finished here, since finish() will not be
                // called for it.
                const std::lock_guard lock(command.transfer->state->mutex);
                command.transfer->state->finished = true;
                command.transfer->state->error = TransferError{HttpFailure::IO, "HTTP transfer could not start"};
                command.transfer->state->changed.notify_all();
            }
            return;
        }
        case CommandKind::ABORT:
        case CommandKind::RESUME: {
            // active_ is keyed by easy handle, so the state has to be searched for. Finding none
            // means the transfer has already ended, and a late abort or resume does nothing.
            const auto found = std::find_if(active_.begin(), active_.end(),
                                            [&](const auto& entry) { return entry.second->state == command.state; });
            if (found == active_.end()) {
                return;
            }
            if (command.kind == CommandKind::ABORT) {
                remove(found->first);
            } else {
                {
                    const std::lock_guard lock(command.state->mutex);
                    // The flag is cleared before unpausing, because libcurl may deliver the held
                    // bytes within that call and onBody may set it again. The lock must be
                    // released by then, since onBody takes it.
                    command.state->paused = false;
                }
                curl_easy_pause(found->first, CURLPAUSE_CONT);
            }
            return;
        }
    }
}

void CurlClient::finish(CURL* easy, CURLcode result) {
    const auto found = active_.find(easy);
    if (found == active_.end()) {
        return;
    }
    const auto& transfer = found->second;
    {
        const std::lock_guard lock(transfer->state->mutex);
        transfer->state->finished = true;
        if (result != CURLE_OK) {
            // libcurl's detailed text is preferred; the general text for the code stands in when
            // the buffer is empty.
            const std::string detail(transfer->errorBuffer.data());
            transfer->state->error =
                TransferError{failureOf(result), detail.empty() ? std::string(curl_easy_strerror(result)) : detail};
        }
        transfer->state->changed.notify_all();
    }
    // The lock is released before this, as removal can destroy the transfer; the reference above
    // must not be used afterwards.
    remove(easy);
}

void CurlClient::remove(CURL* easy) {
    // The handle must leave the multi handle before the erase below can free it.
    curl_multi_remove_handle(multi_, easy);
    active_.erase(easy);  // the transfer's destructor frees the easy handle
}

}  // namespace vesk::platform::http
