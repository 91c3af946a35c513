// One 300 MB body through the HTTP transport, read in 64 KiB pieces with a
// 1 ms pause after each, so the reader is far slower than the loopback
// network. Its counter `peak_resident_MiB` is the process's peak resident
// memory (target under 64): the transport holds a bounded window of the body,
// however slow the reader. Run it alone, as its own process, so nothing else
// raises the peak.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <string>
#include <thread>

#include "platform/http/http_transport.hpp"
#include "platform/loopback_server.hpp"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using vesk::platform::testing::LoopbackServer;
using namespace std::chrono_literals;

constexpr std::size_t bodyBytes = 300'000'000;
constexpr std::int32_t readBytes = 65536;

// Answers one request with the body, written from one small buffer.
void serveLargeBody(LoopbackServer::Socket& socket) {
    beast::flat_buffer buffer;
    beast::http::request<beast::http::empty_body> request;
    beast::http::read(socket, buffer, request);
    asio::write(socket, asio::buffer("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bodyBytes) + "\r\n\r\n"));
    const std::string piece(readBytes, 'b');
    for (std::size_t sent = 0; sent < bodyBytes; sent += piece.size()) {
        asio::write(socket, asio::buffer(piece.data(), std::min(piece.size(), bodyBytes - sent)));
    }
}

double peakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

void httpSlowReaderMemory(benchmark::State& state) {
    const LoopbackServer server(serveLargeBody);
    const auto transport = vesk::platform::http::makeHttpTransport();
    const std::string uri = "http://127.0.0.1:" + std::to_string(server.port()) + "/large";
    for (auto _ : state) {
        const vesk::truffle::OperationControl control([] { return false; }, vesk::truffle::PlatformDuration(600, 0));
        const auto response = transport->send(
            vesk::truffle::PlatformHttpRequest(vesk::truffle::HttpMethod::GET, uri, {}, std::nullopt), control);
        std::size_t received = 0;
        for (auto read = response->read(readBytes); !read.isEof(); read = response->read(readBytes)) {
            received += static_cast<std::size_t>(read.length());
            std::this_thread::sleep_for(1ms);
        }
        if (received != bodyBytes) {
            state.SkipWithError("the body arrived short");
        }
    }
    state.counters["peak_resident_MiB"] = peakResidentMiB();
}
BENCHMARK(httpSlowReaderMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
