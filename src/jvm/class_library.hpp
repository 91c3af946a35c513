#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "jvm/enum_constant.hpp"
#include "jvm/functional.hpp"
#include "jvm/host_class.hpp"

// Members of the host class library that the binding table calls and the
// object model itself does not need: an optional value and the days of the week.
namespace vesk::jvm {

struct ClassLibrary {
    std::shared_ptr<const Class> optional;   // java.util.Optional
    std::shared_ptr<const Class> dayOfWeek;  // enum java.time.DayOfWeek, MONDAY first
    [[nodiscard]] std::vector<std::shared_ptr<const Class>> all() const { return {optional, dayOfWeek}; }
};

// Built once, on first use, and never changed.
[[nodiscard]] const ClassLibrary& classLibrary();

// A value that may be absent; immutable.
class Optional final : public Object {
public:
    [[nodiscard]] static std::shared_ptr<Optional> of(Ref value);  // none is a missing value
    [[nodiscard]] static std::shared_ptr<Optional> ofNullable(Ref value);

    explicit Optional(Ref value) : value_(std::move(value)) {}
    [[nodiscard]] const Class& hostClass() const noexcept override { return *classLibrary().optional; }

    [[nodiscard]] bool isPresent() const noexcept { return value_ != nullptr; }
    // The value; an absent one fails "No value present".
    [[nodiscard]] const Ref& get() const;
    [[nodiscard]] Ref orElse(Ref other) const { return value_ != nullptr ? value_ : std::move(other); }
    // Calls `action` with the value when there is one; a missing action is a missing value.
    void ifPresent(const std::shared_ptr<Consumer>& action) const;

private:
    Ref value_;
};

// The day's number, Monday 1 to Sunday 7.
[[nodiscard]] std::int32_t dayOfWeekValue(const EnumConstant& day);
// The day of that number; other numbers fail "Invalid value for DayOfWeek: " + number.
[[nodiscard]] Ref dayOfWeekOf(std::int32_t value);

}  // namespace vesk::jvm
