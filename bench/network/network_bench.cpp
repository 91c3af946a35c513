// The HTTP and WebSocket intrinsics against their baselines on the same
// in-process loopback servers:
//   httpDownloadVesk  vs httpDownloadCurl: one 8 MiB body through std.http and
//                     readAll, and through the curl command (one process a
//                     download, as a user would run it);
//   webSocketEchoVesk vs webSocketEchoBeast and webSocketEchoTransport: 10,000
//                     echo round trips through std.websocket, through a plain
//                     synchronous Beast client, and through the platform
//                     transport called from C++.
// Read the ratios of the times of one run.
#include <benchmark/benchmark.h>

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "compiler/assemble/assembler.hpp"
#include "compiler/driver/program_set.hpp"
#include "execution/execution_context.hpp"
#include "execution/text_writer.hpp"
#include "platform/host/host_platform.hpp"
#include "platform/loopback_services.hpp"
#include "platform/websocket/websocket_transport.hpp"
#include "runtime/executable_program.hpp"
#include "runtime/program_preparation.hpp"
#include "truffle/intrinsics/standard_intrinsics.hpp"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ws = beast::websocket;
using vesk::platform::testing::LoopbackServer;

// Times a large download and a WebSocket echo, each through a Vesk program and through other
// clients, against one shared pair of loopback servers. The Vesk cases write the servers'
// addresses into a temporary copy of the program, then compile and prepare it before the timed
// loop and execute it once per iteration. The other clients take the same addresses straight from
// servers(). The servers must therefore be running, with their ports known, before a program is
// compiled.
constexpr std::size_t largeBytes = 8 * 1024 * 1024;
constexpr int roundTrips = 10'000;
// This and roundTrips reach only the C++ clients. The Vesk program is handed nothing but the two
// URIs, so a change here must be matched there to keep the comparison even.
constexpr std::string_view payload = "ping-pong payload";

void serveLarge(LoopbackServer::Socket& socket) {
    // Static, so the 8 MiB string is built on the first request only, and the handler below can
    // use it without a capture.
    static const std::string body(largeBytes, 'x');
    vesk::platform::testing::serveHttp(
        socket, [](const vesk::platform::testing::HttpRequest&, vesk::platform::testing::HttpResponse& response) {
            response.body() = body;
        });
}

void echo(LoopbackServer::Socket& socket) { vesk::platform::testing::echoWebSocket(socket); }

struct Servers {
    LoopbackServer http{serveLarge};
    LoopbackServer webSocket{echo};

    [[nodiscard]] std::string largeUri() const { return "http://127.0.0.1:" + std::to_string(http.port()) + "/large"; }
    [[nodiscard]] std::string webSocketUri() const {
        return "ws://127.0.0.1:" + std::to_string(webSocket.port()) + "/echo";
    }
};

const Servers& servers() {
    // Started by the first caller and kept until the process exits. The ports must not change in
    // between, because compiled programs carry them as string literals.
    static const Servers running;
    return running;
}

