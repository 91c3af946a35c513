/*
 * Builds the table of host classes that stand for the widgets, links, settings and plain values of
 * the component library. Two small helpers make ordinary classes and enum classes, and one
 * function calls them in an order where a superclass or interface exists before the class that
 * names it. The finished table is kept in a static of uiClasses(), so callers share the same class
 * objects for the life of the process. A new class needs a field in the struct, an entry in the
 * initializer and an entry in all().
 */
#include "ui/binding/ui_classes.hpp"

#include <string_view>
#include <vector>

#include "jvm/collections.hpp"
#include "jvm/library.hpp"
#include "ui/binding/event_handler.hpp"
#include "ui/desktop/layout_enums.hpp"

namespace vesk::ui::binding {
namespace {

// Makes an ordinary class from its binary name, in which a $ sets off a nested class, as in
// Pane$Children. No kind can be passed, so the interfaces of this table are made by direct calls
// to Class::make. With no interfaces given, the class only has what its superclass brings, which
// is how App and Dropdown come to be closable.
std::shared_ptr<const jvm::Class> type(std::string name, std::shared_ptr<const jvm::Class> superclass,
                                       std::vector<std::shared_ptr<const jvm::Class>> interfaces = {}) {
    return jvm::Class::make(
        {.binaryName = std::move(name), .superclass = std::move(superclass), .interfaces = std::move(interfaces)},
        jvm::library().classClass);
}

// Makes an enum class whose constants stand in the order given. That order is a contract:
// settingOf turns a constant into its C++ value by ordinal alone, so with OWNED, EXTERNAL the
// second name must match the C++ constant of value 1. Swapping two names would silently swap their
// meanings. The layout settings take their names from the macro lists of layout_enums.hpp, while
// contentOwnership and density spell them out and must be kept in step by hand. The views are
// copied into strings, so they need not outlive the call.
std::shared_ptr<const jvm::Class> setting(std::string name, std::initializer_list<std::string_view> constants) {
    return jvm::Class::make({.binaryName = std::move(name),
                             .superclass = jvm::library().enumBase,
                             .enumConstants = std::vector<std::string>(constants.begin(), constants.end())},
                            jvm::library().classClass);
}

// Makes the whole table once. Classes that others extend, or that need more than the short helpers
// give, are locals made first; many of the rest are made straight in the returned initializer. A
// class made twice would be two distinct objects, so a shared superclass must be passed on from
// its one local rather than made again by name.
UiClasses made() {
    // The common ancestor of the widget classes here. It must stay unmoved until the last class
    // below is made.
    auto node = type("javafx.scene.Node", jvm::library().object);
    auto pane = type("javafx.scene.layout.Pane", node);
    // Made directly because it is an interface. It extends the list interface, so a class that
    // implements it is also a list to the host.
    auto observableList = jvm::Class::make({.binaryName = "javafx.collections.ObservableList",
                                            .kind = jvm::ClassKind::INTERFACE,
                                            .interfaces = {jvm::collectionClasses().list}},
                                           jvm::library().classClass);
    // The abstract list class is the superclass and the observable list is added as an interface,
    // so a pane's children can be used as either.
    auto paneChildren =
        type("javafx.scene.layout.Pane$Children", jvm::collectionClasses().abstractList, {observableList});
    auto layoutPane = type("dev.vesklanguage.ui.desktop.LayoutPane", pane);
    // Start of the text field chain: PasswordField extends TextField, which extends
    // TextInputControl, which extends Node. A member declared on one of these classes is thereby
    // meant for the ones below it too.
    auto textInputControl = type("javafx.scene.control.TextInputControl", node);
    auto textField = type("javafx.scene.control.TextField", textInputControl);
    auto passwordField = type("javafx.scene.control.PasswordField", textField);
    // A sibling of PasswordField, not its parent: both extend TextField, so a password field is no
    // Input to the host.
    auto input = type("dev.vesklanguage.ui.component.Input", textField);
    // Closable: the binding runtime reports its close as the resource's end.
    auto button = type("dev.vesklanguage.ui.component.Button", node, {jvm::library().autoCloseable});
    // Made as a local because App extends it. App is given no interfaces of its own and is
    // closable through this class.
    auto configProvider =
        type("dev.vesklanguage.ui.component.ConfigProvider", node, {jvm::library().autoCloseable});
    // The window root is its window's configuration provider.
    auto app = type("dev.vesklanguage.ui.component.App", configProvider);
    // Extends Node directly, so in this table a StackPane is not a Pane. OverlayAdapter builds on
    // it and adds the closable interface.
    auto stackPane = type("javafx.scene.layout.StackPane", node);
    auto overlayAdapter =
        type("dev.vesklanguage.ui.component.OverlayAdapter", stackPane, {jvm::library().autoCloseable});
    auto noticeHost = type("dev.vesklanguage.ui.component.NoticeHost", node, {jvm::library().autoCloseable});
    // For plain values and settings that are not nodes: the class has only a name and the object
    // class above it, with no interfaces.
    const auto record = [](const std::string& name) { return type(name, jvm::library().object); };
    // Links are objects, not nodes, and are closable so that a guest can end one as a resource.
    // Each kind of link in the table extends the object class directly; none is a subclass of
    // another.
    auto valueLink =
        type("dev.vesklanguage.ui.component.ValueLink", jvm::library().object, {jvm::library().autoCloseable});
    auto selectionLink =
        type("dev.vesklanguage.ui.component.SelectionLink", jvm::library().object, {jvm::library().autoCloseable});
    auto table = type("dev.vesklanguage.ui.component.Table", node, {jvm::library().autoCloseable});
    auto switchControl = type("dev.vesklanguage.ui.component.Switch", node, {jvm::library().autoCloseable});
    // Makes a component class that extends Node and is not closable; a closable widget goes
    // through type() with the interface named. The superclass stays Node for nested names too, so
    // Select$Multiple does not extend Select. The lambda holds node by reference and is called
    // again inside the returned initializer, so node must still hold its class there.
    const auto widget = [&node](const std::string& name) {
        return type("dev.vesklanguage.ui.component." + name, node);
    };
    auto select = widget("Select");
    auto tag = widget("Tag");
    auto avatar = widget("Avatar");
    auto pagination = widget("Pagination");
    auto checkbox = widget("Checkbox");
    auto qrCode = widget("QRCode");
    auto empty = widget("Empty");
    auto skeleton = widget("Skeleton");
    auto divider = widget("Divider");
    auto icon = widget("Icon");
    auto progress = widget("Progress");
    auto descriptions = widget("Descriptions");
    auto breadcrumb = widget("Breadcrumb");
    auto menu = widget("Menu");
    auto timeline = widget("Timeline");
    auto inputNumber = widget("InputNumber");
    auto radio = widget("Radio");
    auto rate = widget("Rate");
    auto slider = widget("Slider");
    auto autoComplete = widget("AutoComplete");
    auto colorPicker = widget("ColorPicker");
    auto datePicker = widget("DatePicker");
    // Calendar and Carousel do not go through the widget helper, because they carry the closable
    // interface as well.
    auto calendar = type("dev.vesklanguage.ui.component.Calendar", node, {jvm::library().autoCloseable});
    auto carousel = type("dev.vesklanguage.ui.component.Carousel", node, {jvm::library().autoCloseable});
    auto timePicker = widget("TimePicker");
    auto mentions = widget("Mentions");
    auto typography = widget("Typography");
    // A local because List extends it: a component list is therefore also a ListView to the host,
    // while Listy extends Node alone.
    auto listView = type("javafx.scene.control.ListView", node);
    auto list = type("dev.vesklanguage.ui.component.List", listView);
    // A dropdown is a button whose own close also closes its pop-up.
    auto dropdown = type("dev.vesklanguage.ui.component.Dropdown", button);
    // The designated initializers must follow the field order of UiClasses, as C++ requires, and
    // they are evaluated in that order. A field left out would be a null pointer without an error,
    // so a new field needs its entry here. Locals are moved in because nothing below reads them
    // again; an entry that extends one of them must not come after its move.
    return {
        // Copied, not moved: the classes made below in this list extend it.
        .node = node,
        .pane = std::move(pane),
        .observableList = std::move(observableList),
        .paneChildren = std::move(paneChildren),
        .layoutPane = std::move(layoutPane),
        .layoutMode = setting("dev.vesklanguage.ui.desktop.LayoutMode", {VESK_LAYOUT_MODES(VESK_CONSTANT_NAME)}),
        .mainAlignment = setting("dev.vesklanguage.ui.desktop.MainAlignment", {VESK_MAIN_ALIGNMENTS(VESK_CONSTANT_NAME)}),
        .crossAlignment = setting("dev.vesklanguage.ui.desktop.CrossAlignment", {VESK_CROSS_ALIGNMENTS(VESK_CONSTANT_NAME)}),
        .dimensionMode = setting("dev.vesklanguage.ui.desktop.DimensionMode", {VESK_DIMENSION_MODES(VESK_CONSTANT_NAME)}),
        .dockArea = setting("dev.vesklanguage.ui.desktop.DockArea", {VESK_DOCK_AREAS(VESK_CONSTANT_NAME)}),
        .textInputControl = std::move(textInputControl),
        .textField = std::move(textField),
        .passwordField = std::move(passwordField),
        .input = std::move(input),
        .button = std::move(button),
        // In the order of `component::ContentOwnership`.
        .contentOwnership = setting("dev.vesklanguage.ui.component.ContentOwnership", {"OWNED", "EXTERNAL"}),
        .app = std::move(app),
        .valueLink = std::move(valueLink),
        .selectionLink = std::move(selectionLink),
        .table = std::move(table),
        .select = std::move(select),
        .tag = std::move(tag),
        .avatar = std::move(avatar),
        .pagination = std::move(pagination),
        .switchControl = std::move(switchControl),
        .checkbox = std::move(checkbox),
        .qrCode = std::move(qrCode),
        .empty = std::move(empty),
        .skeleton = std::move(skeleton),
        .divider = std::move(divider),
        .icon = std::move(icon),
        .progress = std::move(progress),
        .descriptions = std::move(descriptions),
        .breadcrumb = std::move(breadcrumb),
        .menu = std::move(menu),
        .timeline = std::move(timeline),
        .inputNumber = std::move(inputNumber),
        .radio = std::move(radio),
        .rate = std::move(rate),
        .slider = std::move(slider),
        .autoComplete = std::move(autoComplete),
        .colorPicker = std::move(colorPicker),
        .datePicker = std::move(datePicker),
        .calendar = std::move(calendar),
        .carousel = std::move(carousel),
        .timePicker = std::move(timePicker),
        .mentions = std::move(mentions),
        .tableSortState = record("dev.vesklanguage.ui.component.TableSortState"),
        .configProvider = std::move(configProvider),
        .componentConfig = record("dev.vesklanguage.ui.component.ComponentConfig"),
        // In the order of `component::ComponentConfig::Density`.
        .density =
            setting("dev.vesklanguage.ui.component.ComponentConfig$Density", {"COMPACT", "STANDARD", "SPACIOUS"}),
        .locale = record("java.util.Locale"),
        .localDate = record("java.time.LocalDate"),
        .localTime = record("java.time.LocalTime"),
        .yearMonth = record("java.time.YearMonth"),
        .dateRange = record("dev.vesklanguage.ui.component.DatePicker$DateRange"),
        .datePickerRange = widget("DatePicker$Range"),
        .stackPane = std::move(stackPane),
        .overlayAdapter = std::move(overlayAdapter),
        .noticeHost = std::move(noticeHost),
        .tree = widget("Tree"),
        .treeSelectionLink = type("dev.vesklanguage.ui.component.TreeSelectionLink", jvm::library().object,
                                  {jvm::library().autoCloseable}),
        .treeCheckLink =
            type("dev.vesklanguage.ui.component.TreeCheckLink", jvm::library().object, {jvm::library().autoCloseable}),
        .image = widget("Image"),
        .card = widget("Card"),
        .collapse = type("dev.vesklanguage.ui.component.Collapse", node, {jvm::library().autoCloseable}),
        .statistic = type("dev.vesklanguage.ui.component.Statistic", node, {jvm::library().autoCloseable}),
        .badge = widget("Badge"),
        .anchorHost = type("dev.vesklanguage.ui.component.NavigationLayoutAdapter$AnchorHost", node,
                           {jvm::library().autoCloseable}),
        .affixHost =
            type("dev.vesklanguage.ui.component.FeedbackAdapter$AffixHost", node, {jvm::library().autoCloseable}),
        .indexLink = type("dev.vesklanguage.ui.component.NavigationLayoutAdapter$IndexLink", jvm::library().object,
                          {jvm::library().autoCloseable}),
        .tabs = widget("Tabs"),
        .steps = widget("Steps"),
        .splitter = widget("Splitter"),
        .alert = widget("Alert"),
        .borderBeam = type("dev.vesklanguage.ui.component.BorderBeam", node, {jvm::library().autoCloseable}),
        .result = widget("Result"),
        .spin = widget("Spin"),
        .watermark = widget("Watermark"),
        .tableSortLink = type("dev.vesklanguage.ui.component.TableSortLink", jvm::library().object,
                              {jvm::library().autoCloseable}),
        .tableColumnSpec = type("dev.vesklanguage.ui.component.TableColumnSpec", jvm::library().object),
        .tableCellSlot = type("dev.vesklanguage.ui.component.TableCellSlot", jvm::library().object),
        .typography = std::move(typography),
        .eventHandler = jvm::Class::make({.binaryName = "javafx.event.EventHandler",
                                          .kind = jvm::ClassKind::INTERFACE,
                                          .methods = {&eventHandlerHandle},
                                          .proxyMaker = &jvm::makeProxyOf<EventHandlerProxy>},
                                         jvm::library().classClass),
        .actionEvent = type("javafx.event.ActionEvent", jvm::library().object),
        .segmented = widget("Segmented"),
        .listView = std::move(listView),
        .list = std::move(list),
        .transfer = widget("Transfer"),
        .sliderRange = widget("Slider$Range"),
        .dropdown = std::move(dropdown),
        .cascader = widget("Cascader"),
        .cascaderItem = record("dev.vesklanguage.ui.component.Cascader$Item"),
        .treeSelect = widget("TreeSelect"),
        .listy = type("dev.vesklanguage.ui.component.Listy", node, {jvm::library().autoCloseable}),
        .upload = type("dev.vesklanguage.ui.component.Upload", node, {jvm::library().autoCloseable}),
        .selectMultiple = widget("Select$Multiple"),
        .selectSearchable = widget("Select$Searchable"),
        .dropdownHost = type("dev.vesklanguage.ui.component.NavigationLayoutAdapter$DropdownHost",
                             jvm::library().object, {jvm::library().autoCloseable}),
        .floatButtonHost = type("dev.vesklanguage.ui.component.NavigationLayoutAdapter$FloatButtonHost",
                                jvm::library().object, {jvm::library().autoCloseable}),
    };
}

}  // namespace

// Copies the pointers of the table into a new vector, kept in step with the fields by hand: a
// field missing here is simply absent from the result, with no compile error. The order is neither
// that of the struct nor one of superclasses first. App, for example, stands well before
// ConfigProvider, which it extends, so a caller must not rely on a class coming after its
// superclass.
std::vector<std::shared_ptr<const jvm::Class>> UiClasses::all() const {
    return {node,     pane, observableList, paneChildren, layoutPane, layoutMode, mainAlignment, crossAlignment,
            dimensionMode, dockArea, textInputControl, textField, input, button,
            contentOwnership, app, valueLink, tableSortState, passwordField, selectionLink, table, select,
            tag, avatar, pagination, switchControl, checkbox, qrCode, empty, skeleton, divider, icon, progress,
            descriptions, breadcrumb, menu, timeline, inputNumber, radio, rate, slider, autoComplete, colorPicker,
            datePicker, calendar, carousel, timePicker, mentions, configProvider, componentConfig, density, locale,
            localDate, localTime, yearMonth, dateRange, datePickerRange, stackPane, overlayAdapter, noticeHost,
            tree, treeSelectionLink, treeCheckLink, image, card, collapse, statistic, badge,
            anchorHost, affixHost, indexLink, tabs, steps, splitter, alert, borderBeam, result, spin, watermark,
            tableSortLink, tableColumnSpec, tableCellSlot, typography, eventHandler, actionEvent, segmented,
            listView, list, transfer, sliderRange, dropdown, cascader, cascaderItem, treeSelect, listy, upload,
            selectMultiple, selectSearchable, dropdownHost, floatButtonHost};
}

// Hands out the one table by reference, valid until the process ends its statics.
const UiClasses& uiClasses() {
    // Built on the first call, not at program start, so the library and collection classes it
    // draws on are asked for only then. The language lets one thread build it while others wait;
    // if building throws, the next call tries again.
    static const UiClasses classes = made();
    return classes;
}

}  // namespace vesk::ui::binding
