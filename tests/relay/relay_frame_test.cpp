/*
 * Pins down the text form of a relay frame from both sides: what encodeFrame writes, what
 * decodeFrame accepts in each reading, and the wording of its refusals. The tests compare whole
 * texts and whole frames, so a changed member order, a null left out or a reworded message shows
 * up here. The last test covers the conversion between byte strings and the integer elements of
 * data.
 */
#include <gtest/gtest.h>

#include <string>

#include "relay/relay_frame.hpp"

namespace vesk::relay::testing {
namespace {

constexpr std::string_view pong =
    R"({"type":"pong","session":"s","id":"","version":null,"method":null,"path":null,"port":null,)"
    R"("headers":null,"data":null,"end":null,"binary":null,"status":null,"error":null})";

TEST(RelayFrameTest, WritesAllThirteenMembersInOrderWithNulls) {
    EXPECT_EQ(encodeFrame(Frame{.type = "pong", .session = "s", .id = {}}), pong);
}

TEST(RelayFrameTest, EveryMemberRoundTripsInBothReadings) {
    // The values sit where an encoding is likely to slip: a quote, a newline and a non-ASCII
    // letter, a repeated header name, an empty header value, the bytes around 127, and an end of
    // false that must not come back as null.
    const Frame full{.type = "http.response",
                     .session = "peer \"1\"",
                     .id = "r-\u00e9",
                     .version = 1,
                     .method = "POST",
                     .path = "/a?b=c",
                     .port = 65535,
                     .headers = Headers{{"X-A", "1"}, {"X-A", "2"}, {"Empty", ""}},
                     .data = std::vector<std::int32_t>{0, 127, 128, 255},
                     .end = false,
                     .binary = true,
                     .status = 302,
                     .error = "bad\nthing"};
    const std::string text = encodeFrame(full);
    EXPECT_EQ(decodeFrame(text), full);
    EXPECT_EQ(decodeFrame(text, Reading::asWritten), full);
    // An empty array must stay apart from null: an optional without a value compares unequal to
    // the empty vector, so this fails if data is lost on the way.
    EXPECT_EQ(decodeFrame(encodeFrame(Frame{.type = "ack", .session = "s", .id = "1", .data = {{}}})).data,
              std::vector<std::int32_t>{});
}

TEST(RelayFrameTest, ReadsTheProtocolsLatitudeUnlessAsWritten) {
    // Only type, session and id, in another order, with an explicit null.
    const std::string loose = R"({"id":"7","type":"ack","session":"s","end":null})";
    const Frame frame = decodeFrame(loose);
    EXPECT_EQ(frame, (Frame{.type = "ack", .session = "s", .id = "7"}));
    EXPECT_THROW(static_cast<void>(decodeFrame(loose, Reading::asWritten)), FrameError);
}

struct Refused {
    std::string_view text;
    std::string_view message;
};

TEST(RelayFrameTest, RefusesWhatNoReaderMayAccept) {
    // These are read with the default, lenient reading. 4294967296 is 2 to the 32nd and would
    // become 0 if cut to 32 bits. In the last text the object fills offsets 0 to 36 and the space
    // 37, which puts the x at 38.
    const Refused cases[] = {
        {R"({"type":"ack","session":"s"})", R"(member "id" is missing)"},
        {R"({"type":"ack","session":"s","id":"1","extra":null})", R"(member "extra" is not a frame member)"},
        {R"({"type":"ack","session":"s","id":"1","id":"2"})", R"(member "id" is given twice)"},
        {R"({"type":"ack","session":"s","id":1})", R"(member "id" is not a string)"},
        {R"({"type":"ack","session":"s","id":"1","status":2.5})", R"(member "status" is not a 32-bit integer)"},
        {R"({"type":"ack","session":"s","id":"1","port":4294967296})", R"(member "port" is not a 32-bit integer)"},
        {R"({"type":"ack","session":"s","id":"1","end":1})", R"(member "end" is not a Boolean)"},
        {R"({"type":"ack","session":"s","id":"1","data":[1,"2"]})", R"(member "data" is not a 32-bit integer)"},
        {R"({"type":"ack","session":"s","id":"1","headers":[{"name":"a"}]})",
         R"(member "headers" holds an element other than {"name", "value"})"},
        {R"([])", "not a JSON object"},
        {R"({"type":"ack","session":"s","id":"1"} x)", "not JSON: The document root must not be followed by other "
                                                       "values. at offset 38"},
    };
    for (const Refused& refused : cases) {
        SCOPED_TRACE(refused.text);
        try {
            static_cast<void>(decodeFrame(refused.text));
            ADD_FAILURE() << "decoded";
        } catch (const FrameError& error) {
            EXPECT_EQ(error.what(), refused.message);
        }
    }
}

TEST(RelayFrameTest, WrittenFormNamesTheMemberOutOfPlace) {
    std::string swapped(pong);
    // The 28 characters replaced are 14 for the version member, 1 for the comma and 13 for the
    // method member.
    swapped.replace(swapped.find(R"("version":null,"method":null)"), 28, R"("method":null,"version":null)");
    try {
        static_cast<void>(decodeFrame(swapped, Reading::asWritten));
        ADD_FAILURE() << "decoded";
    } catch (const FrameError& error) {
        EXPECT_STREQ(error.what(), R"(member "method" is out of order (expected "version"))");
    }
}

TEST(RelayFrameTest, BytesConvertBothWaysAndRefuseNonBytes) {
    // A list of characters keeps the leading zero byte, at which a plain C string would end. Where
    // char is signed the last two are negative, yet they must come out as 128 and 255.
    const std::string bytes{'\0', '\x7f', '\x80', '\xff'};
    EXPECT_EQ(bytesOf(bytes), (std::vector<std::int32_t>{0, 127, 128, 255}));
    EXPECT_EQ(textOf(bytesOf(bytes)), bytes);
    EXPECT_THROW(static_cast<void>(textOf({256})), FrameError);
    EXPECT_THROW(static_cast<void>(textOf({-1})), FrameError);
}

}  // namespace
}  // namespace vesk::relay::testing
