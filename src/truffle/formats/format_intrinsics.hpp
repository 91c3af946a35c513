#pragma once

#include "truffle/nodes/intrinsics.hpp"

namespace vesk::truffle {

// JSON_ENCODE, JSON_DECODE, YAML_ENCODE, YAML_DECODE: typed reading and
// writing through the program's mapper. Data failures reach Vesk code as
// the format's exception (std.json JsonException, std.yaml YamlException).
// CONFIGURATION_PROPERTIES: the flat host properties of a configuration value
// (configuration_runtime.hpp).
void registerFormatIntrinsics(IntrinsicRegistry& registry);

}  // namespace vesk::truffle
