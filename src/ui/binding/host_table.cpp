/*
 * Adapts guest functions, lists and records to the typed table widget, and the widget's reports to
 * host objects. Column specs made here reach the table through sortColumns, over the link that
 * tableSortLink returns. Widget cells go in a round: tableCellSlots registers a consumer, the
 * table reports its slots to it, and the guest answers with tableCellNodes, where a node belongs
 * to a slot by its position. Elements of guest lists are checked for their class before the table
 * gets them.
 */
#include "ui/binding/host_table.hpp"

#include <string_view>
#include <vector>

#include <QHash>
#include <QWidget>

#include "base/failure.hpp"
#include "jvm/host_failures.hpp"
#include "ui/binding/host_sort_state.hpp"
#include "ui/binding/kit_calls.hpp"
#include "ui/binding/ui_classes.hpp"
#include "ui/component/failure_boundary.hpp"
#include "ui/component/table_sort_link.hpp"

namespace vesk::ui::binding {
namespace {

using HostSortLink = component::TableSortLink<HostValue>;

// The elements of a host list, each none or an object of `C` (the host
// class `hostName`): another class is a cast failure, no list a null error.
template <class C>
std::vector<std::shared_ptr<C>> elementsOf(const std::shared_ptr<jvm::List>& list, std::string_view hostName) {
    if (list == nullptr) {
        throw base::MissingValueError();
    }
    std::vector<std::shared_ptr<C>> elements;
    for (const jvm::Ref& element : list->elements()) {
        // The cast gives null both for a null element and for one of another class, so the element
        // itself has to be tested to tell them apart.
        auto typed = std::dynamic_pointer_cast<C>(element);
        if (element != nullptr && typed == nullptr) {
            throw jvm::castFailure(element->hostClass().binaryName(), hostName);
        }
        // A null element keeps its place, since tableCellNodes relies on positions; callers that
        // need a value reject it themselves.
        elements.push_back(std::move(typed));
    }
    return elements;
}

}  // namespace

std::shared_ptr<HostColumnSpec> HostColumnSpec::make(const std::shared_ptr<jvm::String>& id,
                                                     const std::shared_ptr<jvm::String>& heading,
                                                     std::shared_ptr<jvm::Function> display,
                                                     std::shared_ptr<jvm::Comparator> comparator, bool widget) {
    if (id == nullptr || heading == nullptr || display == nullptr) {
        throw base::MissingValueError();
    }
    // Qt asks for a cell's text while it paints, where a failure cannot
    // unwind: the guest's failure is reported and the cell stays empty.
    Spec::Display shown = [display = std::move(display)](const HostValue& row) {
        QString text;
        component::guarded(component::FailureSite::EVENT_HANDLER, [&] {
            const jvm::Ref value = display->apply(row.ref());
            // A null result is tested here because optionText would show it as the word "null".
            text = value ? optionText(HostValue(value)) : QString();
        });
        return text;
    };
    // Stays empty without a comparator: a lambda around a null one would pass for a real order and
    // fail when first called.
    Spec::Comparator order;
    if (comparator != nullptr) {
        order = [comparator = std::move(comparator)](const HostValue& a, const HostValue& b) {
            return comparator->compare(a.ref(), b.ref());
        };
    }
    return std::make_shared<HostColumnSpec>(uiClasses().tableColumnSpec,
                                            Spec(qtText(id), qtText(heading), std::move(shown), std::move(order),
                                                 widget));
}

bool HostCellSlot::equals(const jvm::Object& other) const {
    const auto* slot = dynamic_cast<const HostCellSlot*>(&other);
    return slot != nullptr && slot->slot_ == slot_;
}

std::int32_t HostCellSlot::hashCode() const {
    // A null row hashes to 0, another by its host hashCode, so equal rows held by different
    // objects agree, as equals needs.
    const std::size_t row = std::hash<HostValue>()(slot_.row());
    // Column, index and row are mixed in turn: with a column hash of 2, index 3 and row hash 5 the
    // result is (2 * 31 + 3) * 31 + 5 = 2020.
    return static_cast<std::int32_t>((qHash(slot_.columnId()) * 31U + static_cast<std::size_t>(slot_.index())) * 31U +
                                     row);
}

std::shared_ptr<HostLink> tableSortLink(const std::shared_ptr<HostNode>& table) {
    // The link itself works on an optional typed state. The first lambda converts a guest value to
    // it and the second converts it back; null stands for no sort in both directions.
    return HostLink::over(
        uiClasses().tableSortLink, table, std::make_unique<HostSortLink>(&requiredNode<HostTable>(table)),
        [](const jvm::Ref& value) -> HostSortLink::State {
            if (value == nullptr) {
                return std::nullopt;
            }
            const auto* state = dynamic_cast<const HostSortState*>(value.get());
            if (state == nullptr) {
                throw jvm::castFailure(value->hostClass().binaryName(), "dev.vesklanguage.ui.component.TableSortState");
            }
            return state->state();
        },
        [](const HostSortLink::State& state) -> jvm::Ref {
            // A new object each time, so a guest has to compare states with equals, not by
            // identity.
            return state ? std::make_shared<HostSortState>(uiClasses().tableSortState, *state) : nullptr;
        });
}

void sortColumns(const HostLink& link, const std::shared_ptr<jvm::List>& specs) {
    // The whole list is converted before the link is touched, so a null or foreign element throws
    // while the table still has its old columns.
    std::vector<HostColumnSpec::Spec> columns;
    for (const auto& spec : elementsOf<HostColumnSpec>(specs, "dev.vesklanguage.ui.component.TableColumnSpec")) {
        if (spec == nullptr) {
            throw base::MissingValueError();
        }
        columns.push_back(spec->spec());
    }
    // The link must be one that tableSortLink made, as its inner link is taken as a HostSortLink.
    link.linkAs<HostSortLink>().columns(columns);
}

void tableCellSlots(const HostNode& table, std::shared_ptr<jvm::Consumer> consumer) {
    HostTable::SlotsConsumer report;
    if (consumer != nullptr) {
        // The report's number is dropped here, so the guest never sees it; tableCellNodes asks the
        // table for it instead.
        report = [consumer = std::move(consumer)](const HostTable::Slots& slotList, std::uint64_t) {
            std::vector<jvm::Ref> list;
            list.reserve(slotList.size());
            for (const auto& slot : slotList) {
                list.push_back(std::make_shared<HostCellSlot>(uiClasses().tableCellSlot, slot));
            }
            consumer->accept(std::make_shared<jvm::ArrayList>(std::move(list)));
        };
    }
    // With no consumer an empty function is passed on, which replaces the earlier receiver.
    table.as<HostTable>().cellSlots(std::move(report));
}

void tableCellNodes(const HostNode& table, const std::shared_ptr<jvm::List>& nodes) {
    std::vector<QWidget*> widgets;
    for (const auto& node : elementsOf<HostNode>(nodes, "javafx.scene.Node")) {
        // A null node stays as a null widget so that later ones keep their slots: for [A, none,
        // C], C still answers the third slot. A node whose widget was deleted throws here, before
        // the table is given anything.
        widgets.push_back(node ? &node->as<QWidget>() : nullptr);
    }
    auto& widget = table.as<HostTable>();
    widget.cellNodes(widget.slotGeneration(), widgets);
}

}  // namespace vesk::ui::binding
