#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/loopback_services.hpp"
#include "support/child_process.hpp"

// Runs programs of tests/programs with `veskc run` against a local HTTP
// service and a WebSocket echo server started here, on free loopback ports.
// A program reads their addresses from endpoints.vesk, which the test writes
// beside a copy of the program.
namespace {

namespace http = boost::beast::http;
using vesk::platform::testing::echoWebSocket;
using vesk::platform::testing::HttpRequest;
using vesk::platform::testing::HttpResponse;
using vesk::platform::testing::LoopbackServer;
using vesk::platform::testing::serveHttp;
using vesk::testing::ChildOutcome;
using vesk::testing::contentOf;
using vesk::testing::runChild;
using vesk::testing::TemporaryFolder;

// GET /greeting, POST /echo (the body back), GET /moved (a redirect that
// must not be followed); any other target is 404.
void serveLocalService(LoopbackServer::Socket& socket) {
    serveHttp(socket, [](const HttpRequest& request, HttpResponse& response) {
        if (request.target() == "/greeting") {
            response.set("X-Greeting", "hello");
            response.insert(http::field::set_cookie, "first=1");
            response.insert(http::field::set_cookie, "second=2");
            response.body() = "hello from the local service";
        } else if (request.target() == "/echo" && request.method() == http::verb::post) {
            response.body() = request.body();
        } else if (request.target() == "/moved") {
            response.result(http::status::found);
            response.set(http::field::location, "/greeting");
        } else {
            response.result(http::status::not_found);
        }
    });
}

// Copies the program `name` into `folder` with its endpoints.vesk (the
// functions in `endpoints`, after the package clause), runs it and checks
// what it printed against its expected.txt.
void expectServedRun(const std::string& name, const std::string& endpoints) {
    const TemporaryFolder folder;
    const std::filesystem::path source = std::filesystem::path(VESK_PROGRAMS_DIR) / name;
    const std::filesystem::path program = folder.path() / name;
    std::filesystem::create_directory(program);
    for (const char* file : {"module.vesk", "main.vesk"}) {
        std::filesystem::copy_file(source / file, program / file);
    }
    std::ofstream(program / "endpoints.vesk") << "package " << name << "\n\n" << endpoints;

    const ChildOutcome outcome =
        runChild({VESKC_PATH, "run", program.string(), "--main", name + ".main"}, folder.path());

    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.output, contentOf(source / "expected.txt"));
}

std::string httpBase(const LoopbackServer& service) {
    return "fun httpBase(): String {\n    return \"http://127.0.0.1:" + std::to_string(service.port()) + "\"\n}\n\n";
}

// Copies a program text into `program`, under the package of that folder.
void copyIntoPackage(const std::filesystem::path& text, const std::filesystem::path& program,
                     const std::string& package) {
    std::string content = contentOf(text);
    const std::string clause = "package ";
    content.replace(0, content.find('\n'), clause + package);
    std::ofstream(program / text.filename()) << content;
}

// A session over a scripted control connection forwards requests to the
// local service and a tunnel to the echo server; the tunnel's target is logged.
TEST(ServedProgram, RelaySessionForwardsRequestsAndTunnels) {
    const LoopbackServer service(serveLocalService);
    const LoopbackServer echo([](LoopbackServer::Socket& socket) { echoWebSocket(socket, "close me"); });
    const TemporaryFolder folder;
    const std::filesystem::path programs(VESK_PROGRAMS_DIR);
    const std::filesystem::path program = folder.path() / "relay_served";
    std::filesystem::create_directory(program);
    for (const char* file : {"module.vesk", "main.vesk"}) {
        std::filesystem::copy_file(programs / "relay_served" / file, program / file);
    }
    // The scripted control connection is relay_session's.
    copyIntoPackage(programs / "relay_session" / "script.vesk", program, "relay_served");
    std::ofstream(program / "endpoints.vesk") << "package relay_served\n\n"
                                               << httpBase(service) << "fun webSocketPort(): Integer {\n    return "
                                               << echo.port() << "\n}\n";

    const ChildOutcome outcome =
        runChild({VESKC_PATH, "run", program.string(), "--main", "relay_served.main"}, folder.path());

    EXPECT_EQ(outcome.status, 0) << outcome.error;
    EXPECT_EQ(outcome.output, contentOf(programs / "relay_served" / "expected.txt"));
    const std::string logged = "tunnel t to ws://127.0.0.1:" + std::to_string(echo.port()) + "/echo";
    EXPECT_NE(outcome.error.find(logged), std::string::npos) << outcome.error;
}

TEST(ServedProgram, FetchesFromTheLocalServiceAndEchoesOverWebSocket) {
    const LoopbackServer service(serveLocalService);
    // The program ends its last connection by sending "close me".
    const LoopbackServer echo([](LoopbackServer::Socket& socket) { echoWebSocket(socket, "close me"); });
    const vesk::platform::testing::RefusedPort refused;
    expectServedRun("network_echo", httpBase(service) + "fun webSocketUri(): String {\n    return \"ws://127.0.0.1:" +
                                        std::to_string(echo.port()) + "/echo\"\n}\n\n" +
                                        "fun refusedUri(): String {\n    return \"http://127.0.0.1:" +
                                        std::to_string(refused.port()) + "/\"\n}\n");
}

// GET /wait answers "released" once GET /release has come in, on another
// connection ("not released" after five seconds); /release answers "releasing".
TEST(ServedProgram, RequestsOfTwoTasksAreInFlightAtOnce) {
    struct Latch {
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
    };
    const auto latch = std::make_shared<Latch>();
    const LoopbackServer service([latch](LoopbackServer::Socket& socket) {
        serveHttp(socket, [&latch](const HttpRequest& request, HttpResponse& response) {
            std::unique_lock lock(latch->mutex);
            if (request.target() == "/release") {
                latch->released = true;
                latch->changed.notify_all();
                response.body() = "releasing";
            } else if (request.target() == "/wait") {
                const bool released =
                    latch->changed.wait_for(lock, std::chrono::seconds(5), [&] { return latch->released; });
                response.body() = released ? "released" : "not released";
            } else {
                response.result(http::status::not_found);
            }
        });
    });
    expectServedRun("network_tasks", httpBase(service));
}

}  // namespace
