/*
 * Binds the controls that offer a list of options, along with the range slider and the text boxes
 * with suggestions, to host lists and host values. Factories and option setters copy the guest's
 * list into HostValues first and only then touch a widget, so a list that cannot be read changes
 * nothing. The links pair a component link with the small converters at the top: single choices
 * travel as one value, multiple choices and slider bounds as a whole list, and suggestion boxes as
 * text.
 */
#include "ui/binding/option_calls.hpp"

#include <utility>
#include <vector>

#include "jvm/boxes.hpp"
#include "ui/binding/kit_calls.hpp"
#include "ui/binding/ui_classes.hpp"
#include "ui/component/display_factories.hpp"
#include "ui/component/input_adapter.hpp"
#include "ui/component/option_links.hpp"
#include "ui/component/select_builders.hpp"
#include "ui/component/slider_range.hpp"

namespace vesk::ui::binding {
namespace {

// Named functions, because a constructor or a member call cannot itself be handed to
// HostLink::over as a converter.
HostValue valueOf(const jvm::Ref& value) { return HostValue(value); }
jvm::Ref refOf(const HostValue& value) { return value.ref(); }

// A link's list value: none is a null error, another class a cast failure.
std::vector<HostValue> valuesOf(const jvm::Ref& value) { return hostValues(hostListOf(value)); }

// Unpacks a host list of Double boxes in order: a list of 0.2 and 0.8 gives {0.2, 0.8}. An Integer
// box among them is a cast failure. The number of ends is not checked here, so a list of three
// gives a vector of three.
std::vector<double> boundsOf(const jvm::Ref& value) {
    std::vector<double> ends;
    for (const HostValue& end : valuesOf(value)) {
        ends.push_back(unboxed<jvm::Double>(end.ref(), "java.lang.Double"));
    }
    return ends;
}

// The way back from boundsOf: each end gets a Double box, in the same order, in a new list.
jvm::Ref boundsList(const std::vector<double>& ends) {
    std::vector<jvm::Ref> elements;
    elements.reserve(ends.size());
    for (const double end : ends) {
        elements.push_back(jvm::Double::of(end));
    }
    return std::make_shared<jvm::ArrayList>(std::move(elements));
}

// Has jvm::Ref as its return type, where hostText returns a pointer to jvm::String.
jvm::Ref textRef(const QString& text) { return hostText(text); }

}  // namespace

std::shared_ptr<HostNode> segmentedOf(const std::shared_ptr<jvm::List>& items) {
    // The items are read before the widget is made, so a bad list makes none.
    std::vector<HostValue> values = hostValues(items);
    return HostNode::create<HostSegmented>(uiClasses().segmented, std::move(values));
}

void segmentedItems(const std::shared_ptr<HostNode>& control, const std::shared_ptr<jvm::List>& items) {
    // The list is read in full before the component call begins, so a failure keeps the old items.
    component::segmentedItems(&requiredNode<HostSegmented>(control), hostValues(items));
}

std::shared_ptr<HostLink> segmentedLink(const std::shared_ptr<HostNode>& control) {
    return HostLink::over(uiClasses().valueLink, control,
                          component::segmentedValue(&requiredNode<HostSegmented>(control)), valueOf, refOf);
}

std::shared_ptr<HostNode> selectMultipleOf(const std::shared_ptr<jvm::List>& options) {
    const std::vector<HostValue> values = hostValues(options);
    // `values` is captured by reference and lives only until this function returns, so the factory
    // has to run within the call.
    return HostNode::createWith(uiClasses().selectMultiple, [&] { return component::selectMultiple(values); });
}

void multipleOptions(const std::shared_ptr<HostNode>& select, const std::shared_ptr<jvm::List>& options) {
    component::multipleOptions<HostValue>(&requiredNode<HostMultiple>(select), hostValues(options));
}

std::shared_ptr<HostLink> multipleLink(const std::shared_ptr<HostNode>& select) {
    // The whole selection is replaced at each set: the guest's list is read into a vector, and
    // reading the link builds a new list. Changing a list obtained earlier does not change the
    // selection.
    return HostLink::over(uiClasses().selectionLink, select,
                          component::multipleValue<HostValue>(&requiredNode<HostMultiple>(select)), valuesOf, hostList);
}

std::shared_ptr<HostNode> selectSearchableOf(const std::shared_ptr<jvm::List>& options) {
    const std::vector<HostValue> values = hostValues(options);
    return HostNode::createWith(uiClasses().selectSearchable, [&] { return component::selectSearchable(values); });
}

void searchableOptions(const std::shared_ptr<HostNode>& select, const std::shared_ptr<jvm::List>& options) {
    component::searchableOptions<HostValue>(&requiredNode<HostSearchable>(select), hostValues(options));
}

std::shared_ptr<HostNode> searchableSelect(const HostNode& select) {
    // The inner select already exists as part of the searchable one, so its node is borrowed and
    // not created, and it carries the host class of a plain select.
    return HostNode::borrowed(select.as<HostSearchable>().getSelect(), uiClasses().select);
}

void listItems(const std::shared_ptr<HostNode>& list, const std::shared_ptr<jvm::List>& items) {
    component::items(&requiredNode<HostList>(list), hostValues(items));
}

std::shared_ptr<HostLink> listSelection(const std::shared_ptr<HostNode>& list) {
    // One value and not a list, and null has no branch of its own as it has in tableSelection.
    return HostLink::over(uiClasses().selectionLink, list, component::selected(&requiredNode<HostList>(list)),
                          valueOf, refOf);
}

std::shared_ptr<HostNode> transferOf(const std::shared_ptr<jvm::List>& options) {
    std::vector<HostValue> values = hostValues(options);
    return HostNode::create<HostTransfer>(uiClasses().transfer, std::move(values));
}

void transferOptions(const std::shared_ptr<HostNode>& transfer, const std::shared_ptr<jvm::List>& options) {
    component::transferOptions(&requiredNode<HostTransfer>(transfer), hostValues(options));
}

std::shared_ptr<HostLink> transferLink(const std::shared_ptr<HostNode>& transfer) {
    return HostLink::over(uiClasses().selectionLink, transfer,
                          component::transferValue(&requiredNode<HostTransfer>(transfer)), valuesOf, hostList);
}

void listyRows(const HostNode& listy, std::shared_ptr<jvm::Consumer> consumer) {
    HostListy::RowConsumer report;
    // For a null consumer `report` stays empty and is passed on like that; a lambda made here
    // would call through null at the first report.
    if (consumer != nullptr) {
        report = [consumer = std::move(consumer)](const std::vector<HostValue>& items) {
            // Each report builds a new host list, so the guest may keep or change the one it
            // receives.
            consumer->accept(hostList(items));
        };
    }
    listy.as<HostListy>().rows(std::move(report));
}

void sliderRangeBounds(const std::shared_ptr<HostNode>& range, double min, double max) {
    // Both bounds go on as given; their order and range are not checked here.
    component::sliderRangeBounds(&requiredNode<component::Slider::Range>(range), min, max);
}

std::shared_ptr<HostLink> sliderRangeLink(const std::shared_ptr<HostNode>& range) {
    return HostLink::over(uiClasses().selectionLink, range,
                          component::sliderRangeValue(&requiredNode<component::Slider::Range>(range)), boundsOf,
                          boundsList);
}

std::shared_ptr<HostLink> mentionsLink(const std::shared_ptr<HostNode>& mentions) {
    // A null text from the guest sets the empty text, as qtTextOf maps one to the other.
    return HostLink::over(uiClasses().valueLink, mentions,
                          component::mentionsValue(&requiredNode<component::Mentions>(mentions)), qtTextOf, textRef);
}

std::shared_ptr<HostLink> autoCompleteLink(const std::shared_ptr<HostNode>& box) {
    return HostLink::over(uiClasses().valueLink, box,
                          component::autoCompleteValue(&requiredNode<component::AutoComplete>(box)), qtTextOf,
                          textRef);
}

}  // namespace vesk::ui::binding
