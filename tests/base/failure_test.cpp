/*
 * Exercises the base helpers for failures, hashing and record text. Expected messages, hash values
 * and printed forms are exact, because other tests compare such texts literally.
 */
#include "base/failure.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "base/hash.hpp"
#include "base/record_text.hpp"

namespace vesk::base {
namespace {

TEST(Failure, CarriesMessageCauseAndSuppressed) {
    const MissingValueError unnamed;
    EXPECT_FALSE(unnamed.message().has_value());
    EXPECT_STREQ(unnamed.what(), "");

    StateError failure("closing failed", std::make_exception_ptr(IndexError(std::string("index 3"))));
    failure.addSuppressed(std::make_exception_ptr(ArgumentError(std::string("second"))));
    // A null suppressed exception is ignored, so two calls leave one entry.
    failure.addSuppressed(nullptr);
    EXPECT_EQ(failure.message(), "closing failed");
    ASSERT_EQ(failure.suppressed().size(), 1u);
    try {
        // The cause is held as an exception_ptr, so it must be rethrown to see its type and
        // message.
        std::rethrow_exception(failure.cause());
    } catch (const IndexError& cause) {
        EXPECT_EQ(messageOf(cause), "index 3");
    }
}

TEST(Failure, RequirePresentNamesTheComponent) {
    const std::shared_ptr<const int> absent;
    try {
        (void)requirePresent(absent, "constructor");
        FAIL();
    } catch (const MissingValueError& failure) {
        EXPECT_EQ(failure.message(), "constructor");
    }
    const std::vector<std::shared_ptr<const int>> elements{std::make_shared<const int>(1), nullptr};
    try {
        // Unlike requirePresent, this check gets no component name, so its failure carries no
        // message.
        requireElementsPresent(elements);
        FAIL();
    } catch (const MissingValueError& failure) {
        EXPECT_FALSE(failure.message().has_value());
    }
}

TEST(Hash, CombinesWithWrapAround) {
    EXPECT_EQ(hashCombine(0, 5), 5);
    // The hash is 31 times the first value plus the second, modulo 2^32. Here that gives
    // 2147483617; unsigned arithmetic avoids signed overflow.
    EXPECT_EQ(hashCombine(INT32_MAX, 0), static_cast<std::int32_t>(31u * 0x7FFFFFFFu));
    EXPECT_EQ(hashOf(true), 1231);
    // These values fit folding the upper 32 bits onto the lower with exclusive or: all ones cancel
    // to 0, and 1 shifted by 32 leaves 1.
    EXPECT_EQ(hashOf(std::int64_t{-1}), 0);
    EXPECT_EQ(hashOf(std::int64_t{1} << 32), 1);
    EXPECT_EQ(hashOf(0.0), 0);
    // The two zeros compare equal as doubles yet must hash differently, while NaNs with different
    // payloads must hash alike.
    EXPECT_NE(hashOf(-0.0), hashOf(0.0));
    EXPECT_EQ(hashOf(std::nan("1")), hashOf(std::nan("2")));
}

struct Point {
    std::int32_t x;
    std::string label;
    [[nodiscard]] std::string toString() const { return RecordText("Point").field("x", x).field("label", label).str(); }
};

enum class Colour { RED, GREEN };
// Found through argument-dependent lookup when an enum value is printed, so it must stay in the
// enum's namespace.
std::string_view name(Colour colour) { return colour == Colour::RED ? "RED" : "GREEN"; }

TEST(RecordText, PrintsRecordsListsOptionalsAndEnums) {
    const std::vector<Point> points{{1, "a"}, {2, "b"}};
    EXPECT_EQ(textOf(points), "[Point[x=1, label=a], Point[x=2, label=b]]");
    EXPECT_EQ(textOf(std::vector<int>{}), "[]");
    EXPECT_EQ(textOf(std::optional<std::string>{}), "Optional.empty");
    EXPECT_EQ(textOf(std::optional<std::int32_t>{7}), "Optional[7]");
    EXPECT_EQ(optionalIntText(std::nullopt), "OptionalInt.empty");
    EXPECT_EQ(optionalIntText(3), "OptionalInt[3]");
    EXPECT_EQ(RecordText("Node").field("colour", Colour::GREEN).field("parts", std::vector<Colour>{Colour::RED}).str(),
              "Node[colour=GREEN, parts=[RED]]");
    // A record without fields still prints its brackets.
    EXPECT_EQ(RecordText("Empty").str(), "Empty[]");
}

}  // namespace
}  // namespace vesk::base
