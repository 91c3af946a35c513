#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The relay protocol's frame as the test relay and the reference agent see it:
// one JSON object a WebSocket text message, thirteen members in a fixed order.
namespace vesk::relay::testing {

struct Header {
    std::string name;
    std::string value;

    bool operator==(const Header&) const = default;
};

using Headers = std::vector<Header>;

// `data` keeps the elements as written so a test can send values outside a
// byte; bytesOf and textOf convert for the usual case. The optional members
// have initializers so that designated initializers may leave them out.
struct Frame {
    std::string type;
    std::string session;
    std::string id;
    std::optional<std::int32_t> version{};
    std::optional<std::string> method{};
    std::optional<std::string> path{};
    std::optional<std::int32_t> port{};
    std::optional<Headers> headers{};
    std::optional<std::vector<std::int32_t>> data{};
    std::optional<bool> end{};
    std::optional<bool> binary{};
    std::optional<std::int32_t> status{};
    std::optional<std::string> error{};

    bool operator==(const Frame&) const = default;
};

// The member names in the order every written frame carries them.
inline constexpr std::string_view frameMembers[] = {"type", "session", "id",  "version", "method", "path",  "port",
                                                    "headers", "data", "end", "binary",  "status", "error"};

class FrameError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How strictly a text is read: `anyOrder` accepts what the protocol allows a
// reader to accept (members in any order, optional ones absent or null);
// `asWritten` also requires all thirteen members in their fixed order, the
// form every frame the agent writes must have.
enum class Reading { anyOrder, asWritten };

[[nodiscard]] std::string encodeFrame(const Frame& frame);
// Throws FrameError naming what is wrong with `text`.
[[nodiscard]] Frame decodeFrame(std::string_view text, Reading reading = Reading::anyOrder);

// The names of the optional members `frame` sets, in member order.
[[nodiscard]] std::vector<std::string_view> setMembers(const Frame& frame);

[[nodiscard]] std::vector<std::int32_t> bytesOf(std::string_view bytes);
// Throws FrameError for an element outside 0 to 255.
[[nodiscard]] std::string textOf(const std::vector<std::int32_t>& data);

}  // namespace vesk::relay::testing