// The bench program with its endpoints, compiled and prepared for `entry`.
std::shared_ptr<const vesk::runtime::PreparedTruffleProgram> prepared(std::string_view entry) {
    // mkdtemp overwrites the X's in place, so the template has to be a mutable string. The package
    // folder goes one level below the unique directory, because it needs the fixed name
    // network_bench.
    std::string parent = (std::filesystem::temp_directory_path() / "vesk-network-bench-XXXXXX").string();
    const std::filesystem::path folder = std::filesystem::path(mkdtemp(parent.data())) / "network_bench";
    std::filesystem::create_directory(folder);
    for (const char* file : {"module.vesk", "main.vesk"}) {
        std::filesystem::copy_file(std::filesystem::path(VESK_BENCH_NETWORK_PROGRAM) / file, folder / file,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the compiler reads the folder.
    std::ofstream(folder / "endpoints.vesk") << "package network_bench\n\nfun largeUri(): String {\n    return \""
                                             << servers().largeUri() << "\"\n}\n\nfun webSocketUri(): String {\n"
                                             << "    return \"" << servers().webSocketUri() << "\"\n}\n";
    std::ostringstream errors;
    const std::vector<std::string> folders{folder.string()};
    const auto selection = vesk::compiler::selectProgram(folders, VESK_MODULES_DIR, errors);
    // A failed selection skips compilation. Both stages report to the same stream, so the message
    // printed below covers either.
    const auto lowered = selection ? vesk::compiler::compileProgram(selection->set, errors) : std::nullopt;
    if (!lowered) {
        std::cerr << errors.str();
        std::abort();
    }
    // Removes the unique directory, not just the package folder inside it. Later steps work from
    // the lowered program alone; a step that needs the sources must come earlier.
    std::filesystem::remove_all(folder.parent_path());
    return vesk::runtime::prepareProgram(vesk::compiler::assemble::assembleProgram(*lowered).artifact,
                                         vesk::truffle::standardIntrinsics(), "network_bench", entry);
}

// Runs `entry` of the bench program once per iteration, each a run of its own.
void runVesk(benchmark::State& bench, std::string_view entry) {
    const auto program = prepared(entry);
    const auto platform = vesk::platform::host::HostPlatform::standard();
    for (auto _ : bench) {
        // The prepared program is shared by all iterations, while each gets a new context and
        // output writer.
        program->execute(vesk::execution::ExecutionContext::create(
            {.output = std::make_shared<vesk::execution::DiscardingWriter>(), .platform = platform}));
    }
}

void httpDownloadVesk(benchmark::State& bench) {
    runVesk(bench, "download");
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * largeBytes));
}

void httpDownloadCurl(benchmark::State& bench) {
    const std::string uri = servers().largeUri();
    std::vector<std::string> arguments{"curl", "--silent", "--fail", "--noproxy", "*", "--output", "/dev/null", uri};
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        // argv points into the strings of arguments, so that vector must not change until the last
        // spawn.
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    for (auto _ : bench) {
        pid_t child = 0;
        int status = 0;
        // The order matters: waitpid needs a child that was started, and the exit code means
        // something only after a normal exit. With --fail, an HTTP error status also ends up here.
        if (posix_spawnp(&child, "curl", nullptr, nullptr, argv.data(), environ) != 0 ||
            waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            bench.SkipWithError("curl failed");
            return;
        }
    }
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * largeBytes));
}

void webSocketEchoVesk(benchmark::State& bench) { runVesk(bench, "echo"); }

void webSocketEchoBeast(benchmark::State& bench) {
    for (auto _ : bench) {
        asio::io_context context;
        // Connecting, the handshake and closing are timed too, spread over 10,000 round trips.
        ws::stream<asio::ip::tcp::socket> stream(context);
        stream.next_layer().connect({asio::ip::make_address("127.0.0.1"), servers().webSocket.port()});
        stream.handshake("127.0.0.1", "/echo");
        beast::flat_buffer buffer;
        for (int i = 0; i < roundTrips; ++i) {
            stream.write(asio::buffer(payload));
            // read appends to the buffer, so without this it would grow by 17 bytes a trip, to
            // 170,000.
            buffer.clear();
            stream.read(buffer);
        }
        stream.close(ws::close_code::normal);
    }
}

void webSocketEchoTransport(benchmark::State& bench) {
    const auto transport = vesk::platform::websocket::makeWebSocketTransport();
    // A factory, so every operation gets a control of its own instead of sharing one across the
    // connection.
    const auto control = [] { return vesk::truffle::OperationControl([] { return false; }, {30, 0}); };
    for (auto _ : bench) {
        const auto socket = transport->connect(servers().webSocketUri(), {}, {}, 1 << 20, control());
        for (int i = 0; i < roundTrips; ++i) {
            socket->sendText(payload, control());
            benchmark::DoNotOptimize(socket->receive(control()));
        }
        // 1000 is the normal closure code, matching the close in the Beast client.
        socket->finish(1000, "", control());
    }
}

// Wall time is used in all five, since much of the work runs outside the benchmark thread, in
// curl's process for one, and CPU time would miss it.
BENCHMARK(httpDownloadVesk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(httpDownloadCurl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(webSocketEchoVesk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(webSocketEchoBeast)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(webSocketEchoTransport)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
