#pragma once

#include <string>
#include <utility>

#include "base/failure.hpp"

// A value that does not match the shape a writer reads it along: a guest
// object of another type, a list where an array is expected. `expected` names
// what was wanted (the serialized type name, the enum name, "Map", "Array",
// "List"); the writers report it as a TYPE failure at the value's path.
namespace vesk::truffle {

class ValueAccessError : public base::Failure {
public:
    explicit ValueAccessError(std::string expected)
        : base::Failure("expected " + expected), expected_(std::move(expected)) {}

    [[nodiscard]] const std::string& expected() const noexcept { return expected_; }

private:
    std::string expected_;
};

// The result of `access`, a structured view of a value; a mismatch is thrown
// as the failure `failure(mismatch)` makes, which says where and in whose terms.
template <typename Access, typename MakeFailure>
decltype(auto) viewed(Access access, MakeFailure failure) {
    try {
        return access();
    } catch (const ValueAccessError& mismatch) {
        throw failure(mismatch);
    }
}

}  // namespace vesk::truffle
