#pragma once

#include <cstdint>
#include <string>

#include "jvm/host_class.hpp"

namespace vesk::jvm {

// A constant of a host enum class. Its enum class owns it: a reference to a
// constant keeps the class alive (see `Class::enumConstant`).
class EnumConstant final : public Object {
public:
    EnumConstant(const Class& owner, std::string name, std::int32_t ordinal)
        : owner_(owner), name_(std::move(name)), ordinal_(ordinal) {}

    [[nodiscard]] const Class& hostClass() const noexcept override { return owner_; }
    [[nodiscard]] std::string toString() const override { return name_; }

    [[nodiscard]] const std::string& name() const noexcept { return name_; }
    [[nodiscard]] std::int32_t ordinal() const noexcept { return ordinal_; }

    // The constant's enum class: its class, or that class's superclass when
    // the constant has a class body of its own.
    [[nodiscard]] const Class& declaringEnum() const noexcept {
        return owner_.isEnum() || !owner_.superclass() ? owner_ : *owner_.superclass();
    }

private:
    const Class& owner_;
    std::string name_;
    std::int32_t ordinal_;
};

}  // namespace vesk::jvm
