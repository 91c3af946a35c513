/*
 * Pins how host names for failures and operations map to variants and codes in the file, HTTP,
 * time and WebSocket ABIs. Two function templates give the lookups one common signature, so a
 * single table can mix rows from different ABIs and one loop can run them. Known names are checked
 * by their resulting text, unknown ones by the message of the thrown ArgumentError. A last test
 * checks that a row's failure is one shared object.
 */
#include "abi/exception_abi.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/failure.hpp"

namespace vesk::abi {
namespace {

using Lookup = std::string (*)(std::string_view);

// Prints the failure record so that one string comparison checks both the variant and the code.
// Each instantiation is an ordinary function that fits the Lookup pointer type.
template <typename Abi>
std::string failureText(std::string_view hostName) {
    return Abi::failure(hostName).toString();
}

// Converts the variant name to std::string, which gives it the same signature as failureText and
// lets both share the Case table.
template <typename Abi>
std::string operationText(std::string_view hostName) {
    return std::string(Abi::operationVariant(hostName));
}

// One table row. In the refusal test, expected holds the exception message instead of the lookup's
// result.
struct Case {
    Lookup lookup;
    std::string hostName;
    std::string expected;
};

// The same host name can occur in several ABIs with the same variant but different codes: CLOSED
// gives VESK-FS-CLOSED, VESK-HTTP-CLOSED and VESK-WS-CLOSED. The rows therefore name the ABI
// explicitly.
TEST(ExceptionAbiTest, MapsEveryHostFailureKind) {
    const std::vector<Case> cases = {
        {failureText<FileExceptionAbi>, "NOT_FOUND", "Failure[variant=NotFound, code=VESK-FS-NOT-FOUND]"},
        {failureText<FileExceptionAbi>, "PERMISSION_DENIED",
         "Failure[variant=PermissionDenied, code=VESK-FS-PERMISSION-DENIED]"},
        {failureText<FileExceptionAbi>, "ALREADY_EXISTS",
         "Failure[variant=AlreadyExists, code=VESK-FS-ALREADY-EXISTS]"},
        {failureText<FileExceptionAbi>, "INVALID_PATH", "Failure[variant=InvalidPath, code=VESK-FS-INVALID-PATH]"},
        {failureText<FileExceptionAbi>, "CLOSED", "Failure[variant=Closed, code=VESK-FS-CLOSED]"},
        {failureText<FileExceptionAbi>, "IO", "Failure[variant=Io, code=VESK-FS-IO]"},
        {failureText<HttpExceptionAbi>, "INVALID_REQUEST",
         "Failure[variant=InvalidRequest, code=VESK-HTTP-INVALID-REQUEST]"},
        {failureText<HttpExceptionAbi>, "CONNECT", "Failure[variant=Connect, code=VESK-HTTP-CONNECT]"},
        {failureText<HttpExceptionAbi>, "TIMEOUT", "Failure[variant=Timeout, code=VESK-HTTP-TIMEOUT]"},
        {failureText<HttpExceptionAbi>, "CANCELLED", "Failure[variant=Cancelled, code=VESK-HTTP-CANCELLED]"},
        {failureText<HttpExceptionAbi>, "TLS", "Failure[variant=Tls, code=VESK-HTTP-TLS]"},
        {failureText<HttpExceptionAbi>, "PROTOCOL", "Failure[variant=Protocol, code=VESK-HTTP-PROTOCOL]"},
        {failureText<HttpExceptionAbi>, "CLOSED", "Failure[variant=Closed, code=VESK-HTTP-CLOSED]"},
        {failureText<HttpExceptionAbi>, "IO", "Failure[variant=Io, code=VESK-HTTP-IO]"},
        {failureText<TimeExceptionAbi>, "CLOCK_UNAVAILABLE",
         "Failure[variant=ClockUnavailable, code=VESK-TIME-CLOCK-UNAVAILABLE]"},
        {failureText<WebSocketExceptionAbi>, "INVALID_REQUEST",
         "Failure[variant=InvalidRequest, code=VESK-WS-INVALID-REQUEST]"},
        {failureText<WebSocketExceptionAbi>, "CONNECT", "Failure[variant=Connect, code=VESK-WS-CONNECT]"},
        {failureText<WebSocketExceptionAbi>, "TLS", "Failure[variant=Tls, code=VESK-WS-TLS]"},
        {failureText<WebSocketExceptionAbi>, "HANDSHAKE", "Failure[variant=Handshake, code=VESK-WS-HANDSHAKE]"},
        {failureText<WebSocketExceptionAbi>, "PROTOCOL", "Failure[variant=Protocol, code=VESK-WS-PROTOCOL]"},
        {failureText<WebSocketExceptionAbi>, "TIMEOUT", "Failure[variant=Timeout, code=VESK-WS-TIMEOUT]"},
        {failureText<WebSocketExceptionAbi>, "CANCELLED", "Failure[variant=Cancelled, code=VESK-WS-CANCELLED]"},
        {failureText<WebSocketExceptionAbi>, "CLOSED", "Failure[variant=Closed, code=VESK-WS-CLOSED]"},
        {failureText<WebSocketExceptionAbi>, "BUSY", "Failure[variant=Busy, code=VESK-WS-BUSY]"},
        {failureText<WebSocketExceptionAbi>, "MESSAGE_TOO_LARGE",
         "Failure[variant=MessageTooLarge, code=VESK-WS-MESSAGE-TOO-LARGE]"},
        {failureText<WebSocketExceptionAbi>, "IO", "Failure[variant=Io, code=VESK-WS-IO]"},
    };
    // A wrong text is reported and the loop goes on, but a name without a row throws and ends the
    // test. Since names such as IO repeat, the code in the expected text tells which row failed.
    for (const auto& c : cases) {
        EXPECT_EQ(c.lookup(c.hostName), c.expected) << c.hostName;
    }
}

// Operations map to a variant name without a code, so READ gives Read for both files and HTTP.
TEST(ExceptionAbiTest, MapsEveryHostOperation) {
    const std::vector<Case> cases = {
        {operationText<FileExceptionAbi>, "OPEN_READ", "OpenRead"},
        {operationText<FileExceptionAbi>, "OPEN_WRITE", "OpenWrite"},
        {operationText<FileExceptionAbi>, "READ", "Read"},
        {operationText<FileExceptionAbi>, "WRITE", "Write"},
        {operationText<FileExceptionAbi>, "FLUSH", "Flush"},
        {operationText<FileExceptionAbi>, "SYNC", "Sync"},
        {operationText<FileExceptionAbi>, "CLOSE", "Close"},
        {operationText<HttpExceptionAbi>, "SEND", "Send"},
        {operationText<HttpExceptionAbi>, "READ", "Read"},
        {operationText<HttpExceptionAbi>, "CLOSE", "Close"},
        {operationText<TimeExceptionAbi>, "NOW", "Now"},
        {operationText<WebSocketExceptionAbi>, "CONNECT", "Connect"},
        {operationText<WebSocketExceptionAbi>, "SEND", "Send"},
        {operationText<WebSocketExceptionAbi>, "RECEIVE", "Receive"},
        {operationText<WebSocketExceptionAbi>, "CLOSE", "Close"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.lookup(c.hostName), c.expected) << c.hostName;
    }
}

// Matching is exact and separate for each ABI. IO is known to files but refused for time, and
// HANDSHAKE is known to WebSocket but refused for HTTP. The message repeats the name as given, so
// a trailing space survives and an empty name leaves the message ending in a space.
TEST(ExceptionAbiTest, RefusesNamesWithoutARowKeepingTheNameUnchanged) {
    const std::vector<Case> cases = {
        {failureText<FileExceptionAbi>, "not_found", "unknown file failure not_found"},
        {failureText<FileExceptionAbi>, "NotFound", "unknown file failure NotFound"},
        {failureText<FileExceptionAbi>, "NOT_FOUND ", "unknown file failure NOT_FOUND "},
        {failureText<TimeExceptionAbi>, "IO", "unknown time failure IO"},
        {failureText<HttpExceptionAbi>, "HANDSHAKE", "unknown http failure HANDSHAKE"},
        {failureText<WebSocketExceptionAbi>, "", "unknown webSocket failure "},
        {operationText<FileExceptionAbi>, "SEND", "unknown file operation SEND"},
        {operationText<HttpExceptionAbi>, "RECEIVE", "unknown http operation RECEIVE"},
        {operationText<TimeExceptionAbi>, "CreateDuration", "unknown time operation CreateDuration"},
        {operationText<TimeExceptionAbi>, "now", "unknown time operation now"},
        {operationText<WebSocketExceptionAbi>, "OPEN_READ", "unknown webSocket operation OPEN_READ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hostName);
        try {
            (void)c.lookup(c.hostName);
            // Reached when the lookup returns without throwing. An exception of another type is
            // not caught here and fails the test by itself.
            ADD_FAILURE() << "lookup succeeded";
        } catch (const base::ArgumentError& failure) {
            EXPECT_EQ(failure.message(), c.expected);
        }
    }
}

// Callers receive a reference to one stored failure per row, so repeated lookups must give the
// same address and not merely equal values.
TEST(ExceptionAbiTest, ReturnsTheSharedFailureOfARow) {
    const std::string name = "MESSAGE_TOO_LARGE";
    const auto& first = WebSocketExceptionAbi::failure(name);
    // The temporary string has its own storage and is gone after this statement. The lookup must
    // therefore match by content, and the returned reference must not depend on the argument.
    const auto& second = WebSocketExceptionAbi::failure(std::string(name));
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first.variant(), "MessageTooLarge");
    EXPECT_EQ(first.code(), "VESK-WS-MESSAGE-TOO-LARGE");
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.hashCode(), second.hashCode());
    // Another row of the same ABI must compare unequal, so equality cannot be trivially true.
    EXPECT_NE(first, WebSocketExceptionAbi::failure("BUSY"));
}

}  // namespace
}  // namespace vesk::abi
