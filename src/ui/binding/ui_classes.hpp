/*
 * Declares the table of host classes that the binding code uses to tag its nodes, links and
 * settings, and the conversion from a host enum constant to a C++ one. The table is filled once
 * and reached through uiClasses(), which gives the same constant object to all callers. Comparing
 * classes by pointer is meaningful only while code takes them from there. The conversion depends
 * on the enum classes listing their constants in C++ order.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "jvm/enum_constant.hpp"
#include "jvm/host_class.hpp"

namespace vesk::ui::binding {

// The host classes of the component library's widgets and settings that the
// binding table links, in one application class space.
struct UiClasses {
    // The superclass of the widget classes, directly or through others. Links, settings and plain
    // values do not extend it.
    std::shared_ptr<const jvm::Class> node;
    std::shared_ptr<const jvm::Class> pane;
    // An interface that extends the host's list interface; paneChildren implements it.
    std::shared_ptr<const jvm::Class> observableList;
    std::shared_ptr<const jvm::Class> paneChildren;  // the class of a pane's children list
    std::shared_ptr<const jvm::Class> layoutPane;
    // The first of the enum classes, along with the two alignments, dimensionMode and dockArea
    // below, and contentOwnership and density further down. Their constants are read with
    // settingOf.
    std::shared_ptr<const jvm::Class> layoutMode;
    std::shared_ptr<const jvm::Class> mainAlignment;
    std::shared_ptr<const jvm::Class> crossAlignment;
    std::shared_ptr<const jvm::Class> dimensionMode;
    std::shared_ptr<const jvm::Class> dockArea;
    std::shared_ptr<const jvm::Class> textInputControl;
    std::shared_ptr<const jvm::Class> textField;
    std::shared_ptr<const jvm::Class> passwordField;
    std::shared_ptr<const jvm::Class> input;
    std::shared_ptr<const jvm::Class> button;
    std::shared_ptr<const jvm::Class> contentOwnership;
    std::shared_ptr<const jvm::Class> app;
    // A closable object over a single value. It shares no superclass with selectionLink beyond the
    // object class, so one cannot stand in for the other.
    std::shared_ptr<const jvm::Class> valueLink;
    std::shared_ptr<const jvm::Class> selectionLink;
    std::shared_ptr<const jvm::Class> table;
    std::shared_ptr<const jvm::Class> select;
    std::shared_ptr<const jvm::Class> tag;
    std::shared_ptr<const jvm::Class> avatar;
    std::shared_ptr<const jvm::Class> pagination;
    std::shared_ptr<const jvm::Class> switchControl;
    std::shared_ptr<const jvm::Class> checkbox;
    std::shared_ptr<const jvm::Class> qrCode;
    std::shared_ptr<const jvm::Class> empty;
    std::shared_ptr<const jvm::Class> skeleton;
    std::shared_ptr<const jvm::Class> divider;
    std::shared_ptr<const jvm::Class> icon;
    std::shared_ptr<const jvm::Class> progress;
    std::shared_ptr<const jvm::Class> descriptions;
    std::shared_ptr<const jvm::Class> breadcrumb;
    std::shared_ptr<const jvm::Class> menu;
    std::shared_ptr<const jvm::Class> timeline;
    std::shared_ptr<const jvm::Class> inputNumber;
    std::shared_ptr<const jvm::Class> radio;
    std::shared_ptr<const jvm::Class> rate;
    std::shared_ptr<const jvm::Class> slider;
    std::shared_ptr<const jvm::Class> autoComplete;
    std::shared_ptr<const jvm::Class> colorPicker;
    std::shared_ptr<const jvm::Class> datePicker;
    std::shared_ptr<const jvm::Class> calendar;
    std::shared_ptr<const jvm::Class> carousel;
    std::shared_ptr<const jvm::Class> timePicker;
    std::shared_ptr<const jvm::Class> mentions;
    // A plain object class, not a node, unlike the table it is named after.
    std::shared_ptr<const jvm::Class> tableSortState;
    std::shared_ptr<const jvm::Class> configProvider;
    std::shared_ptr<const jvm::Class> componentConfig;
    std::shared_ptr<const jvm::Class> density;
    std::shared_ptr<const jvm::Class> locale;
    std::shared_ptr<const jvm::Class> localDate;
    std::shared_ptr<const jvm::Class> localTime;
    std::shared_ptr<const jvm::Class> yearMonth;
    std::shared_ptr<const jvm::Class> dateRange;
    // Extends node, not datePicker, although its binary name nests it in DatePicker.
    std::shared_ptr<const jvm::Class> datePickerRange;
    std::shared_ptr<const jvm::Class> stackPane;
    std::shared_ptr<const jvm::Class> overlayAdapter;
    std::shared_ptr<const jvm::Class> noticeHost;
    std::shared_ptr<const jvm::Class> tree;
    // Like treeCheckLink, a class of its own beside selectionLink, not a subclass of it.
    std::shared_ptr<const jvm::Class> treeSelectionLink;
    std::shared_ptr<const jvm::Class> treeCheckLink;
    std::shared_ptr<const jvm::Class> image;
    std::shared_ptr<const jvm::Class> card;
    std::shared_ptr<const jvm::Class> collapse;
    std::shared_ptr<const jvm::Class> statistic;
    std::shared_ptr<const jvm::Class> badge;
    std::shared_ptr<const jvm::Class> anchorHost;
    std::shared_ptr<const jvm::Class> affixHost;
    std::shared_ptr<const jvm::Class> indexLink;
    std::shared_ptr<const jvm::Class> tabs;
    std::shared_ptr<const jvm::Class> steps;
    std::shared_ptr<const jvm::Class> splitter;
    std::shared_ptr<const jvm::Class> alert;
    std::shared_ptr<const jvm::Class> borderBeam;
    std::shared_ptr<const jvm::Class> result;
    std::shared_ptr<const jvm::Class> spin;
    std::shared_ptr<const jvm::Class> watermark;
    std::shared_ptr<const jvm::Class> tableSortLink;
    // Neither this class nor tableCellSlot is closable, unlike tableSortLink.
    std::shared_ptr<const jvm::Class> tableColumnSpec;
    std::shared_ptr<const jvm::Class> tableCellSlot;
    std::shared_ptr<const jvm::Class> typography;
    std::shared_ptr<const jvm::Class> eventHandler;  // an interface: guest functions are its proxies
    std::shared_ptr<const jvm::Class> actionEvent;
    std::shared_ptr<const jvm::Class> segmented;
    std::shared_ptr<const jvm::Class> listView;
    std::shared_ptr<const jvm::Class> list;
    std::shared_ptr<const jvm::Class> transfer;
    std::shared_ptr<const jvm::Class> sliderRange;
    std::shared_ptr<const jvm::Class> dropdown;
    std::shared_ptr<const jvm::Class> cascader;
    std::shared_ptr<const jvm::Class> cascaderItem;
    std::shared_ptr<const jvm::Class> treeSelect;
    std::shared_ptr<const jvm::Class> listy;
    std::shared_ptr<const jvm::Class> upload;
    std::shared_ptr<const jvm::Class> selectMultiple;
    std::shared_ptr<const jvm::Class> selectSearchable;
    std::shared_ptr<const jvm::Class> dropdownHost;  // host objects, not widgets: their nodes are borrowed
    std::shared_ptr<const jvm::Class> floatButtonHost;

    // The classes of the table as a new vector, in no order of inheritance. A field added to the
    // struct must be added to its list too.
    [[nodiscard]] std::vector<std::shared_ptr<const jvm::Class>> all() const;
};

// Builds the table on the first call and returns the same one from then on, so the reference may
// be kept.
[[nodiscard]] const UiClasses& uiClasses();

// A setting's C++ constant from its host constant: the host classes list the
// constants in the C++ order. A setting is required: none is an argument error.
template <class E>
[[nodiscard]] E settingOf(const std::shared_ptr<jvm::Object>& value, const std::string& what) {
    // A dynamic cast of a null pointer gives null, so a missing value and an object that is no
    // enum constant end in the same error, with the caller's name for the setting in its text.
    const auto* constant = dynamic_cast<const jvm::EnumConstant*>(value.get());
    if (constant == nullptr) {
        throw base::ArgumentError(what + " is required");
    }
    // Only the position counts, not the name or the enum class, so the caller must pass a constant
    // of the setting that E mirrors. For example, SPACIOUS is the third constant of Density, has
    // ordinal 2, and becomes the constant of E with value 2.
    return static_cast<E>(constant->ordinal());
}

}  // namespace vesk::ui::binding
