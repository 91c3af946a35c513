#pragma once

#include <curl/curl.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/http/body_window.hpp"
#include "platform/http/http_transport.hpp"

// The HTTP client: one thread drives every transfer of a transport through one
// libcurl multi handle, which keeps and reuses the connections. Callers talk
// to a transfer only through its `TransferState`; the easy handle belongs to
// the client's thread.
namespace vesk::platform::http {

// The client's failure for a finished transfer that did not succeed.
struct TransferError {
    HttpFailure failure;
    std::string message;
};

// What the client's thread reports of one transfer, under `mutex`.
struct TransferState {
    std::mutex mutex;
    std::condition_variable changed;
    bool headArrived = false;
    std::int32_t status = 0;
    std::vector<PlatformHttpHeader> headers;
    BodyWindow body;
    bool paused = false;
    bool finished = false;
    std::optional<TransferError> error;
    bool aborted = false;
};

// One request, prepared before it is handed to the client.
struct PreparedTransfer {
    std::string url;
    HttpMethod method;
    std::vector<std::string> headerLines;
    std::optional<std::vector<std::uint8_t>> body;
};

class CurlClient {
public:
    explicit CurlClient(TlsTrust trust);
    ~CurlClient();
    CurlClient(const CurlClient&) = delete;
    CurlClient& operator=(const CurlClient&) = delete;

    // Starts the transfer on the client's thread.
    [[nodiscard]] std::shared_ptr<TransferState> start(PreparedTransfer transfer);
    // Ends the transfer at once; its state reports `aborted`.
    void abort(const std::shared_ptr<TransferState>& state);
    // Lets a paused transfer go on after a read made room.
    void resume(const std::shared_ptr<TransferState>& state);

private:
    struct Transfer;
    enum class CommandKind { START, ABORT, RESUME };
    struct Command {
        CommandKind kind;
        std::shared_ptr<Transfer> transfer;   // START
        std::shared_ptr<TransferState> state;  // ABORT, RESUME
    };

    void post(Command command);
    void run();
    void execute(const Command& command);
    void finish(CURL* easy, CURLcode result);
    void remove(CURL* easy);
    // Open and close the client's sockets, keeping `connections_`.
    static curl_socket_t openSocket(void* client, curlsocktype purpose, curl_sockaddr* address);
    static int closeSocket(void* client, curl_socket_t socket);

    const TlsTrust trust_;
    CURLM* multi_;
    std::mutex mutex_;
    std::vector<Command> commands_;
    bool stopping_ = false;
    // Transfers in the multi handle; touched by the client's thread only.
    std::unordered_map<CURL*, std::shared_ptr<Transfer>> active_;
    // The client's TCP connections, open or kept alive; libcurl opens and
    // closes them on the client's thread (the last ones in the destructor,
    // after that thread has ended).
    std::vector<curl_socket_t> connections_;
    std::thread thread_;
};

}  // namespace vesk::platform::http
