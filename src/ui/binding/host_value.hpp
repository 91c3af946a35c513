#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>

#include <QString>

#include "jvm/object.hpp"
#include "ui/component/table_cell_slot.hpp"

namespace vesk::ui::binding {

// A host value as a row or option of the component library's lists: two are
// equal as the host's `equals` says, so a text or record handed in again from
// Vesk (a new host object each time) finds the row it names. None is a value
// too, which the widgets refuse where a row is required.
class HostValue final {
public:
    HostValue() = default;
    explicit HostValue(jvm::Ref value) : value_(std::move(value)) {}

    [[nodiscard]] const jvm::Ref& ref() const noexcept { return value_; }
    explicit operator bool() const noexcept { return value_ != nullptr; }
    // The host's text of the value ("null" for none), as records show it.
    [[nodiscard]] std::string toString() const { return jvm::textOf(value_); }

    friend bool operator==(const HostValue& left, const HostValue& right) {
        return jvm::equalRefs(left.value_, right.value_);
    }

private:
    jvm::Ref value_;
};

// The text an option shows: its value's host text.
[[nodiscard]] inline QString optionText(const HostValue& value) {
    return QString::fromStdString(jvm::textOf(value.ref()));
}

}  // namespace vesk::ui::binding

template <>
struct std::hash<vesk::ui::binding::HostValue> {
    std::size_t operator()(const vesk::ui::binding::HostValue& value) const {
        return value ? static_cast<std::size_t>(value.ref()->hashCode()) : 0;
    }
};

namespace vesk::ui::component {
template <>
inline constexpr bool nullableRow<binding::HostValue> = true;
}  // namespace vesk::ui::component
