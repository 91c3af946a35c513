#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/failure.hpp"
#include "execution/failure_text.hpp"
#include "truffle/formats/configuration_properties.hpp"
#include "truffle/formats/data_shape.hpp"
#include "truffle/values/runtime_type.hpp"
#include "truffle/values/value.hpp"

// Flattens a typed configuration value into flat host properties, walking it
// along its serialization shape: field segments in kebab case (or the
// serialized name exactly as SerialName gives it) joined by ".", sequence
// elements as "[index]" or, when the element type has a ConfigurationKey
// field, as that key's text, map entries by their text keys. A type whose one
// stored field carries ConfigurationValue stands for that field's value.
namespace vesk::truffle {

class ProgramAnnotationRuntime;

// A value that cannot be flattened: the message is the property path ("$" for
// the root) + ": " + the reason.
class ConfigurationFailure final : public base::ArgumentError, public execution::NamedHostFailure {
public:
    ConfigurationFailure(std::u16string_view path, std::string_view reason);
    [[nodiscard]] std::string_view hostClassName() const noexcept override {
        return "vesk.truffle.ConfigurationFailure";
    }
};

class ConfigurationRuntime {
public:
    explicit ConfigurationRuntime(const ProgramAnnotationRuntime& annotations) noexcept : annotations_(annotations) {}
    ConfigurationRuntime(const ConfigurationRuntime&) = delete;
    ConfigurationRuntime& operator=(const ConfigurationRuntime&) = delete;

    // The properties of `value`, a value of `type`, in a new map. Throws the
    // type's ShapeFailure or a ConfigurationFailure; a failure ends the walk
    // and drops what it wrote.
    [[nodiscard]] std::shared_ptr<ConfigurationProperties> properties(RuntimeValues::RuntimeType type,
                                                                      const RuntimeValues::Value& value);

    // How an aggregate is written; fields are named by their position in the
    // shape's `fields`.
    struct PlannedField {
        std::size_t field;
        std::u16string name;  // the property-path segment
    };
    struct AggregatePlan {
        std::optional<std::size_t> key;    // the ConfigurationKey field
        std::optional<std::size_t> value;  // the ConfigurationValue field
        std::vector<PlannedField> fields;  // neither ignored nor the key, in shape order
    };

    // The plan of an aggregate shape, made once per type; a failing plan is
    // not kept and fails again the same way.
    [[nodiscard]] std::shared_ptr<const AggregatePlan> plan(const AggregateShape& shape);

private:
    [[nodiscard]] AggregatePlan makePlan(const AggregateShape& shape) const;

    const ProgramAnnotationRuntime& annotations_;
    std::mutex lock_;
    std::unordered_map<RuntimeValues::RuntimeType, std::shared_ptr<const AggregatePlan>> plans_;
};

// A field or enum constant name in kebab case: "maxConnections" gives
// "max-connections", "HTTPServer" "http-server", "IN_PROGRESS" "in-progress".
[[nodiscard]] std::u16string kebab(std::string_view name);

}  // namespace vesk::truffle
