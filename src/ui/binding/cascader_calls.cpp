/*
 * Converts between Vesk's host values and the component library's option trees, for both the
 * cascader and the tree select. Item records go in as plain C++ items, while paths and single
 * values travel both ways as variants wrapping host values. The two controls share the item
 * conversion and differ in their links: one carries a list of values, the other a single value.
 */
#include "ui/binding/cascader_calls.hpp"

#include <utility>
#include <vector>

#include <QMetaType>

#include "base/failure.hpp"
#include "jvm/host_failures.hpp"
#include "ui/binding/host_value.hpp"
#include "ui/binding/kit_calls.hpp"
#include "ui/binding/ui_classes.hpp"
#include "ui/component/input_adapter.hpp"
#include "ui/component/option_links.hpp"
#include "ui/component/select_builders.hpp"

namespace vesk::ui::binding {
namespace {

constexpr const char* ITEM_CLASS = "dev.vesklanguage.ui.component.Cascader$Item";

// Copies the item out of each record, so later changes to the host list do not reach the result.
// The first null or foreign element throws, and no partial list gets out.
std::vector<component::Cascader::Item> itemsOf(const std::shared_ptr<jvm::List>& list) {
    std::vector<component::Cascader::Item> items;
    for (const HostValue& element : hostValues(list)) {
        if (element.ref() == nullptr) {
            throw base::MissingValueError();
        }
        const auto* item = dynamic_cast<const HostCascaderItem*>(element.ref().get());
        if (item == nullptr) {
            throw jvm::castFailure(element.ref()->hostClass().binaryName(), ITEM_CLASS);
        }
        items.push_back(item->value());
    }
    return items;
}

// A link's path: a host list of values (none is a null error).
component::Cascader::Path pathOf(const jvm::Ref& value) {
    component::Cascader::Path path;
    for (const HostValue& element : hostValues(hostListOf(value))) {
        // Unlike in an item list, a null element is accepted here and becomes an invalid variant.
        path.push_back(variantOf(element.ref()));
    }
    return path;
}

// The reverse of pathOf: an invalid variant becomes a null element. The list is new on each call,
// so changing it leaves the source path alone.
jvm::Ref pathList(const component::Cascader::Path& path) {
    std::vector<jvm::Ref> elements;
    elements.reserve(path.size());
    for (const QVariant& value : path) {
        elements.push_back(refOf(value));
    }
    return std::make_shared<jvm::ArrayList>(std::move(elements));
}

// An option's variant shows as its value's host text (the cascader names an
// unknown path value by it).
bool registerText() {
    return QMetaType::registerConverter<HostValue, QString>(&optionText);
}

}  // namespace

QVariant variantOf(const jvm::Ref& value) {
    // A function-local static registers the converter once, on the first call and before that call
    // makes its variant.
    static const bool registered = registerText();
    static_cast<void>(registered);
    return value ? QVariant::fromValue(HostValue(value)) : QVariant();
}

jvm::Ref refOf(const QVariant& value) {
    // An invalid variant does not convert to HostValue, so the absent value comes back as null.
    return value.canConvert<HostValue>() ? value.value<HostValue>().ref() : nullptr;
}

// Trees are built from the leaves up: each child record already holds its own converted children,
// so itemsOf needs no recursion.
std::shared_ptr<HostCascaderItem> cascaderItem(const jvm::Ref& value, const std::shared_ptr<jvm::String>& label,
                                               const std::shared_ptr<jvm::List>& children, const bool lazy) {
    return std::make_shared<HostCascaderItem>(
        uiClasses().cascaderItem, component::Cascader::Item(variantOf(value), qtText(label), itemsOf(children), lazy));
}

std::shared_ptr<HostNode> cascaderOf(const std::shared_ptr<jvm::List>& items) {
    // Converted before the node is made, so a bad element fails without creating a cascader.
    std::vector<component::Cascader::Item> options = itemsOf(items);
    return HostNode::create<component::Cascader>(uiClasses().cascader, std::move(options));
}

// The node and the items are both checked before the options are replaced, so a failure leaves the
// old ones in place.
void cascaderOptions(const std::shared_ptr<HostNode>& cascader, const std::shared_ptr<jvm::List>& items) {
    component::cascaderOptions(&requiredNode<component::Cascader>(cascader), itemsOf(items));
}

// pathOf reads the value the guest passes to an update, and pathList builds the list its change
// callback receives.
std::shared_ptr<HostLink> cascaderPathLink(const std::shared_ptr<HostNode>& cascader) {
    return HostLink::over(uiClasses().selectionLink, cascader,
                          component::cascaderPath(&requiredNode<component::Cascader>(cascader)), pathOf, pathList);
}

std::shared_ptr<HostNode> treeSelectOf(const std::shared_ptr<jvm::List>& items) {
    std::vector<component::Cascader::Item> options = itemsOf(items);
    // The lambda refers to the local options, so it must run before this function returns.
    return HostNode::createWith(uiClasses().treeSelect, [&] { return component::treeSelect(options); });
}

void treeOptions(const std::shared_ptr<HostNode>& select, const std::shared_ptr<jvm::List>& items) {
    component::treeOptions(&requiredNode<HostTreeSelect>(select), itemsOf(items));
}

std::shared_ptr<HostLink> treeSelectLink(const std::shared_ptr<HostNode>& select) {
    // One value is chosen instead of a path, so the single-value converters serve here.
    return HostLink::over(uiClasses().selectionLink, select,
                          component::treeSelectValue(&requiredNode<HostTreeSelect>(select)), variantOf, refOf);
}

}  // namespace vesk::ui::binding
