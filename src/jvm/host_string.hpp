#pragma once

#include <string>
#include <string_view>

#include "jvm/object.hpp"

namespace vesk::jvm {

// A host text: UTF-16 code units, unpaired surrogates allowed.
class String final : public Object {
public:
    explicit String(std::u16string units) : units_(std::move(units)) {}

    [[nodiscard]] static std::shared_ptr<String> of(std::string_view utf8);

    [[nodiscard]] const std::u16string& units() const noexcept { return units_; }
    [[nodiscard]] const Class& hostClass() const noexcept override;
    [[nodiscard]] bool equals(const Object& other) const override;
    [[nodiscard]] std::int32_t hashCode() const override;
    // UTF-8, an unpaired surrogate as U+FFFD.
    [[nodiscard]] std::string toString() const override;

private:
    std::u16string units_;
};

}  // namespace vesk::jvm
