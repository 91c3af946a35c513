#pragma once

#include <memory>

#include "jvm/collections.hpp"
#include "ui/binding/host_link.hpp"
#include "ui/binding/host_node.hpp"
#include "ui/binding/host_value.hpp"
#include "jvm/functional.hpp"
#include "ui/component/list.hpp"
#include "ui/component/listy.hpp"
#include "ui/component/segmented.hpp"
#include "ui/component/select_multiple.hpp"
#include "ui/component/transfer.hpp"

// The option controls made from Vesk (segmented control, plain list, transfer,
// range slider) and the links over their choice and over the text of the
// mention and auto-complete fields. Options are host values, those of the
// host list at the call (none is a null error); a link's list values travel
// as new host lists.
namespace vesk::ui::binding {

using HostSegmented = component::Segmented<HostValue>;
using HostList = component::List<HostValue>;
using HostTransfer = component::Transfer<HostValue>;
using HostListy = component::Listy<HostValue>;
using HostMultiple = component::Select<HostValue>::Multiple;
using HostSearchable = component::Select<HostValue>::Searchable;

[[nodiscard]] std::shared_ptr<HostNode> segmentedOf(const std::shared_ptr<jvm::List>& items);
void segmentedItems(const std::shared_ptr<HostNode>& control, const std::shared_ptr<jvm::List>& items);
// The segment chosen, as `ValueLink`: none is no segment, on both sides.
[[nodiscard]] std::shared_ptr<HostLink> segmentedLink(const std::shared_ptr<HostNode>& control);

[[nodiscard]] std::shared_ptr<HostNode> selectMultipleOf(const std::shared_ptr<jvm::List>& options);
void multipleOptions(const std::shared_ptr<HostNode>& select, const std::shared_ptr<jvm::List>& options);
// The chosen options, as `SelectionLink` over host lists.
[[nodiscard]] std::shared_ptr<HostLink> multipleLink(const std::shared_ptr<HostNode>& select);

[[nodiscard]] std::shared_ptr<HostNode> selectSearchableOf(const std::shared_ptr<jvm::List>& options);
void searchableOptions(const std::shared_ptr<HostNode>& select, const std::shared_ptr<jvm::List>& options);
// The select the searchable select made for itself, the same on every call: a
// borrowed node (its searchable select owns it).
[[nodiscard]] std::shared_ptr<HostNode> searchableSelect(const HostNode& select);

void listItems(const std::shared_ptr<HostNode>& list, const std::shared_ptr<jvm::List>& items);
// The selected item, as `SelectionLink`: none is no item, on both sides.
[[nodiscard]] std::shared_ptr<HostLink> listSelection(const std::shared_ptr<HostNode>& list);

[[nodiscard]] std::shared_ptr<HostNode> transferOf(const std::shared_ptr<jvm::List>& options);
void transferOptions(const std::shared_ptr<HostNode>& transfer, const std::shared_ptr<jvm::List>& options);
// The chosen items, as `SelectionLink` over host lists.
[[nodiscard]] std::shared_ptr<HostLink> transferLink(const std::shared_ptr<HostNode>& transfer);

// The virtual list's row consumer: each request is a new host list of the
// items on screen, handed to the guest's consumer (none: no consumer).
void listyRows(const HostNode& listy, std::shared_ptr<jvm::Consumer> consumer);

void sliderRangeBounds(const std::shared_ptr<HostNode>& range, double min, double max);
// [start, end] as a host list of two `Double` boxes, as `SelectionLink`; an
// element of another class is a cast failure, none a null error.
[[nodiscard]] std::shared_ptr<HostLink> sliderRangeLink(const std::shared_ptr<HostNode>& range);

// The typed text of a mention field and of an auto-complete's editor, as `ValueLink`.
[[nodiscard]] std::shared_ptr<HostLink> mentionsLink(const std::shared_ptr<HostNode>& mentions);
[[nodiscard]] std::shared_ptr<HostLink> autoCompleteLink(const std::shared_ptr<HostNode>& box);

}  // namespace vesk::ui::binding
