#pragma once

#include <gtest/gtest.h>

#include "bridge/binding_failures.hpp"
#include "execution/runtime_error_code.hpp"

// Runs `statement` and checks it fails with a binding failure of that code and message.
#define EXPECT_BINDING_FAILURE(statement, expectedCode, expectedMessage)                               \
    do {                                                                                               \
        try {                                                                                          \
            statement;                                                                                 \
            ADD_FAILURE() << "no failure from " #statement;                                            \
        } catch (const ::vesk::bridge::JarBindingRuntimeException& failure) {                          \
            EXPECT_EQ(::vesk::execution::codeText(failure.code()), expectedCode);                      \
            EXPECT_EQ(failure.message().value_or(""), expectedMessage);                                \
        }                                                                                              \
    } while (false)
