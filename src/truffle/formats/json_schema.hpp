#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "truffle/formats/data_shape.hpp"

// The JSON Schema (draft 2020-12) of a serialization shape: what the JSON
// reader accepts for the type. Every aggregate is one entry of "$defs" that
// the schema refers to ("#/$defs/<name>"), so recursive types need nothing
// else; two aggregates of one simple name are told apart by a number
// ("Node", "Node2").
namespace vesk::truffle::JsonSchema {

// The schema's compact JSON text (UTF-8).
[[nodiscard]] std::string of(const DataShape& shape);

// One named member of an object: a field or a function's parameter.
struct Member {
    std::string_view name;
    const DataShape* shape;
};

// The schema of an object with exactly these members, those that may not be
// null required: a function's named arguments.
[[nodiscard]] std::string object(const std::vector<Member>& members);

}  // namespace vesk::truffle::JsonSchema
