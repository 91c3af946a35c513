#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "base/hash.hpp"
#include "core/core_type.hpp"
#include "core/definition_id.hpp"
#include "truffle/values/host_values.hpp"
#include "truffle/values/value.hpp"

namespace vesk::truffle::RuntimeValues {

// The host object of a `Parameter<T>`: one parameter of the declaration a
// function value was made from, its name as declared and its type as the
// function value's type gives it. Equal for the same place of the same
// declaration, whichever function value of it was asked.
class ParameterReflection final : public HostObject {
public:
    ParameterReflection(Value function, core::DefinitionId declaration, std::int32_t index, std::string name,
                        core::CoreTypePtr type) noexcept
        : function_(std::move(function)),
          declaration_(std::move(declaration)),
          index_(index),
          name_(std::move(name)),
          type_(std::move(type)) {}

    [[nodiscard]] const Value& function() const noexcept { return function_; }
    [[nodiscard]] const core::DefinitionId& declaration() const noexcept { return declaration_; }
    [[nodiscard]] std::int32_t index() const noexcept { return index_; }
    [[nodiscard]] const std::string& name() const noexcept { return name_; }
    [[nodiscard]] const core::CoreTypePtr& type() const noexcept { return type_; }

    [[nodiscard]] bool hostEquals(const HostObject& other) const override {
        const auto* parameter = dynamic_cast<const ParameterReflection*>(&other);
        return parameter != nullptr && parameter->declaration_ == declaration_ && parameter->index_ == index_;
    }
    [[nodiscard]] std::int32_t hostHash() const override {
        return base::hashCombine(declaration_.hashCode(), index_);
    }

private:
    const Value function_;
    const core::DefinitionId declaration_;
    const std::int32_t index_;
    const std::string name_;
    const core::CoreTypePtr type_;
};

// The host object of a `Constructor<T>`: one constructor of a class, by its
// definition, and the class type it was listed for (`owner`). Equal for the
// same constructor listed for the same type.
class ConstructorReflection final : public HostObject {
public:
    ConstructorReflection(core::CoreTypePtr owner, core::DefinitionId constructor) noexcept
        : owner_(std::move(owner)), constructor_(std::move(constructor)) {}

    [[nodiscard]] const core::CoreTypePtr& owner() const noexcept { return owner_; }
    [[nodiscard]] const core::DefinitionId& constructor() const noexcept { return constructor_; }

    [[nodiscard]] bool hostEquals(const HostObject& other) const override {
        const auto* constructor = dynamic_cast<const ConstructorReflection*>(&other);
        return constructor != nullptr && constructor->constructor_ == constructor_ && *constructor->owner_ == *owner_;
    }
    [[nodiscard]] std::int32_t hostHash() const override {
        return base::hashCombine(constructor_.hashCode(), owner_->hashCode());
    }

private:
    const core::CoreTypePtr owner_;
    const core::DefinitionId constructor_;
};

}  // namespace vesk::truffle::RuntimeValues
