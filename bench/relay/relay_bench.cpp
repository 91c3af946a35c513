// An 8 MiB download, requested by the test relay's peer and answered from the
// local HTTP service in 8192-byte "http.response" chunks, one per "ack":
//   relayDownloadReference  through the plain C++ reference agent: the cost of
//                           the stop-and-wait protocol itself;
//   relayDownloadAgent      through the veyport-relay executable (skipped when
//                           it is not built). Its counters give the ratio of
//                           its mean time to the reference's, measured in the
//                           same run (target at most 2), and its resident
//                           memory with one idle, connected proxy in MiB
//                           (target under 60).
// And 200 sequential small requests ("POST" with a small body), one after
// the other, to "/echo" and to "/split" (a service writing its head and body
// apart, as many do):
//   relaySequentialAgent    through the veyport-relay executable; its counter
//                           vsDirect gives the ratio of its time to that of
//                           the same requests made directly to the local
//                           service over one kept-alive connection.
#include <benchmark/benchmark.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "relay/agent_process.hpp"
#include "relay/local_services.hpp"
#include "relay/reference_agent.hpp"
#include "relay/test_relay.hpp"

namespace {

using namespace vesk::relay::testing;

constexpr std::size_t downloadBytes = 8 * 1024 * 1024;
constexpr Wait downloadWait{60'000};
constexpr int referenceRuns = 5;
constexpr int sequentialRequests = 200;
constexpr std::string_view smallBody = "a small request body, echoed back";

// The services, the relay and one agent of kind A connected to it, with the
// peer's adopted connection.
template <typename A>
struct Rig {
    LocalServices services;
    TestRelay relay;
    std::unique_ptr<A> agent;
    std::shared_ptr<AgentConnection> connection;
    int downloads = 0;

    template <typename... Start>
    explicit Rig(Start&&... start)
        : agent(std::make_unique<A>(std::forward<Start>(start)..., relay.controlUrl(), services.baseUrl())),
          connection(relay.awaitAgent(downloadWait)) {
        connection->awaitAgentHello();
        connection->hello();
    }

    // One whole download, in seconds.
    double download() {
        const auto start = std::chrono::steady_clock::now();
        const Response response = connection->request("d" + std::to_string(++downloads), "GET",
                                                      "/large?bytes=" + std::to_string(downloadBytes), {}, {},
                                                      downloadWait);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (response.body.size() != downloadBytes) {
            throw RelayTestFailure("the download came back with " + std::to_string(response.body.size()) + " bytes");
        }
        return took.count();
    }
};

void relayDownloadReference(benchmark::State& bench) {
    Rig<ReferenceAgent> rig;
    for (auto _ : bench) {
        benchmark::DoNotOptimize(rig.download());
    }
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * downloadBytes));
}

void relayDownloadAgent(benchmark::State& bench) {
    const auto executable = AgentProcess::executable();
    if (!executable) {
        bench.SkipWithError("veyport-relay is not built");
        return;
    }
    double reference = 0;
    {
        Rig<ReferenceAgent> baseline;
        for (int run = 0; run < referenceRuns; ++run) {
            reference += baseline.download() / referenceRuns;
        }
    }
    Rig<AgentProcess> rig(*executable);
    // Idle: connected with its peer adopted, nothing to forward.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double idleResident = static_cast<double>(rig.agent->residentBytes()) / (1024.0 * 1024.0);
    double total = 0;
    for (auto _ : bench) {
        total += rig.download();
    }
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * downloadBytes));
    bench.counters["vsReference"] = total / static_cast<double>(bench.iterations()) / reference;
    bench.counters["idleResidentMiB"] = idleResident;
}

// The requests made straight to the local HTTP service, in seconds.
double directRequests(const LocalServices& services, std::string_view path) {
    namespace http = boost::beast::http;
    boost::asio::io_context context;
    boost::asio::ip::tcp::socket socket(context);
    socket.connect({boost::asio::ip::address_v4::loopback(), services.http.port()});
    boost::beast::flat_buffer buffer;
    const auto start = std::chrono::steady_clock::now();
    for (int index = 0; index < sequentialRequests; ++index) {
        http::request<http::string_body> request{http::verb::post, std::string(path), 11, std::string(smallBody)};
        request.set(http::field::host, "127.0.0.1");
        request.prepare_payload();
        http::write(socket, request);
        http::response<http::string_body> response;
        http::read(socket, buffer, response);
        if (response.result() != http::status::ok) {
            throw RelayTestFailure("the local service answered " + std::to_string(response.result_int()));
        }
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

void relaySequentialAgent(benchmark::State& bench, std::string_view path) {
    const auto executable = AgentProcess::executable();
    if (!executable) {
        bench.SkipWithError("veyport-relay is not built");
        return;
    }
    Rig<AgentProcess> rig(*executable);
    const double direct = directRequests(rig.services, path);
    double total = 0;
    int requests = 0;
    for (auto _ : bench) {
        const auto start = std::chrono::steady_clock::now();
        for (int index = 0; index < sequentialRequests; ++index) {
            const Response response = rig.connection->request("q" + std::to_string(++requests), "POST", path, {}, smallBody);
            if (response.status != 200) {
                throw RelayTestFailure("a request came back with status " + std::to_string(response.status));
            }
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        total += took.count();
    }
    const double mean = total / static_cast<double>(bench.iterations());
    bench.counters["msPerRequest"] = mean * 1000.0 / sequentialRequests;
    bench.counters["vsDirect"] = mean / direct;
}

BENCHMARK(relayDownloadReference)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(relayDownloadAgent)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(relaySequentialAgent, echo, "/echo")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(relaySequentialAgent, split, "/split")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
