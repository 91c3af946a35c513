#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <QString>
#include <QWidget>

#include "jvm/collections.hpp"
#include "jvm/functional.hpp"
#include "jvm/host_failures.hpp"
#include "jvm/host_string.hpp"
#include "ui/binding/host_link.hpp"
#include "ui/binding/host_node.hpp"
#include "ui/binding/host_value.hpp"
#include "ui/component/choice_link.hpp"
#include "ui/component/select.hpp"
#include "ui/component/table.hpp"
#include "ui/component/text_input_control.hpp"

// What the binding table's entries of the component library share beyond the
// widgets themselves: required receivers of static members, actions and texts
// from host values, the links over text controls and tables.
namespace vesk::ui::binding {

// The widget of a node argument a member requires: none is a null error.
template <class W>
[[nodiscard]] W& requiredNode(const std::shared_ptr<HostNode>& node) {
    if (node == nullptr) {
        throw base::MissingValueError();
    }
    return node->as<W>();
}

// The scalar in a host box of exactly the class `Box` (a link's value):
// another class is a cast failure naming `hostName`, none a null error.
template <class Box>
[[nodiscard]] auto unboxed(const jvm::Ref& value, std::string_view hostName) {
    if (value == nullptr) {
        throw base::MissingValueError();
    }
    const auto* box = dynamic_cast<const Box*>(value.get());
    if (box == nullptr) {
        throw jvm::castFailure(value->hostClass().binaryName(), hostName);
    }
    return box->value();
}

// The text control of a node: a state error for a node of another widget.
[[nodiscard]] component::TextInputControl& textControlOf(const HostNode& node);

// A guest action as the component library takes it; none stays none.
[[nodiscard]] std::function<void()> actionOf(std::shared_ptr<jvm::Runnable> action);

// A guest consumer of positions as the component library's selection
// callbacks take it: none is a null error.
[[nodiscard]] std::function<void(int)> indexActionOf(std::shared_ptr<jvm::Consumer> onSelect);

// A host text as the widgets hold it; none is the empty text.
[[nodiscard]] QString qtText(const std::shared_ptr<jvm::String>& text);
// A host text where the widget keeps none apart from the empty text.
[[nodiscard]] std::optional<QString> optionalText(const std::shared_ptr<jvm::String>& text);
// A host value that must be a text (a link's value): a class-cast failure for another.
[[nodiscard]] QString qtTextOf(const jvm::Ref& value);
[[nodiscard]] std::shared_ptr<jvm::String> hostText(const QString& text);
// A host text a member requires: none is a null error.
[[nodiscard]] std::string requiredText(const std::shared_ptr<jvm::String>& text);

// The elements of a host list argument, read once at the call (a list of
// none is a null error): as texts (an element of another class is a cast
// failure, none the empty text), as the widgets of nodes (none is a null
// error), as host values.
[[nodiscard]] std::vector<HostValue> hostValues(const std::shared_ptr<jvm::List>& list);
[[nodiscard]] std::vector<QString> textsOf(const std::shared_ptr<jvm::List>& list);
[[nodiscard]] std::vector<QWidget*> widgetsOf(const std::shared_ptr<jvm::List>& list);
// A host value that must be a host list (a link's value, a function's
// result): another object is a cast failure, none stays none.
[[nodiscard]] std::shared_ptr<jvm::List> hostListOf(const jvm::Ref& value);
// A new host list of `values`, in order.
[[nodiscard]] jvm::Ref hostList(const std::vector<HostValue>& values);

// The link over the text of a text control, as the host class `ValueLink`.
[[nodiscard]] std::shared_ptr<HostLink> textLink(const std::shared_ptr<HostNode>& control);

// The links over a control's scalar value: the check box's, radio's and
// switch's selected state as the host class `ValueLink`, the rate's stars and
// the slider's value as `SelectionLink`. A value is a host box of exactly the
// link's type: another class is a cast failure, none a null error.
[[nodiscard]] std::shared_ptr<HostLink> checkboxLink(const std::shared_ptr<HostNode>& box);
[[nodiscard]] std::shared_ptr<HostLink> radioLink(const std::shared_ptr<HostNode>& radio);
[[nodiscard]] std::shared_ptr<HostLink> switchLink(const std::shared_ptr<HostNode>& control);
[[nodiscard]] std::shared_ptr<HostLink> rateLink(const std::shared_ptr<HostNode>& rate);
[[nodiscard]] std::shared_ptr<HostLink> sliderLink(const std::shared_ptr<HostNode>& slider);
// The link of a selected position of `control` as the host class
// `NavigationLayoutAdapter$IndexLink`: the value is an `Integer` box.
[[nodiscard]] std::shared_ptr<HostLink> indexLink(std::shared_ptr<HostNode> control,
                                                  std::unique_ptr<component::ChoiceLink<int>> link);
// The collapse panel's expanded state, as `ValueLink`.
[[nodiscard]] std::shared_ptr<HostLink> collapseLink(const std::shared_ptr<HostNode>& collapse);

// The links over dates, times and colours, as the host class `ValueLink`
// (the colour's as `SelectionLink`). A date is a `java.time.LocalDate`, a
// time a `java.time.LocalTime`, a month a `java.time.YearMonth`, a range a
// `DatePicker$DateRange` (none is "Range cannot be null"), a colour its text
// "#RRGGBBAA"; another class is a cast failure, none no date or time.
[[nodiscard]] std::shared_ptr<HostLink> dateLink(const std::shared_ptr<HostNode>& picker);
[[nodiscard]] std::shared_ptr<HostLink> timeLink(const std::shared_ptr<HostNode>& picker);
[[nodiscard]] std::shared_ptr<HostLink> dateRangeLink(const std::shared_ptr<HostNode>& picker);
[[nodiscard]] std::shared_ptr<HostLink> calendarValueLink(const std::shared_ptr<HostNode>& calendar);
[[nodiscard]] std::shared_ptr<HostLink> calendarMonthLink(const std::shared_ptr<HostNode>& calendar);
[[nodiscard]] std::shared_ptr<HostLink> colorHexLink(const std::shared_ptr<HostNode>& picker);

// A table made from Vesk: its rows are host values.
using HostTable = component::Table<HostValue>;

// Makes the elements of a host list the table's rows: none is a null error.
void tableRows(const std::shared_ptr<HostNode>& table, const std::shared_ptr<jvm::List>& rows);

// A select made from Vesk: its options are host values, those of the list at
// the call (none is a null error).
using HostSelect = component::Select<HostValue>;
[[nodiscard]] std::shared_ptr<HostNode> selectOf(const std::shared_ptr<jvm::List>& options);
// The link over a select's value, as the host class `ValueLink`: none is no value.
[[nodiscard]] std::shared_ptr<HostLink> selectLink(const std::shared_ptr<HostNode>& select);

// The link over a table's selected row, as the host class `SelectionLink`: none
// is no row, on both sides.
[[nodiscard]] std::shared_ptr<HostLink> tableSelection(const std::shared_ptr<HostNode>& table);

}  // namespace vesk::ui::binding
