#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QWidget>

#include "jvm/collections.hpp"
#include "jvm/host_class.hpp"
#include "ui/binding/host_node.hpp"

namespace vesk::ui::binding {

// A pane's child widgets as a host list (`Pane.getChildren`), in the pane's
// own child order. Adding a node makes the pane the widget's parent, which
// owns it from then on; removing one lets go of it, so the widget lives on
// only while Vesk holds its node. The elements are the widgets' nodes (the
// ones Vesk holds). The list keeps the pane's node; a pane something else
// deleted has no children. UI thread only, as the widgets.
class HostChildren final : public jvm::AbstractList {
public:
    explicit HostChildren(std::shared_ptr<HostNode> pane);

    [[nodiscard]] const jvm::Class& hostClass() const noexcept override;

    [[nodiscard]] std::int32_t size() const override;
    [[nodiscard]] jvm::Ref get(std::int32_t index) const override;
    jvm::Ref set(std::int32_t index, jvm::Ref value) override;
    void add(std::int32_t index, jvm::Ref value) override;
    using jvm::AbstractList::add;
    jvm::Ref removeAt(std::int32_t index) override;

private:
    [[nodiscard]] std::vector<QWidget*> widgets() const;

    std::shared_ptr<HostNode> pane_;
};

// The children of the pane `pane` is the node of.
[[nodiscard]] std::shared_ptr<HostChildren> childrenOf(const HostNode& pane);

}  // namespace vesk::ui::binding
