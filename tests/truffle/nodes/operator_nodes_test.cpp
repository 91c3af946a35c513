/*
 * Runs operator nodes on literals, computed operands and frame slots and compares the outcome with
 * expected texts. In the tables a Case names an operator and two operands, describe turns the
 * result into one kind:text string, and a guest failure contributes its message instead, so a
 * single string comparison covers both outcomes. OperatorTable puts the rows through the generic
 * node, while NumericFormTable reuses the arithmetic, ordering and equality rows for the Integer
 * and Double forms, which ties those forms to the generic results. Separate tests cover writes to
 * typed locals, the identity of NaN values, short-circuiting and wrong operands. Where locals
 * matter, a test hands the Frame an array of slots that the nodes read and write directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

#include "base/text.hpp"
#include "test_support.hpp"
#include "truffle/nodes/indexed_read.hpp"
#include "truffle/nodes/integer_nodes.hpp"
#include "truffle/nodes/runtime_text.hpp"
#include "truffle/nodes/statement_nodes.hpp"
#include "truffle/state/runtime_state_transaction.hpp"
#include "truffle/value_builders.hpp"
#include "truffle/values/code_point_value.hpp"

namespace vesk::truffle::testing {
namespace {

using ExpressionNodes::BinaryOperator;
using RuntimeValues::ValueKind;

// An operand that has no value (a bare return, a case without yield).
class NoValue final : public ExpressionNode {
public:
    explicit NoValue(NodePosition position) : ExpressionNode(std::move(position)) {}
    // A default-constructed Value is the empty one, distinct from guest null; describe shows it as
    // "Empty:Void".
    [[nodiscard]] Value execute(Frame&) const override { return Value(); }
};

// Joins kind and text so that results with equal numbers but different kinds stay apart: an
// Integer 3 gives "Integer:3" and a Long 3 gives "Long:3".
std::string describe(const Value& value) {
    const char* kind = "?";
    switch (value.kind()) {
        case ValueKind::Empty:
            kind = "Empty";
            break;
        case ValueKind::Null:
            kind = "Null";
            break;
        case ValueKind::Boolean:
            kind = "Boolean";
            break;
        case ValueKind::Integer:
            kind = "Integer";
            break;
        case ValueKind::Long:
            kind = "Long";
            break;
        case ValueKind::Float:
            kind = "Float";
            break;
        case ValueKind::Double:
            kind = "Double";
            break;
        case ValueKind::String:
            kind = "String";
            break;
        // Kinds without a label here keep the "?" prefix, so a row expecting a labelled kind fails
        // on them with a readable text.
        default:
            break;
    }
    // The runtime text is UTF-16; converting it lets the expected column stay plain char literals,
    // characters outside the basic plane included.
    return std::string(kind) + ":" + base::utf16ToUtf8(RuntimeText::textOf(value));
}

// One table row. The name becomes the last part of the GoogleTest test name, so it may hold only
// letters, digits and underscores and must be unique within its instantiation.
struct Case {
    const char* name;
    BinaryOperator op;
    Value left;
    Value right;
    const char* expected;  // kind:text, or the failure message
};

constexpr std::int32_t intMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t intMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t longMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t longMax = std::numeric_limits<std::int64_t>::max();
const double nan = std::numeric_limits<double>::quiet_NaN();

// These builders fix the kind of an operand as well as its number: i(1) and l(1) are different
// values to the operators, and a row that mixes them tests exactly that.
Value i(std::int32_t value) { return Value::ofInteger(value); }
Value l(std::int64_t value) { return Value::ofLong(value); }
Value f(float value) { return Value::ofFloat(value); }
Value d(double value) { return Value::ofDouble(value); }
Value s(const char* value) { return RuntimeValues::StringValue::fromUtf8(value); }

// Runs a row through the node that TreeKit builds for an operator, whatever the kinds of the
// operands.
class OperatorTable : public ::testing::TestWithParam<Case> {};

TEST_P(OperatorTable, Evaluates) {
    const Case& c = GetParam();
    RunState state;
    TreeKit kit;
    auto operand = [&kit](const Value& value) -> ExpressionPtr {
        // An empty Value stands for an operand that yields no value, so it comes from a node
        // returning one and not from a literal.
        if (value.isEmpty()) {
            return std::make_unique<const NoValue>(kit.at());
        }
        return kit.literal(value);
    };
    const ExpressionPtr node = kit.binary(c.op, operand(c.left), operand(c.right));
    const CallArguments arguments{state.get(), {}, nullptr};
    // Neither literals nor NoValue read locals, so the frame has no slots.
    Frame frame(arguments, nullptr, 0);
    std::string actual;
    try {
        actual = describe(node->execute(frame));
    } catch (const VeskGuestException& failure) {
        // Division by zero is the one guest failure the rows of this table expect, so the code is
        // checked here for whichever row throws.
        EXPECT_EQ(failure.code(), execution::RuntimeErrorCode::DIVISION_BY_ZERO);
        // The failure has to point at the operator node itself, not at the operand that held the
        // zero.
        EXPECT_EQ(failure.location(), node.get());
        actual = failure.what();
    }
    // A failure message has no kind prefix, so a row expecting a value cannot pass on a thrown
    // failure, nor the reverse.
    EXPECT_EQ(actual, c.expected);
}

// Its operand's value through a call: an operand the Integer nodes evaluate
// rather than read in place.
class Computed final : public ExpressionNode {
public:
    Computed(NodePosition position, Value value) : ExpressionNode(std::move(position)), value_(std::move(value)) {}
    [[nodiscard]] Value execute(Frame&) const override { return value_; }

private:
    const Value value_;
};

// The Integer and Double forms give what the generic operator gives for
// every pair of operands, of their kind or not (those take the generic
// path), with operands read in place and evaluated.
class NumericFormTable : public ::testing::TestWithParam<Case> {};

// Builds the node once for each form that has the operator and for each way of reading the
// operands, up to 2 x 4 = 8 nodes for a row, and holds every one to the expected text that
// OperatorTable checks for the generic node.
TEST_P(NumericFormTable, AgreesWithGeneric) {
    const Case& c = GetParam();
    struct Form {
        const char* name;
        // Both factories share one signature, so the Integer and the Double factory fit the same
        // pointer type and the loop below can treat them alike.
        decltype(&ExpressionNodes::makeIntegerBinary) make;
        bool serves;
    };
    const Form forms[] = {
        {"Integer form", &ExpressionNodes::makeIntegerBinary,
         ExpressionNodes::hasNumericForm<ExpressionNodes::IntegerNumbers>(c.op)},
        {"Double form", &ExpressionNodes::makeDoubleBinary,
         ExpressionNodes::hasNumericForm<ExpressionNodes::DoubleNumbers>(c.op)}};
    for (const auto& [form, make, serves] : forms) {
        // A form without this operator is passed over, so a row is checked under however many
        // forms have it.
        if (!serves) {
            continue;
        }
        // Literals, computed values, two locals, and a local beside a literal: each pair of reads a form takes.
        enum class Reads : std::uint8_t { Literals, Computed, Locals, LocalAndLiteral };
        for (const auto& [reads, trace] :
             {std::pair{Reads::Literals, "literal operands"}, std::pair{Reads::Computed, "computed operands"},
              std::pair{Reads::Locals, "local operands"}, std::pair{Reads::LocalAndLiteral, "a local and a literal"}}) {
            const bool local = reads == Reads::Locals || reads == Reads::LocalAndLiteral;
            if (local && (c.left.isEmpty() || c.right.isEmpty())) {
                continue;  // a local always holds a value
            }
            // All combinations run under one test name; the two traces tell which form and which
            // reads a mismatch came from.
            SCOPED_TRACE(form);
            SCOPED_TRACE(trace);
            RunState state;
            TreeKit kit;
            // Serves twice: as the source of literal and computed operands and as the memory of
            // the frame's locals. Slot 0 is the left operand and slot 1 the right, so the side
            // passed to operand is also the slot number.
            Value slots[] = {c.left, c.right};
            auto operand = [&](std::int32_t side) -> ExpressionPtr {
                const Value& value = slots[side];
                switch (reads) {
                    case Reads::Literals:
                        return kit.literal(value);
                    case Reads::Computed:
                        return std::make_unique<const Computed>(kit.at(), value);
                    case Reads::Locals:
                        // An Object slot takes a boxed value of whatever kind the row has, so
                        // mixed pairs such as Integer and Long reach the form. A slot bound as Int
                        // would fail on the Long before the operator saw it.
                        return kit.read(FrameBinding(side, SlotKind::Object));
                    case Reads::LocalAndLiteral:
                        return side == 0 ? kit.read(FrameBinding(side, SlotKind::Object)) : kit.literal(value);
                }
                // Not reached, since each Reads value returns inside the switch.
                return nullptr;
            };
            const ExpressionPtr node = make(c.op, kit.at(), operand(0), operand(1));
            const CallArguments arguments{state.get(), {}, nullptr};
            Frame frame(arguments, slots, 2);
            std::string actual;
            try {
                actual = describe(node->execute(frame));
                // Operators with a Boolean result have a second entry that returns a bare bool for
                // conditions. It has to agree with the boxed result, so a change to one must be
                // carried over to the other.
                if (ExpressionNodes::isComparison(c.op) || ExpressionNodes::isEquality(c.op)) {
                    EXPECT_EQ(node->executeCondition(frame) ? "Boolean:true" : "Boolean:false", actual);
                }
            } catch (const VeskGuestException& failure) {
                // The specialised node must report itself as the place of the failure, as the
                // generic node does.
                EXPECT_EQ(failure.location(), node.get());
                actual = failure.what();
            }
            EXPECT_EQ(actual, c.expected);
        }
    }
}

// x = x op y written straight into an Int or a Double slot, x read in
// place: Integer wrap-around and the failure of division by zero at the
// operator, IEEE 754 results (a NaN one a value of its own, unequal to the
// next read's), and a slot of another kind failing as a slot read does.
TEST(OperatorNodes, NumericLocalWrite) {
    struct Case {
        const char* name;
        // Kind of the slot that x is bound to; it also selects the factory under test, and may
        // deliberately differ from the kind of the value in x.
        SlotKind kind;
        BinaryOperator op;
        Value x;
        Value y;
        const char* expected;  // x afterwards, or the failure
    };
    // AddWraps goes from 2147483647 to -2147483648 in 32 bits. In the two rows with a slot of
    // another kind the value put into x contradicts the binding, a Long 3 under Int and an Integer
    // 3 under Double, and the expected text is the slot's failure message.
    const std::vector<Case> cases = {
        {"AddWraps", SlotKind::Int, BinaryOperator::Add, i(intMax), i(1), "Integer:-2147483648"},
        {"Subtract", SlotKind::Int, BinaryOperator::Subtract, i(3), i(5), "Integer:-2"},
        {"DivisionByZero", SlotKind::Int, BinaryOperator::Divide, i(3), i(0), "division by zero"},
        {"SlotOfAnotherKind", SlotKind::Int, BinaryOperator::Add, l(3), i(1),
         "frame slot 0 of kind Int holds a value of another kind (4)"},
        {"DoubleAdd", SlotKind::Double, BinaryOperator::Add, d(0.1), d(0.2), "Double:0.30000000000000004"},
        {"DoubleDivisionByZero", SlotKind::Double, BinaryOperator::Divide, d(-3.0), d(0.0), "Double:-Infinity"},
        {"ZeroByZero", SlotKind::Double, BinaryOperator::Divide, d(0.0), d(0.0), "Double:NaN"},
        {"DoubleRemainder", SlotKind::Double, BinaryOperator::Remainder, d(-7.5), d(2.0), "Double:-1.5"},
        {"DoubleSlotOfAnotherKind", SlotKind::Double, BinaryOperator::Add, i(3), d(1.0),
         "frame slot 0 of kind Double holds a value of another kind (3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunState state;
        TreeKit kit;
        const FrameBinding x(0, c.kind);
        const auto make =
            c.kind == SlotKind::Int ? StatementNodes::makeWriteIntegerLocal : StatementNodes::makeWriteDoubleLocal;
        // Covers y as a literal and as a computed operand, the two shapes the right side is given
        // here; x is the left operand in both.
        for (const bool direct : {true, false}) {
            const StatementPtr write =
                make(c.op, kit.at(), x, kit.at(), kit.read(x),
                     direct ? kit.literal(c.y) : std::make_unique<const Computed>(kit.at(), c.y));
            const CallArguments arguments{state.get(), {}, nullptr};
            // Started afresh for each pass, because the write replaces it: with a shared slot the
            // second pass of AddWraps would begin at -2147483648 and give -2147483647.
            Value slot = c.x;
            Frame frame(arguments, &slot, 1);
            std::string actual;
            try {
                static_cast<void>(write->executeVoid(frame));
                // Looks at the raw slot and not through the binding, so the kind that was actually
                // stored shows up in the text.
                actual = describe(slot);
                const Value first = x.readBoxed(frame);
                const bool nan = first.kind() == ValueKind::Double && std::isnan(first.asDouble());
                // Two boxed reads of one unchanged slot must give the same reference, except for
                // NaN, where each read is a value of its own. In ZeroByZero nan is true, so the
                // references are expected to differ.
                EXPECT_EQ(first.sameReference(x.readBoxed(frame)), !nan);
            } catch (const std::exception& failure) {
                actual = failure.what();
            }
            EXPECT_EQ(actual, c.expected);
        }
    }
}

// x = sequence[index] for an Int or a Double local, in the element form and
// through WriteLocal over the same read: the same slot afterwards or the
// same failure. Inside the bounds, outside a transaction and of the local's
// kind the element is stored as it is; every other case is the read
// operation's (here a marker value) or the slot's kind check.
TEST(OperatorNodes, ElementLocalWriteAgreesWithWriteLocal) {
    // Answers -1, which differs from every element in the table, so "Integer:-1" in x proves that
    // the read operation ran and that the element was not taken straight from the list.
    struct Read final : IntrinsicOperation {
        [[nodiscard]] Value execute(const IntrinsicCall&) const override { return Value::ofInteger(-1); }
    };
    struct Case {
        const char* name;
        SlotKind kind;
        Value element;
        std::int32_t index;
        bool inTransaction;
        const char* expected;  // x afterwards, or the failure
    };
    // The list holds one element, so index 0 is the only one in bounds; 1 and -1 both end at the
    // marker. The Transaction row has a valid index and a matching kind and still expects the
    // marker, which isolates the transaction as the cause.
    const std::vector<Case> cases = {
        {"Integer", SlotKind::Int, i(8), 0, false, "Integer:8"},
        {"Double", SlotKind::Double, d(0.5), 0, false, "Double:0.5"},
        {"PastTheEnd", SlotKind::Int, i(8), 1, false, "Integer:-1"},
        {"Negative", SlotKind::Int, i(8), -1, false, "Integer:-1"},
        {"Transaction", SlotKind::Int, i(8), 0, true, "Integer:-1"},
        {"ElementOfAnotherKind", SlotKind::Int, d(0.5), 0, false,
         "frame slot 2 of kind Int holds a value of another kind (6)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunState state;
        TreeKit kit;
        // Slot layout shared with the array below: the list in 0, the index in 1 and x in 2. The
        // bindings and the array must change together.
        const FrameBinding list(0, SlotKind::Object);
        const FrameBinding index(1, SlotKind::Int);
        const FrameBinding x(2, c.kind);
        const auto read = std::make_shared<const Read>();
        // Each statement takes over its expression, so the read is built anew for each write,
        // while both reads share the one operation.
        const auto element = [&] {
            return ExpressionNodes::readIndexed<ValueKind::List>(kit.at(), read, kit.read(list), kit.read(index));
        };
        std::vector<StatementPtr> writes;
        // The order fixes the outcomes below: entry 0 is the element form and entry 1 is
        // WriteLocal.
        writes.push_back(StatementNodes::makeWriteElementLocal(kit.at(), x, element()));
        writes.push_back(std::make_unique<const StatementNodes::WriteLocal>(kit.at(), x, element()));
        std::vector<std::string> outcomes;
        for (const StatementPtr& write : writes) {
            const CallArguments arguments{state.get(), {}, nullptr};
            // Rebuilt for each write, with x empty at first, so the second write cannot pass on a
            // value left by the first.
            Value slots[] = {testing::list({c.element}), i(c.index), Value()};
            Frame frame(arguments, slots, 3);
            // Has to be open before the statement executes, because the element form decides
            // between the stored element and the read operation while it runs.
            const auto transaction = c.inTransaction ? RuntimeStateTransaction::open() : nullptr;
            try {
                static_cast<void>(write->executeVoid(frame));
                outcomes.push_back(describe(slots[2]));
            } catch (const std::exception& failure) {
                outcomes.push_back(failure.what());
            }
            // Closed after the try block, so it ends whether the write succeeded or threw, and the
            // next write starts without an open transaction.
            if (transaction != nullptr) {
                transaction->close();
            }
        }
        // Both are held to the expected text and not just to each other, so a fault common to the
        // two forms would still show.
        EXPECT_EQ(outcomes[0], c.expected);
        EXPECT_EQ(outcomes[1], c.expected);
    }
}

// Rows for both tables. 65536 * 65536 is 2^32, whose low 32 bits are 0. The minimum divided by -1
// wraps to itself, a quotient that is undefined for plain C++ signed division, so the nodes need a
// path of their own for it. Quotients truncate toward zero: -7 / 2 is -3, and 7 % -3 is 7 - (-2 *
// -3) = 1. The floating remainder follows the same rule: -7.5 - (-3 * 2.0) = -1.5.
const Case arithmeticCases[] = {Case{"IntAddWraps", BinaryOperator::Add, i(intMax), i(1), "Integer:-2147483648"},
        Case{"LongAddWraps", BinaryOperator::Add, l(longMax), l(1), "Long:-9223372036854775808"},
        Case{"LongSubtractWraps", BinaryOperator::Subtract, l(longMin), l(1), "Long:9223372036854775807"},
        Case{"IntMultiplyWraps", BinaryOperator::Multiply, i(65536), i(65536), "Integer:0"},
        Case{"IntMinDividedByMinusOne", BinaryOperator::Divide, i(intMin), i(-1), "Integer:-2147483648"},
        Case{"IntMinRemainderMinusOne", BinaryOperator::Remainder, i(intMin), i(-1), "Integer:0"},
        Case{"LongMinDividedByMinusOne", BinaryOperator::Divide, l(longMin), l(-1), "Long:-9223372036854775808"},
        Case{"DivisionTruncates", BinaryOperator::Divide, i(-7), i(2), "Integer:-3"},
        Case{"RemainderSignOfDividend", BinaryOperator::Remainder, i(7), i(-3), "Integer:1"},
        Case{"RemainderNegativeDividend", BinaryOperator::Remainder, i(-7), i(3), "Integer:-1"},
        Case{"DoubleRemainder", BinaryOperator::Remainder, d(-7.5), d(2.0), "Double:-1.5"},
        Case{"IntDivisionByZero", BinaryOperator::Divide, i(5), i(0), "division by zero"},
        Case{"IntRemainderByZero", BinaryOperator::Remainder, i(5), i(0), "division by zero"},
        Case{"LongDivisionByZero", BinaryOperator::Divide, l(5), l(0), "division by zero"},
        Case{"LongRemainderByZero", BinaryOperator::Remainder, l(5), l(0), "division by zero"},
        Case{"DoubleDivisionByZero", BinaryOperator::Divide, d(5.0), d(0.0), "Double:Infinity"},
        Case{"NegativeDoubleDivisionByZero", BinaryOperator::Divide, d(-5.0), d(0.0), "Double:-Infinity"},
        Case{"ZeroByZero", BinaryOperator::Divide, d(0.0), d(0.0), "Double:NaN"},
        Case{"DoubleRemainderByZero", BinaryOperator::Remainder, d(5.0), d(0.0), "Double:NaN"},
        Case{"RemainderInfiniteDividend", BinaryOperator::Remainder, d(INFINITY), d(2.0), "Double:NaN"},
        Case{"RemainderInfiniteDivisor", BinaryOperator::Remainder, d(2.5), d(INFINITY), "Double:2.5"},
        Case{"FloatMultiply", BinaryOperator::Multiply, f(1.5F), f(2.0F), "Float:3.0"},
        Case{"FloatDivideShortestText", BinaryOperator::Divide, f(1.0F), f(3.0F), "Float:0.33333334"},
        Case{"FloatRemainder", BinaryOperator::Remainder, f(-7.5F), f(2.0F), "Float:-1.5"}};

INSTANTIATE_TEST_SUITE_P(Arithmetic, OperatorTable, ::testing::ValuesIn(arithmeticCases),
                         [](const auto& info) { return std::string(info.param.name); });
// The same rows again through the specialised forms; a row added to the array is therefore checked
// in both places.
INSTANTIATE_TEST_SUITE_P(Arithmetic, NumericFormTable, ::testing::ValuesIn(arithmeticCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Any ordering with a NaN is false, LessEqual and GreaterEqual of two NaNs included, so neither
// may be computed as the negation of the opposite comparison: !(nan > nan) would be true. Negative
// zero counts as equal to zero.
const Case orderingCases[] = {Case{"NanLess", BinaryOperator::Less, d(nan), d(1.0), "Boolean:false"},
                      Case{"NanGreaterEqualNan", BinaryOperator::GreaterEqual, d(nan), d(nan), "Boolean:false"},
                      Case{"NanLessEqualNan", BinaryOperator::LessEqual, d(nan), d(nan), "Boolean:false"},
                      Case{"NegativeZeroLessEqualZero", BinaryOperator::LessEqual, d(-0.0), d(0.0), "Boolean:true"},
                      Case{"SignedLongs", BinaryOperator::Greater, l(-1), l(longMin), "Boolean:true"},
                      Case{"IntGreaterEqual", BinaryOperator::GreaterEqual, i(3), i(3), "Boolean:true"},
                      Case{"FloatLess", BinaryOperator::Less, f(1.0F), f(2.0F), "Boolean:true"}};

INSTANTIATE_TEST_SUITE_P(Ordering, OperatorTable, ::testing::ValuesIn(orderingCases),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Ordering, NumericFormTable, ::testing::ValuesIn(orderingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Equality: the Integer form compares the numbers of two Integers; every
// other pair (a NaN's identity included) is the generic operator's.
const Case equalityCases[] = {Case{"IntegerIsNotLong", BinaryOperator::Equal, i(1), l(1), "Boolean:false"},
                              Case{"EqualIntegers", BinaryOperator::Equal, i(-7), i(-7), "Boolean:true"},
                              Case{"NotEqualIntegers", BinaryOperator::NotEqual, i(0), i(intMin), "Boolean:true"},
                              Case{"IntegerIsNotNull", BinaryOperator::NotEqual, i(0), Value::null(), "Boolean:true"},
                              Case{"NanIsNotNan", BinaryOperator::Equal, d(nan), d(nan), "Boolean:false"},
                              Case{"EqualStrings", BinaryOperator::Equal, s("a"), s("a"), "Boolean:true"}};

INSTANTIATE_TEST_SUITE_P(Equality, OperatorTable, ::testing::ValuesIn(equalityCases),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Equality, NumericFormTable, ::testing::ValuesIn(equalityCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Only null on the left selects the right operand: null with 5 gives 5, and 4 with 5 gives 4. An
// operand without a value is not null, so it passes through as the result.
INSTANTIATE_TEST_SUITE_P(
    Coalescing, OperatorTable,
    ::testing::Values(Case{"NotEqualStrings", BinaryOperator::NotEqual, s("a"), s("b"), "Boolean:true"},
                      Case{"NullEqualsNull", BinaryOperator::Equal, Value::null(), Value::null(), "Boolean:true"},
                      Case{"CoalesceNull", BinaryOperator::Coalesce, Value::null(), i(5), "Integer:5"},
                      Case{"CoalesceValue", BinaryOperator::Coalesce, i(4), i(5), "Integer:4"},
                      Case{"CoalescePassesNoValue", BinaryOperator::Coalesce, Value(), i(5), "Empty:Void"}),
    [](const auto& info) { return std::string(info.param.name); });

// The Double rows sit around the switch to exponent form: 0.001 stays plain while 0.0001 becomes
// 1.0E-4, and 10000000.0 becomes 1.0E7. A missing value depends on the side: it reads "null" on
// the left and "Void" on the right. The code point 0x1F600 comes out as four UTF-8 bytes, so it
// must survive the UTF-16 text as a surrogate pair.
INSTANTIATE_TEST_SUITE_P(
    Concatenation, OperatorTable,
    ::testing::Values(Case{"Integer", BinaryOperator::StringConcat, s("n="), i(3), "String:n=3"},
                      Case{"NegativeLong", BinaryOperator::StringConcat, s("x"), l(-5), "String:x-5"},
                      Case{"LargeDouble", BinaryOperator::StringConcat, s("x"), d(10000000.0), "String:x1.0E7"},
                      Case{"SmallDouble", BinaryOperator::StringConcat, s("x"), d(0.001), "String:x0.001"},
                      Case{"TinyDouble", BinaryOperator::StringConcat, s("x"), d(0.0001), "String:x1.0E-4"},
                      Case{"PlainDouble", BinaryOperator::StringConcat, s("x"), d(123.5), "String:x123.5"},
                      Case{"WholeDouble", BinaryOperator::StringConcat, s("x"), d(1.0), "String:x1.0"},
                      Case{"NegativeZero", BinaryOperator::StringConcat, s("x"), d(-0.0), "String:x-0.0"},
                      Case{"NanText", BinaryOperator::StringConcat, s("x"), d(nan), "String:xNaN"},
                      Case{"Infinity", BinaryOperator::StringConcat, s("x"), d(-INFINITY), "String:x-Infinity"},
                      Case{"FloatText", BinaryOperator::StringConcat, s("x"), f(0.1F), "String:x0.1"},
                      Case{"Boolean", BinaryOperator::StringConcat, s("x"), Value::ofBoolean(true), "String:xtrue"},
                      Case{"GuestNull", BinaryOperator::StringConcat, s("x"), Value::null(), "String:xnull"},
                      Case{"NoValueRight", BinaryOperator::StringConcat, s("x"), Value(), "String:xVoid"},
                      Case{"NoValueLeft", BinaryOperator::StringConcat, Value(), s("y"), "String:nully"},
                      Case{"CodePoint", BinaryOperator::StringConcat, s("x"),
                           RuntimeValues::CodePointValue::of(0x1F600), "String:x\xF0\x9F\x98\x80"}),
    [](const auto& info) { return std::string(info.param.name); });

// x = 0.0 / 0.0; return x != x (and the same for Float). A Double or Float
// local holds the bare number, so every read of it is a NaN of its own; an
// Object local holds one boxed NaN, which equals itself.
TEST(OperatorNodes, NanLocalComparedWithItself) {
    struct Case {
        SlotKind kind;
        Value zero;
        // Expected result of x != x; the checks with == and equal use its opposite.
        bool notEqual;
    };
    const std::vector<Case> cases = {
        {SlotKind::Double, d(0.0), true},
        {SlotKind::Float, f(0.0F), true},
        {SlotKind::Object, d(0.0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(name(c.kind));
        RunState state;
        TreeKit kit;
        const FrameBinding x(0, c.kind);
        // Makes a new 0.0 / 0.0 tree on each call, since every function or let takes ownership of
        // its own.
        const auto nanOf = [&] { return kit.binary(BinaryOperator::Divide, kit.literal(c.zero), kit.literal(c.zero)); };
        // Operands read in place, and read through the node of a let body.
        const auto inPlace = kit.function(
            "f", {}, kit.block(kit.write(x, nanOf()), kit.returns(kit.binary(BinaryOperator::NotEqual, kit.read(x), kit.read(x)))), 1);
        EXPECT_EQ(callWith(*inPlace, *state, {}).asBoolean(), c.notEqual);
        // Asks the opposite question through a let that binds x and then evaluates x == x. For a
        // Double slot the first function returns true and this one false; for an Object slot it is
        // the other way round.
        const auto viaLet = kit.function(
            "g", {},
            kit.block(kit.returns(std::make_unique<const ExpressionNodes::Let>(
                kit.at(), x, nanOf(), kit.binary(BinaryOperator::Equal, kit.read(x), kit.read(x))))),
            1);
        EXPECT_EQ(callWith(*viaLet, *state, {}).asBoolean(), !c.notEqual);
        // The values a read node hands on.
        Value slots[1];
        const CallArguments arguments{state.get(), {}, nullptr};
        Frame frame(arguments, slots, 1);
        // Stores the NaN through the binding, so the slot holds what its kind keeps: a bare number
        // for Double and Float, the boxed value for Object. It must come before the reads below.
        x.write(frame, nanOf()->execute(frame));
        const ExpressionPtr read = kit.read(x);
        // Executes one read node twice and compares the two results, which shows that the identity
        // comes from the slot's kind and not from the operator node.
        EXPECT_EQ(RuntimeValues::equal(read->execute(frame), read->execute(frame)), !c.notEqual);
    }
}

// false && f() and true || f() never evaluate f; a non-null coalesce never
// evaluates its right side.
TEST(OperatorNodes, ShortCircuitsSkipTheRightOperand) {
    RunState state;
    TreeKit kit;
    const auto recorder = std::make_shared<Recorder>();
    // Each call builds a separate intrinsic node over the one shared recorder, so the single check
    // at the end covers all three operators.
    auto probe = [&] {
        std::vector<ExpressionPtr> arguments;
        arguments.push_back(kit.integer(1));
        return kit.intrinsic(recorder, nullptr, std::move(arguments));
    };
    const CallArguments arguments{state.get(), {}, nullptr};
    Frame frame(arguments, nullptr, 0);
    // False settles And and true settles Or, so the left operand alone decides both results.
    EXPECT_FALSE(kit.binary(BinaryOperator::And, kit.boolean(false), probe())->execute(frame).asBoolean());
    EXPECT_TRUE(kit.binary(BinaryOperator::Or, kit.boolean(true), probe())->execute(frame).asBoolean());
    EXPECT_EQ(kit.binary(BinaryOperator::Coalesce, kit.integer(2), probe())->execute(frame).asInteger(), 2);
    EXPECT_TRUE(recorder->seen.empty());
}

// Kind mismatches surface as base::StateError and not as a guest exception, so guest code does not
// see them as its own failure. Integer 1 plus Long 1 is not widened, Less does not order strings,
// and Not does not take a number as a condition.
TEST(OperatorNodes, WrongOperandKindsAreInternalFailures) {
    RunState state;
    TreeKit kit;
    const CallArguments arguments{state.get(), {}, nullptr};
    Frame frame(arguments, nullptr, 0);
    EXPECT_THROW(static_cast<void>(kit.binary(BinaryOperator::Add, kit.integer(1), kit.longValue(1))->execute(frame)),
                 base::StateError);
    EXPECT_THROW(static_cast<void>(kit.binary(BinaryOperator::Less, kit.text("a"), kit.text("b"))->execute(frame)),
                 base::StateError);
    EXPECT_THROW(static_cast<void>(kit.unary(ExpressionNodes::UnaryOperator::Not, kit.integer(1))->execute(frame)),
                 base::StateError);
}

TEST(OperatorNodes, NonNullPassesValuesAndFailsOnNull) {
    RunState state;
    TreeKit kit;
    const CallArguments arguments{state.get(), {}, nullptr};
    Frame frame(arguments, nullptr, 0);
    using ExpressionNodes::UnaryOperator;
    EXPECT_EQ(kit.unary(UnaryOperator::NonNull, kit.integer(3))->execute(frame).asInteger(), 3);
    try {
        static_cast<void>(kit.unary(UnaryOperator::NonNull, kit.null())->execute(frame));
        // Reached only when null passed the assertion without throwing; FAIL then ends the test,
        // which would otherwise succeed without checking the message.
        FAIL();
    } catch (const VeskGuestException& failure) {
        EXPECT_STREQ(failure.what(), "non-null assertion failed");
    }
}

}  // namespace
}  // namespace vesk::truffle::testing
