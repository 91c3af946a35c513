/*
 * Translates the names of host failure and operation constants into the variants and codes that
 * guest code sees. Each area has a table struct, and ExceptionAbi takes one as its template
 * argument, so the lookup code is written once and the areas stay apart. A lookup scans the table
 * for an exact, case-sensitive match, then returns the result at that row or throws
 * base::ArgumentError for an unknown name. The explicit instantiations at the end generate the
 * code for the four tables.
 */
#include "abi/exception_abi.hpp"

#include <array>
#include <cstddef>
#include <tuple>

#include "base/failure.hpp"
#include "base/hash.hpp"
#include "base/record_text.hpp"
#include "base/text.hpp"

namespace vesk::abi {

namespace detail {

// The host name is the search key; the other two columns become a Failure. The host name
// PERMISSION_DENIED, for example, yields the variant PermissionDenied with the code
// VESK-FS-PERMISSION-DENIED in the file table.
struct FailureRow {
    std::string_view hostName;
    std::string_view variant;
    std::string_view code;
};

// Operations carry no code, so a lookup gives just the variant.
struct OperationRow {
    std::string_view hostName;
    std::string_view variant;
};

// Rows in the order of the host enumerations' constants. The guest variant is the host name in upper camel
// case and the code is "VESK-<area>-" with the host name hyphenated; they are written out, not derived.
struct FileExceptionTables {
    // The trailing space matters, because the host name is appended directly: an unmatched FOO
    // gives "unknown file failure FOO".
    static constexpr std::string_view unknownFailure = "unknown file failure ";
    static constexpr std::string_view unknownOperation = "unknown file operation ";
    // The array size is deduced from the rows, so adding one needs no count to be updated. Host
    // names have to be unique within an array, since the search stops at the first match.
    static constexpr std::array failures{
        FailureRow{"NOT_FOUND", "NotFound", "VESK-FS-NOT-FOUND"},
        FailureRow{"PERMISSION_DENIED", "PermissionDenied", "VESK-FS-PERMISSION-DENIED"},
        FailureRow{"ALREADY_EXISTS", "AlreadyExists", "VESK-FS-ALREADY-EXISTS"},
        FailureRow{"INVALID_PATH", "InvalidPath", "VESK-FS-INVALID-PATH"},
        FailureRow{"CLOSED", "Closed", "VESK-FS-CLOSED"},
        FailureRow{"IO", "Io", "VESK-FS-IO"},
    };
    static constexpr std::array operations{
        OperationRow{"OPEN_READ", "OpenRead"}, OperationRow{"OPEN_WRITE", "OpenWrite"},
        OperationRow{"READ", "Read"},          OperationRow{"WRITE", "Write"},
        OperationRow{"FLUSH", "Flush"},        OperationRow{"SYNC", "Sync"},
        OperationRow{"CLOSE", "Close"},
    };
};

// Names such as CLOSED and IO also occur in the file table, but a lookup searches one table only,
// so here CLOSED gives VESK-HTTP-CLOSED and not VESK-FS-CLOSED.
struct HttpExceptionTables {
    static constexpr std::string_view unknownFailure = "unknown http failure ";
    static constexpr std::string_view unknownOperation = "unknown http operation ";
    static constexpr std::array failures{
        FailureRow{"INVALID_REQUEST", "InvalidRequest", "VESK-HTTP-INVALID-REQUEST"},
        FailureRow{"CONNECT", "Connect", "VESK-HTTP-CONNECT"},
        FailureRow{"TIMEOUT", "Timeout", "VESK-HTTP-TIMEOUT"},
        FailureRow{"CANCELLED", "Cancelled", "VESK-HTTP-CANCELLED"},
        FailureRow{"TLS", "Tls", "VESK-HTTP-TLS"},
        FailureRow{"PROTOCOL", "Protocol", "VESK-HTTP-PROTOCOL"},
        FailureRow{"CLOSED", "Closed", "VESK-HTTP-CLOSED"},
        FailureRow{"IO", "Io", "VESK-HTTP-IO"},
    };
    static constexpr std::array operations{
        OperationRow{"SEND", "Send"},
        OperationRow{"READ", "Read"},
        OperationRow{"CLOSE", "Close"},
    };
};

// The guest enumerations also have InvalidDuration / InvalidInstant and CreateDuration / CreateInstant, raised by
// the standard library itself; no host constant maps to them.
struct TimeExceptionTables {
    static constexpr std::string_view unknownFailure = "unknown time failure ";
    static constexpr std::string_view unknownOperation = "unknown time operation ";
    static constexpr std::array failures{
        FailureRow{"CLOCK_UNAVAILABLE", "ClockUnavailable", "VESK-TIME-CLOCK-UNAVAILABLE"},
    };
    static constexpr std::array operations{
        OperationRow{"NOW", "Now"},
    };
};

// CONNECT is both a failure and an operation here. The two arrays are searched by different
// functions, so failure() finds the row with the code VESK-WS-CONNECT and operationVariant() the
// one with the plain variant Connect.
struct WebSocketExceptionTables {
    static constexpr std::string_view unknownFailure = "unknown webSocket failure ";
    static constexpr std::string_view unknownOperation = "unknown webSocket operation ";
    static constexpr std::array failures{
        FailureRow{"INVALID_REQUEST", "InvalidRequest", "VESK-WS-INVALID-REQUEST"},
        FailureRow{"CONNECT", "Connect", "VESK-WS-CONNECT"},
        FailureRow{"TLS", "Tls", "VESK-WS-TLS"},
        FailureRow{"HANDSHAKE", "Handshake", "VESK-WS-HANDSHAKE"},
        FailureRow{"PROTOCOL", "Protocol", "VESK-WS-PROTOCOL"},
        FailureRow{"TIMEOUT", "Timeout", "VESK-WS-TIMEOUT"},
        FailureRow{"CANCELLED", "Cancelled", "VESK-WS-CANCELLED"},
        FailureRow{"CLOSED", "Closed", "VESK-WS-CLOSED"},
        FailureRow{"BUSY", "Busy", "VESK-WS-BUSY"},
        FailureRow{"MESSAGE_TOO_LARGE", "MessageTooLarge", "VESK-WS-MESSAGE-TOO-LARGE"},
        FailureRow{"IO", "Io", "VESK-WS-IO"},
    };
    static constexpr std::array operations{
        OperationRow{"CONNECT", "Connect"},
        OperationRow{"SEND", "Send"},
        OperationRow{"RECEIVE", "Receive"},
        OperationRow{"CLOSE", "Close"},
    };
};

}  // namespace detail

namespace {

// The position of the row whose host name is exactly `hostName`, or the row count when there is none.
template <typename Rows>
constexpr std::size_t rowOf(const Rows& rows, std::string_view hostName) noexcept {
    // The bound is tested before the row is read, so the scan does not run past the end. Among the
    // eight HTTP failures, TIMEOUT stops at 2, while an unknown name ends at 8, which callers
    // recognise as the row count.
    std::size_t row = 0;
    while (row < rows.size() && rows[row].hostName != hostName) {
        ++row;
    }
    return row;
}

// Being [[noreturn]], it lets the callers use the row after their check without an else branch.
[[noreturn]] void failUnknown(std::string_view prefix, std::string_view hostName) {
    throw base::ArgumentError(std::string(prefix).append(hostName));
}

}  // namespace

template <typename Tables>
std::int32_t ExceptionAbi<Tables>::Failure::hashCode() const noexcept {
    return base::hashCombine(base::stringHash(variant_), base::stringHash(code_));
}

template <typename Tables>
std::string ExceptionAbi<Tables>::Failure::toString() const {
    return base::RecordText("Failure").field("variant", variant_).field("code", code_).str();
}

// The result refers to an element of a static array, so it stays valid for the rest of the
// program, and repeated calls with one name return the same object.
template <typename Tables>
const typename ExceptionAbi<Tables>::Failure& ExceptionAbi<Tables>::failure(std::string_view hostFailureName) {
    // One failure object per row, built at compile time.
    static constexpr auto failures = std::apply(
        [](const auto&... rows) { return std::array{Failure(rows.variant, rows.code)...}; }, Tables::failures);
    // The row is searched in Tables::failures but used on the local array. This works because the
    // pack expansion creates one Failure per row in the same order; TLS in the HTTP table is row 4
    // in both.
    const std::size_t row = rowOf(Tables::failures, hostFailureName);
    if (row == failures.size()) {
        failUnknown(Tables::unknownFailure, hostFailureName);
    }
    return failures[row];
}

template <typename Tables>
std::string_view ExceptionAbi<Tables>::operationVariant(std::string_view hostOperationName) {
    const std::size_t row = rowOf(Tables::operations, hostOperationName);
    // This check has to come before the row is used, because the row count is one past the last
    // valid index.
    if (row == Tables::operations.size()) {
        failUnknown(Tables::unknownOperation, hostOperationName);
    }
    return Tables::operations[row].variant;
}

// The member templates are defined in this source file, so code elsewhere links against these
// instantiations. A new table needs its own line here, placed after the definitions above, because
// an explicit instantiation covers only members already defined at that point.
template class ExceptionAbi<detail::FileExceptionTables>;
template class ExceptionAbi<detail::HttpExceptionTables>;
template class ExceptionAbi<detail::TimeExceptionTables>;
template class ExceptionAbi<detail::WebSocketExceptionTables>;

}  // namespace vesk::abi
