#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vesk::abi {

namespace detail {
// The rows of one platform area: the host failure kinds and operations, keyed by the host constant's name.
struct FileExceptionTables;
struct HttpExceptionTables;
struct TimeExceptionTables;
struct WebSocketExceptionTables;
}  // namespace detail

// The fixed translation of a platform failure (a host failure kind and operation, given by their constant
// names) into the guest exception's error code and the variants of its guest enumerations. Each area is one
// instantiation over its tables; the tables are immutable data, read from any thread without locking.
template <typename Tables>
class ExceptionAbi {
public:
    // The guest failure variant and error code of one host failure kind. Only the tables make them, so every
    // call for one name returns the very same object.
    class Failure {
    public:
        [[nodiscard]] std::string_view variant() const noexcept { return variant_; }
        [[nodiscard]] std::string_view code() const noexcept { return code_; }

        [[nodiscard]] bool operator==(const Failure&) const = default;
        [[nodiscard]] std::int32_t hashCode() const noexcept;
        [[nodiscard]] std::string toString() const;

    private:
        friend class ExceptionAbi;
        constexpr Failure(std::string_view variant, std::string_view code) noexcept : variant_(variant), code_(code) {}

        std::string_view variant_;
        std::string_view code_;
    };

    ExceptionAbi() = delete;

    // The failure of the host failure kind named exactly `hostFailureName`; any other name fails with an
    // argument error "unknown <area> failure " followed by the name.
    [[nodiscard]] static const Failure& failure(std::string_view hostFailureName);

    // The guest operation variant of the host operation named exactly `hostOperationName`; any other name fails
    // with an argument error "unknown <area> operation " followed by the name.
    [[nodiscard]] static std::string_view operationVariant(std::string_view hostOperationName);
};

using FileExceptionAbi = ExceptionAbi<detail::FileExceptionTables>;
using HttpExceptionAbi = ExceptionAbi<detail::HttpExceptionTables>;
using TimeExceptionAbi = ExceptionAbi<detail::TimeExceptionTables>;
using WebSocketExceptionAbi = ExceptionAbi<detail::WebSocketExceptionTables>;

extern template class ExceptionAbi<detail::FileExceptionTables>;
extern template class ExceptionAbi<detail::HttpExceptionTables>;
extern template class ExceptionAbi<detail::TimeExceptionTables>;
extern template class ExceptionAbi<detail::WebSocketExceptionTables>;

}  // namespace vesk::abi
