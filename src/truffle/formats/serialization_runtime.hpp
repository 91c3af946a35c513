#pragma once

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/failure.hpp"
#include "truffle/formats/data_shape.hpp"
#include "truffle/values/runtime_type.hpp"

// Turns a declared Vesk type into its data shape, once per type: scalars,
// payload-free enums, arrays and lists, maps, nullable wrappers, and value
// types marked Serializable with their fields in layout order (SerialName
// renames, SerialIgnore leaves out). Every refusal is a ShapeFailure coded
// "VESK-SERIALIZATION-" and a kind.
namespace vesk::truffle {

class ProgramAnnotationRuntime;

// A type that has no shape. `path` is "$" for the type itself, "$." + a
// serialized field name for one of its fields, relative to the innermost
// type being built.
class ShapeFailure : public base::Failure {
public:
    ShapeFailure(std::string code, std::string message, std::string path)
        : base::Failure(std::move(message)), code_(std::move(code)), path_(std::move(path)) {}

    [[nodiscard]] const std::string& code() const noexcept { return code_; }
    [[nodiscard]] const std::string& path() const noexcept { return path_; }

private:
    std::string code_;
    std::string path_;
};

class SerializationRuntime {
public:
    explicit SerializationRuntime(const ProgramAnnotationRuntime& annotations) noexcept : annotations_(annotations) {}
    SerializationRuntime(const SerializationRuntime&) = delete;
    SerializationRuntime& operator=(const SerializationRuntime&) = delete;

    // The type's shape, the same object on every call once built. A failed
    // build leaves the cache exactly as it was (types finished during the
    // call are dropped again), so the type fails the same way next time.
    [[nodiscard]] ShapePtr shape(RuntimeValues::RuntimeType type);
    // Whether a field of an aggregate shape this runtime built carries the
    // std annotation `package`.`name` (a state error when the program
    // declares no such annotation).
    [[nodiscard]] bool fieldCarries(const std::string& package, const std::string& name, const AggregateShape& owner,
                                    const FieldShape& field) const;
    // How many types the cache holds.
    [[nodiscard]] std::size_t size();

private:
    using Type = RuntimeValues::RuntimeType;

    [[nodiscard]] ShapePtr create(Type type, std::vector<Type>& pending);
    [[nodiscard]] ShapePtr build(Type type, std::vector<Type>& pending);
    [[nodiscard]] ShapePtr aggregate(Type type, const core::DefinitionId& id, std::vector<Type>& pending);
    [[nodiscard]] core::DefinitionId annotation(const std::string& name) const;

    const ProgramAnnotationRuntime& annotations_;
    std::mutex lock_;
    std::unordered_map<Type, ShapePtr> shapes_;
};

}  // namespace vesk::truffle
