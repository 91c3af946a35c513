/*
 * Applies an arithmetic or comparison operator, chosen at compile time, to two runtime values.
 * arithmetic and compare first check that the kinds agree, then unpack both operands and pass them
 * to a typed helper: integral, floating or ordered. Nothing is converted, so an Integer with a
 * Long ends in operandMismatch. Since the operator is a template parameter, each instance holds
 * the code of one operation and tests the kinds at run time, not the operator.
 */
#pragma once

#include <cmath>
#include <cstdint>

#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/values/value.hpp"

// The arithmetic and ordering of the four numeric kinds (Integer, Long,
// Float, Double). The left operand's kind selects the operation and the right
// operand must be of the same kind. Integer and long arithmetic wraps around;
// only their division and remainder by zero fail ("division by zero"); float
// and double follow IEEE 754.
namespace vesk::truffle::ExpressionNodes {

enum class ArithmeticOperator : std::uint8_t { Add, Subtract, Multiply, Divide, Remainder };
enum class ComparisonOperator : std::uint8_t { Less, LessEqual, Greater, GreaterEqual };

namespace detail {

// Being noreturn lets arithmetic and compare end their default case without returning a value.
[[noreturn]] void operandMismatch(const RuntimeValues::Value& left, const RuntimeValues::Value& right);
// Raises the guest failure DIVISION_BY_ZERO at `location`.
[[noreturn]] void divisionByZero(const Node* location);

// Two's-complement arithmetic on the unsigned form: no signed overflow.
template <ArithmeticOperator Op, typename S, typename U>
[[nodiscard]] inline S integral(S left, S right, const Node* location) {
    if constexpr (Op == ArithmeticOperator::Add) {
        // For 32 bits, 2147483647 + 1 becomes 2147483648 in unsigned form, and the cast back gives
        // -2147483648.
        return static_cast<S>(static_cast<U>(left) + static_cast<U>(right));
    } else if constexpr (Op == ArithmeticOperator::Subtract) {
        return static_cast<S>(static_cast<U>(left) - static_cast<U>(right));
    } else if constexpr (Op == ArithmeticOperator::Multiply) {
        // U must not be narrower than int: a 16-bit type would be promoted to signed int before
        // multiplying, and 65535 * 65535 overflows that.
        return static_cast<S>(static_cast<U>(left) * static_cast<U>(right));
    } else {
        // Tested before dividing, because an integer division by zero is undefined in C++ and does
        // not throw.
        if (right == 0) {
            divisionByZero(location);
        }
        // -1 is kept away from the built-in operators, because the lowest value divided by -1 does
        // not fit in S, and that is undefined for both / and %.
        if (right == -1) {
            // The most negative value divided by -1 wraps to itself; its remainder is 0.
            if constexpr (Op == ArithmeticOperator::Divide) {
                // 7 gives -7; for 32 bits the lowest value gives 0 - 2147483648, which wraps to
                // 2147483648 and casts back to -2147483648.
                return static_cast<S>(U{0} - static_cast<U>(left));
            } else {
                return 0;
            }
        }
        if constexpr (Op == ArithmeticOperator::Divide) {
            // Rounds toward zero: -7 / 2 is -3, not -4.
            return static_cast<S>(left / right);
        } else {
            // Takes the sign of the dividend: -7 % 2 is -1, which fits the quotient -3, as -3 * 2
            // - 1 is -7.
            return static_cast<S>(left % right);
        }
    }
}

// Needs no location because nothing here fails: 1.0 / 0.0 is infinity, and a remainder by zero is
// NaN.
template <ArithmeticOperator Op, typename F>
[[nodiscard]] inline F floating(F left, F right) noexcept {
    if constexpr (Op == ArithmeticOperator::Add) {
        return left + right;
    } else if constexpr (Op == ArithmeticOperator::Subtract) {
        return left - right;
    } else if constexpr (Op == ArithmeticOperator::Multiply) {
        return left * right;
    } else if constexpr (Op == ArithmeticOperator::Divide) {
        return left / right;
    } else {
        // The remainder of truncating division, with the dividend's sign.
        return std::fmod(left, right);
    }
}

// With a NaN operand each of the four answers false, so greater-or-equal cannot be replaced by the
// negation of less. 0.0 and -0.0 count as equal.
template <ComparisonOperator Op, typename T>
[[nodiscard]] constexpr bool ordered(T left, T right) noexcept {
    if constexpr (Op == ComparisonOperator::Less) {
        return left < right;
    } else if constexpr (Op == ComparisonOperator::LessEqual) {
        return left <= right;
    } else if constexpr (Op == ComparisonOperator::Greater) {
        return left > right;
    } else {
        return left >= right;
    }
}

}  // namespace detail

// `location` is the node that raises "division by zero".
template <ArithmeticOperator Op>
[[nodiscard]] inline RuntimeValues::Value arithmetic(const RuntimeValues::Value& left,
                                                     const RuntimeValues::Value& right, const Node* location) {
    using RuntimeValues::Value;
    using RuntimeValues::ValueKind;
    // Once the kinds agree, a switch on the left one settles how to read both operands.
    if (left.kind() != right.kind()) {
        detail::operandMismatch(left, right);
    }
    switch (left.kind()) {
        case ValueKind::Integer:
            return Value::ofInteger(detail::integral<Op, std::int32_t, std::uint32_t>(left.asInteger(),
                                                                                     right.asInteger(), location));
        case ValueKind::Long:
            return Value::ofLong(
                detail::integral<Op, std::int64_t, std::uint64_t>(left.asLong(), right.asLong(), location));
        case ValueKind::Float:
            return Value::ofFloat(detail::floating<Op>(left.asFloat(), right.asFloat()));
        case ValueKind::Double:
            return Value::ofDouble(detail::floating<Op>(left.asDouble(), right.asDouble()));
        // Reached when both operands have the same kind but it is not numeric.
        default:
            detail::operandMismatch(left, right);
    }
}

template <ComparisonOperator Op>
[[nodiscard]] inline bool compare(const RuntimeValues::Value& left, const RuntimeValues::Value& right) {
    using RuntimeValues::ValueKind;
    // The same check as in arithmetic; without it the right operand would be read as the left
    // one's kind.
    if (left.kind() != right.kind()) {
        detail::operandMismatch(left, right);
    }
    switch (left.kind()) {
        case ValueKind::Integer:
            return detail::ordered<Op>(left.asInteger(), right.asInteger());
        case ValueKind::Long:
            return detail::ordered<Op>(left.asLong(), right.asLong());
        case ValueKind::Float:
            return detail::ordered<Op>(left.asFloat(), right.asFloat());
        case ValueKind::Double:
            return detail::ordered<Op>(left.asDouble(), right.asDouble());
        default:
            detail::operandMismatch(left, right);
    }
}

// The named helpers, for callers outside the operator nodes.
[[nodiscard]] RuntimeValues::Value add(const RuntimeValues::Value& left, const RuntimeValues::Value& right);
[[nodiscard]] RuntimeValues::Value subtract(const RuntimeValues::Value& left, const RuntimeValues::Value& right);
[[nodiscard]] RuntimeValues::Value multiply(const RuntimeValues::Value& left, const RuntimeValues::Value& right);
// Division and remainder take the node because they alone among these helpers can raise "division
// by zero".
[[nodiscard]] RuntimeValues::Value divide(const RuntimeValues::Value& left, const RuntimeValues::Value& right,
                                          const Node* location);
[[nodiscard]] RuntimeValues::Value remainder(const RuntimeValues::Value& left, const RuntimeValues::Value& right,
                                             const Node* location);
[[nodiscard]] bool less(const RuntimeValues::Value& left, const RuntimeValues::Value& right);
[[nodiscard]] bool lessEqual(const RuntimeValues::Value& left, const RuntimeValues::Value& right);
[[nodiscard]] bool greater(const RuntimeValues::Value& left, const RuntimeValues::Value& right);
[[nodiscard]] bool greaterEqual(const RuntimeValues::Value& left, const RuntimeValues::Value& right);

}  // namespace vesk::truffle::ExpressionNodes
