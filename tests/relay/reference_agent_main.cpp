// The reference agent as a console program shaped like veyport-relay: it reads
// "controlUrl" and "localBaseUrl" from proxy.json in the working directory and
// prints each status on a line of its own until it is killed. The tests that
// run the agent's executable run this one too, so they are known to work
// before the agent does.
#include <rapidjson/document.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>

#include "relay/reference_agent.hpp"

int main() {
    std::ifstream file("proxy.json");
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    rapidjson::Document proxy;
    proxy.Parse(text.data(), text.size());
    if (proxy.HasParseError() || !proxy.IsObject() || !proxy.HasMember("controlUrl") ||
        !proxy["controlUrl"].IsString() || !proxy.HasMember("localBaseUrl") || !proxy["localBaseUrl"].IsString()) {
        std::cerr << "proxy.json must be an object with the strings \"controlUrl\" and \"localBaseUrl\"\n";
        return 2;
    }
    const vesk::relay::testing::ReferenceAgent agent(
        proxy["controlUrl"].GetString(), proxy["localBaseUrl"].GetString(),
        [](const std::string& status) { std::cout << status << std::endl; });
    for (;;) {
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
}
