#pragma once

#include <memory>

#include "jvm/host_class.hpp"
#include "jvm/host_string.hpp"
#include "jvm/object.hpp"
#include "ui/component/table_sort_state.hpp"

namespace vesk::ui::binding {

// A table's sort state as a host value: equal to another of equal state, as
// the record it stands for.
class HostSortState final : public jvm::Object {
public:
    HostSortState(std::shared_ptr<const jvm::Class> type, component::TableSortState state)
        : type_(std::move(type)), state_(std::move(state)) {}

    // A state of `columnId` (any text, the empty one too; none is a null error).
    [[nodiscard]] static std::shared_ptr<HostSortState> make(const std::shared_ptr<jvm::String>& columnId,
                                                             bool descending);

    [[nodiscard]] const jvm::Class& hostClass() const noexcept override { return *type_; }
    [[nodiscard]] const component::TableSortState& state() const noexcept { return state_; }

    [[nodiscard]] bool equals(const jvm::Object& other) const override;
    [[nodiscard]] std::int32_t hashCode() const override;
    [[nodiscard]] std::string toString() const override { return state_.toString(); }

private:
    std::shared_ptr<const jvm::Class> type_;
    component::TableSortState state_;
};

}  // namespace vesk::ui::binding
