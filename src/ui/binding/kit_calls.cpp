/*
 * Carries values between the guest's host objects and the types the component library works with,
 * and builds the links a guest uses to read and set a control's value. The plain converters come
 * first, and the links are put together from them. Each link joins a control, the component
 * library's own link over its widget, and a pair of functions: one turns a host value into the
 * widget's type, the other turns it back. Failures for a missing or wrongly typed host value are
 * raised in the first function, before the component link is given anything.
 */
#include "ui/binding/kit_calls.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "jvm/boxes.hpp"
#include "jvm/host_failures.hpp"
#include "ui/binding/host_record.hpp"
#include "ui/binding/ui_classes.hpp"
#include "ui/component/display_adapter.hpp"
#include "ui/component/display_factories.hpp"
#include "ui/component/input_adapter.hpp"
#include "ui/component/select_builders.hpp"
#include "ui/component/value_link.hpp"

namespace vesk::ui::binding {
namespace {

// A link of `W`'s scalar value, made by the component library's `make`.
template <class W, class Link, class Box>
std::shared_ptr<HostLink> scalarLink(std::shared_ptr<const jvm::Class> type, const std::shared_ptr<HostNode>& control,
                                     std::unique_ptr<Link> (*make)(W*), std::string_view hostName,
                                     jvm::Ref (*toHost)(decltype(std::declval<Box>().value()))) {
    // The widget is looked up while the arguments are evaluated, so a missing control throws
    // before HostLink::over is entered. The lambda keeps `hostName` as a view, not a copy, so it
    // must outlive the link; the callers here pass string literals, which do.
    return HostLink::over(std::move(type), control, make(&requiredNode<W>(control)),
                          [hostName](const jvm::Ref& value) { return unboxed<Box>(value, hostName); }, toHost);
}

// The elements of a host list, each as `read` makes it: none is a null error.
template <class Read>
auto elementsOf(const std::shared_ptr<jvm::List>& list, Read read) {
    if (list == nullptr) {
        throw base::MissingValueError();
    }
    // The element type is whatever `read` returns, without reference or const: qtTextOf gives a
    // vector of QString, the lambda of widgetsOf a vector of QWidget*.
    std::vector<std::decay_t<std::invoke_result_t<Read, jvm::Ref>>> values;
    // Order is kept, and the first element that `read` refuses ends the whole call. For a list of
    // a text and an Integer box read by qtTextOf, the text converts, the box throws, and the
    // caller gets no partial vector.
    for (jvm::Ref& element : list->elements()) {
        values.push_back(read(std::move(element)));
    }
    return values;
}

// These three wrappers give the box factories the exact signature scalarLink takes as `toHost`:
// the parameter must be the type that the box's value() returns, and the result a jvm::Ref.
jvm::Ref hostBoolean(bool value) { return jvm::Boolean::of(value); }
jvm::Ref hostInteger(std::int32_t value) { return jvm::integerOf(value); }
jvm::Ref hostDouble(double value) { return jvm::Double::of(value); }

}  // namespace

component::TextInputControl& textControlOf(const HostNode& node) {
    // The cast tests the widget's real type and not the node's host class, so different controls
    // pass as long as they are TextInputControls. A null widget pointer casts to null and ends in
    // the same state error.
    auto* control = dynamic_cast<component::TextInputControl*>(node.widget());
    if (control == nullptr) {
        throw base::StateError("The widget of " + node.hostClass().binaryName() + " is no text control");
    }
    return *control;
}

std::function<void()> actionOf(std::shared_ptr<jvm::Runnable> action) {
    if (action == nullptr) {
        // An empty std::function throws std::bad_function_call when called, so a receiver has to
        // test it first.
        return {};
    }
    // The callback shares ownership of the action, which therefore lives as long as some copy of
    // the callback does.
    return [action = std::move(action)] { action->run(); };
}

std::function<void(int)> indexActionOf(std::shared_ptr<jvm::Consumer> onSelect) {
    // Refused when the callback is registered, so the guest sees the error at its own call and not
    // at a later selection.
    if (onSelect == nullptr) {
        throw base::MissingValueError();
    }
    return [onSelect = std::move(onSelect)](const int index) { onSelect->accept(jvm::integerOf(index)); };
}

QString qtText(const std::shared_ptr<jvm::String>& text) {
    if (text == nullptr) {
        return {};
    }
    const std::u16string& units = text->units();
    // QChar and char16_t are both 16 bits wide, so the units are copied without conversion. The
    // length is passed explicitly, which keeps embedded zero units, and it counts units: a
    // character outside the basic plane counts as two.
    return QString(reinterpret_cast<const QChar*>(units.data()), static_cast<qsizetype>(units.size()));
}

std::optional<QString> optionalText(const std::shared_ptr<jvm::String>& text) {
    // An empty text that is present stays a value here, while null becomes nullopt; qtText alone
    // would make both of them empty.
    return text ? std::optional(qtText(text)) : std::nullopt;
}

QString qtTextOf(const jvm::Ref& value) {
    // This has to come before the cast: a null reference also casts to null, and the failure
    // branch below would then dereference it for its class name.
    if (value == nullptr) {
        return {};
    }
    auto text = std::dynamic_pointer_cast<jvm::String>(value);
    if (text == nullptr) {
        throw jvm::castFailure(value->hostClass().binaryName(), "java.lang.String");
    }
    return qtText(text);
}

std::shared_ptr<jvm::String> hostText(const QString& text) {
    // Copies the UTF-16 units, so a text that came through qtText goes back unchanged. Each call
    // makes a new object, even for equal texts.
    return std::make_shared<jvm::String>(text.toStdU16String());
}

std::string requiredText(const std::shared_ptr<jvm::String>& text) {
    // Only null is refused; an empty text is returned as an empty string.
    if (text == nullptr) {
        throw base::MissingValueError();
    }
    return text->toString();
}

std::vector<HostValue> hostValues(const std::shared_ptr<jvm::List>& list) {
    // Elements are wrapped without a class check, so one list may mix classes.
    return elementsOf(list, [](jvm::Ref element) { return HostValue(std::move(element)); });
}

std::vector<QString> textsOf(const std::shared_ptr<jvm::List>& list) { return elementsOf(list, qtTextOf); }

std::vector<QWidget*> widgetsOf(const std::shared_ptr<jvm::List>& list) {
    // The result holds plain pointers and keeps neither the widgets nor their nodes alive.
    return elementsOf(list, [](const jvm::Ref& element) { return &elementWidget(element); });
}

std::shared_ptr<jvm::List> hostListOf(const jvm::Ref& value) {
    // Null passes through so that the caller decides what it means; elementsOf, for one, turns it
    // into a null error.
    if (value == nullptr) {
        return nullptr;
    }
    auto list = std::dynamic_pointer_cast<jvm::List>(value);
    if (list == nullptr) {
        throw jvm::castFailure(value->hostClass().binaryName(), "java.util.List");
    }
    return list;
}

jvm::Ref hostList(const std::vector<HostValue>& values) {
    std::vector<jvm::Ref> elements;
    elements.reserve(values.size());
    for (const HostValue& value : values) {
        elements.push_back(value.ref());
    }
    // The new list has its own element vector, so adding to it or removing from it leaves `values`
    // as it was.
    return std::make_shared<jvm::ArrayList>(std::move(elements));
}

std::shared_ptr<HostLink> textLink(const std::shared_ptr<HostNode>& control) {
    // Needed here because textControlOf takes a reference; the links that go through requiredNode
    // get this check from it.
    if (control == nullptr) {
        throw base::MissingValueError();
    }
    return HostLink::over(uiClasses().valueLink, control, component::valueLinkText(&textControlOf(*control)), qtTextOf,
                          [](const QString& text) -> jvm::Ref { return hostText(text); });
}

std::shared_ptr<HostLink> checkboxLink(const std::shared_ptr<HostNode>& box) {
    // Boxes are matched by class and never converted: an Integer box holding 1 is a cast failure
    // here, not true.
    return scalarLink<component::Checkbox, component::ValueLink<bool>, jvm::Boolean>(
        uiClasses().valueLink, box, &component::checkboxValue, "java.lang.Boolean", &hostBoolean);
}

std::shared_ptr<HostLink> radioLink(const std::shared_ptr<HostNode>& radio) {
    return scalarLink<component::Radio, component::ValueLink<bool>, jvm::Boolean>(
        uiClasses().valueLink, radio, &component::radioValue, "java.lang.Boolean", &hostBoolean);
}

std::shared_ptr<HostLink> switchLink(const std::shared_ptr<HostNode>& control) {
    return scalarLink<component::Switch, component::ValueLink<bool>, jvm::Boolean>(
        uiClasses().valueLink, control, &component::switchValue, "java.lang.Boolean", &hostBoolean);
}

std::shared_ptr<HostLink> rateLink(const std::shared_ptr<HostNode>& rate) {
    // The stars are an int, so a Double box of 3.0 is refused and not cut to 3.
    return scalarLink<component::Rate, component::SelectionLink<int>, jvm::Integer>(
        uiClasses().selectionLink, rate, &component::rateValue, "java.lang.Integer", &hostInteger);
}

std::shared_ptr<HostLink> sliderLink(const std::shared_ptr<HostNode>& slider) {
    // An Integer box of 5 is not widened; the guest has to pass a Double of 5.0. The host class is
    // chosen apart from the component link's type: this ValueLink shows itself to the guest as a
    // selection link.
    return scalarLink<component::Slider, component::ValueLink<double>, jvm::Double>(
        uiClasses().selectionLink, slider, &component::sliderValue, "java.lang.Double", &hostDouble);
}

std::shared_ptr<HostLink> indexLink(std::shared_ptr<HostNode> control,
                                    std::unique_ptr<component::ChoiceLink<int>> link) {
    // The caller has already built the component link, so the control's widget type is not looked
    // at here; `control` and `link` must belong together.
    return HostLink::over(
        uiClasses().indexLink, std::move(control), std::move(link),
        [](const jvm::Ref& value) { return unboxed<jvm::Integer>(value, "java.lang.Integer"); }, &hostInteger);
}

std::shared_ptr<HostLink> collapseLink(const std::shared_ptr<HostNode>& collapse) {
    return scalarLink<component::Collapse, component::ValueLink<bool>, jvm::Boolean>(
        uiClasses().valueLink, collapse, &component::collapseExpanded, "java.lang.Boolean", &hostBoolean);
}

std::shared_ptr<HostLink> dateLink(const std::shared_ptr<HostNode>& picker) {
    return HostLink::over(uiClasses().valueLink, picker,
                          component::dateValue(&requiredNode<component::DatePicker>(picker)), dateOf, hostDate);
}

std::shared_ptr<HostLink> timeLink(const std::shared_ptr<HostNode>& picker) {
    // The result of recordOf is passed on as it is, so null reaches the picker as no time, unlike
    // in the range and month links, which unwrap it.
    return HostLink::over(
        uiClasses().valueLink, picker, component::timeValue(&requiredNode<component::TimePicker>(picker)),
        [](const jvm::Ref& value) { return recordOf<QTime>(value, "java.time.LocalTime"); }, hostTime);
}

std::shared_ptr<HostLink> dateRangeLink(const std::shared_ptr<HostNode>& picker) {
    return HostLink::over(
        uiClasses().valueLink, picker,
        component::dateRangeValue(&requiredNode<component::DatePicker::Range>(picker)),
        [](const jvm::Ref& value) {
            auto range = recordOf<component::DatePicker::DateRange>(
                value, "dev.vesklanguage.ui.component.DatePicker$DateRange");
            // The component link takes a plain DateRange with no empty state, so null must stop
            // here. It is an argument error with its own text, where calendarMonthLink raises a
            // null error.
            if (!range) {
                throw base::ArgumentError(std::string("Range cannot be null"));
            }
            // Moves the range out of the local holder; a plain `*range` would copy it.
            return *std::move(range);
        },
        [](const component::DatePicker::DateRange& range) -> jvm::Ref { return hostDateRange(range); });
}

std::shared_ptr<HostLink> calendarValueLink(const std::shared_ptr<HostNode>& calendar) {
    return HostLink::over(uiClasses().valueLink, calendar,
                          component::calendarValue(&requiredNode<component::Calendar>(calendar)), dateOf, hostDate);
}

std::shared_ptr<HostLink> calendarMonthLink(const std::shared_ptr<HostNode>& calendar) {
    return HostLink::over(
        uiClasses().valueLink, calendar, component::calendarMonth(&requiredNode<component::Calendar>(calendar)),
        [](const jvm::Ref& value) {
            auto month = recordOf<component::YearMonth>(value, "java.time.YearMonth");
            // A month cannot be cleared through this link, since the component side takes a plain
            // YearMonth.
            if (!month) {
                throw base::MissingValueError();
            }
            return *month;
        },
        hostYearMonth);
}

std::shared_ptr<HostLink> colorHexLink(const std::shared_ptr<HostNode>& picker) {
    // Null becomes the empty text in qtTextOf, and the form of the colour text is not checked here
    // but left to the component link.
    return HostLink::over(uiClasses().selectionLink, picker,
                          component::colorHexValue(&requiredNode<component::ColorPicker>(picker)), qtTextOf,
                          [](const QString& text) -> jvm::Ref { return hostText(text); });
}

void tableRows(const std::shared_ptr<HostNode>& table, const std::shared_ptr<jvm::List>& rows) {
    // Both arguments are evaluated before component::rows is entered, so a null list or a wrong
    // node leaves the table's rows untouched.
    component::rows(&requiredNode<HostTable>(table), hostValues(rows));
}

std::shared_ptr<HostNode> selectOf(const std::shared_ptr<jvm::List>& options) {
    // The options are read before the widget is made, so a bad list makes
    // none; the select keeps its own list, which selectOptions replaces.
    const std::vector<HostValue> values = hostValues(options);
    // The lambda refers to the local `values`, so it may run only during this call and must not be
    // stored.
    return HostNode::createWith(uiClasses().select, [&] { return component::select(values); });
}

std::shared_ptr<HostLink> selectLink(const std::shared_ptr<HostNode>& select) {
    // Null is wrapped in a HostValue like any other value, with no separate empty state as in
    // tableSelection.
    return HostLink::over(
        uiClasses().valueLink, select, component::selectValue(&requiredNode<HostSelect>(select)),
        [](const jvm::Ref& value) { return HostValue(value); }, [](const HostValue& value) { return value.ref(); });
}

std::shared_ptr<HostLink> tableSelection(const std::shared_ptr<HostNode>& table) {
    return HostLink::over(
        uiClasses().selectionLink, table, component::tableSelected(&requiredNode<HostTable>(table)),
        [](const jvm::Ref& value) -> std::optional<HostValue> {
            // The optional keeps "no row" apart from a row's value: null becomes nullopt here, and
            // the lambda below turns nullopt back into null.
            return value ? std::optional(HostValue(value)) : std::nullopt;
        },
        [](const std::optional<HostValue>& row) -> jvm::Ref { return row ? row->ref() : nullptr; });
}

}  // namespace vesk::ui::binding
