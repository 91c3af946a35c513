#pragma once

#include <string>
#include <string_view>

#include "base/failure.hpp"

// Failures of the host object model that the shared failure kinds do not
// name. A missing receiver or unboxed none is `base::MissingValueError`
// without message; an index outside an array is `base::IndexError`.
namespace vesk::jvm {

class Class;

// A value is not of the class it is cast or tested to.
class ClassCastError : public base::Failure {
public:
    using Failure::Failure;
};

// A class space knows no class of that name; the message is the name.
class ClassNotFoundError : public base::Failure {
public:
    using Failure::Failure;
};

// An array was made with a negative length; the message is the length.
class NegativeArraySizeError : public base::IndexError {
public:
    using IndexError::IndexError;
};

// A value was stored into an array whose element class does not take it.
class ArrayStoreError : public base::ArgumentError {
public:
    using ArgumentError::ArgumentError;
};

// "X cannot be cast to Y", by type names.
[[nodiscard]] ClassCastError castFailure(std::string_view from, std::string_view to);

// "Index " + index + " out of bounds for length " + length.
[[nodiscard]] base::IndexError indexFailure(std::int64_t index, std::int64_t length);

}  // namespace vesk::jvm
