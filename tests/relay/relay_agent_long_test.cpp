// The agent's console executable against the test relay where its real
// timeouts decide: the adopted session's 30 s expiry, a local request's 30 s,
// a tunnel's 60 s receive. Labelled long; skipped in a build without it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "relay/agent_process.hpp"
#include "relay/local_services.hpp"
#include "relay/test_relay.hpp"

namespace vesk::relay::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

constexpr Wait startWait{30'000};

class RelayAgentTimeoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto executable = AgentProcess::executable();
        if (!executable) {
            GTEST_SKIP() << "veyport-relay is not built";
        }
        agent = std::make_unique<AgentProcess>(*executable, relay.controlUrl(), services.baseUrl());
        connection = relay.awaitAgent(startWait);
        connection->awaitAgentHello();
        connection->hello();
        agent->awaitLine("ready", 1, startWait);
    }

    LocalServices services;
    TestRelay relay;
    std::unique_ptr<AgentProcess> agent;
    std::shared_ptr<AgentConnection> connection;
};

// A silent peer expires the session; the next attempt follows after 1 s,
// since a peer was adopted.
TEST_F(RelayAgentTimeoutTest, ExpiredSessionIsReportedAndRetriedAfterOneSecond) {
    agent->awaitLineStarting("disconnected: ", 1, Wait{40'000});
    agent->awaitLine("connecting", 2, startWait);
    const std::vector<PrintedLine> printed = agent->printed();
    ASSERT_GE(printed.size(), 5U);
    const std::vector<std::string> lines = agent->lines();
    EXPECT_EQ(std::vector(lines.begin(), lines.begin() + 5),
              (std::vector<std::string>{"connecting", "relay-connected", "ready", "disconnected: remote session expired",
                                        "connecting"}));
    const auto wait = printed[4].at - printed[3].at;
    EXPECT_GE(wait, milliseconds(900));
    EXPECT_LT(wait, milliseconds(1800));
}

// While the peer keeps its session alive: a local request that takes longer
// than 30 s fails, and a tunnel whose local side says nothing for more than
// 60 s stays open.
TEST_F(RelayAgentTimeoutTest, LocalRequestTimesOutAndASilentTunnelStaysOpen) {
    connection->openTunnel("t1", "/", services.webSocketPort());
    const Clock::time_point opened = Clock::now();
    connection->upload("slow", "GET", "/slow?ms=31000", {}, {});
    while (Clock::now() - opened < seconds(62)) {
        std::this_thread::sleep_for(seconds(5));
        connection->send(connection->frame("ping", "alive"));
        connection->expect("pong", "");
    }
    EXPECT_EQ(connection->expect("error", "slow").error, "HTTP request timed out");
    const TunnelMessage message{"still here", false};
    connection->sendMessage("t1", message);
    EXPECT_EQ(connection->receiveMessage("t1"), message);
}

}  // namespace
}  // namespace vesk::relay::testing
