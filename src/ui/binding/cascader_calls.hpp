#pragma once

#include <memory>

#include <QVariant>

#include "jvm/collections.hpp"
#include "jvm/host_string.hpp"
#include "ui/binding/host_link.hpp"
#include "ui/binding/host_node.hpp"
#include "ui/binding/host_record.hpp"
#include "ui/component/cascader.hpp"
#include "ui/component/tree_select.hpp"

// The option trees made from Vesk: the cascader and the tree select over
// `Cascader$Item` records, whose values are host values held in the
// component library's variants (none is the absent value). A path or value
// travels back as the host values it holds.
namespace vesk::ui::binding {

using HostCascaderItem = HostRecord<component::Cascader::Item>;
using HostTreeSelect = component::TreeSelect<QVariant>;

// A host value as an option's variant, and back: none is the absent value.
[[nodiscard]] QVariant variantOf(const jvm::Ref& value);
[[nodiscard]] jvm::Ref refOf(const QVariant& value);

// A new option: its children are the `Cascader$Item` records of the list at
// the call (none is a null error, another element a cast failure).
[[nodiscard]] std::shared_ptr<HostCascaderItem> cascaderItem(const jvm::Ref& value,
                                                             const std::shared_ptr<jvm::String>& label,
                                                             const std::shared_ptr<jvm::List>& children, bool lazy);

[[nodiscard]] std::shared_ptr<HostNode> cascaderOf(const std::shared_ptr<jvm::List>& items);
void cascaderOptions(const std::shared_ptr<HostNode>& cascader, const std::shared_ptr<jvm::List>& items);
// The chosen path as `SelectionLink` over host lists of the options' values.
[[nodiscard]] std::shared_ptr<HostLink> cascaderPathLink(const std::shared_ptr<HostNode>& cascader);

[[nodiscard]] std::shared_ptr<HostNode> treeSelectOf(const std::shared_ptr<jvm::List>& items);
void treeOptions(const std::shared_ptr<HostNode>& select, const std::shared_ptr<jvm::List>& items);
// The chosen value as `SelectionLink`: none is no value, on both sides.
[[nodiscard]] std::shared_ptr<HostLink> treeSelectLink(const std::shared_ptr<HostNode>& select);

}  // namespace vesk::ui::binding
