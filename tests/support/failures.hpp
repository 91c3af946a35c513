#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/failure.hpp"

// The expected failures of every test folder: the typed failure an action throws, and the text form of what an
// action came to for tables of cases.
namespace vesk::testing {

// The failure of type F that `action` throws, for the expectations on it that follow. An action that completes
// fails the test here and gives nothing; a failure of another type propagates and fails the test with its text.
template <typename F, typename Action>
[[nodiscard]] std::optional<F> failureOf(Action&& action) {
    try {
        static_cast<void>(action());
    } catch (const F& failure) {
        return failure;
    }
    ADD_FAILURE() << "the action completed; a failure was expected";
    return std::nullopt;
}

// The message of the failure of type F that `action` throws ("" when it has none; what() for a failure from outside
// the runtime), or "no failure" when the action completes: for tables that compare texts.
template <typename F, typename Action>
[[nodiscard]] std::string messageOf(Action&& action) {
    try {
        static_cast<void>(action());
    } catch (const F& failure) {
        return base::messageOf(failure);
    }
    return "no failure";
}

// What an action came to, as one comparable text: "ok", or the failure kind
// followed by ": " and its message when it has one ("MissingValueError" for
// an absent list element). Tables of cases compare against these texts.
template <typename Action>
std::string outcome(Action&& action) {
    const auto describe = [](const char* kind, const base::Failure& failure) {
        return failure.message() ? std::string(kind) + ": " + *failure.message() : std::string(kind);
    };
    try {
        static_cast<void>(action());
        return "ok";
    } catch (const base::ArgumentError& failure) {
        return describe("ArgumentError", failure);
    } catch (const base::MissingValueError& failure) {
        return describe("MissingValueError", failure);
    } catch (const base::StateError& failure) {
        return describe("StateError", failure);
    } catch (const base::IndexError& failure) {
        return describe("IndexError", failure);
    } catch (const base::Failure& failure) {
        return describe("Failure", failure);
    }
}

// One row of a table of construction cases.
struct OutcomeCase {
    const char* name;
    std::function<void()> build;
    std::string expected;
};

inline void expectOutcomes(const std::vector<OutcomeCase>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(outcome([&] {
                      c.build();
                      return 0;
                  }),
                  c.expected)
            << c.name;
    }
}

}  // namespace vesk::testing
