#include "ui/binding/ui_classes.hpp"

#include <string_view>

#include "jvm/library.hpp"
#include "ui/desktop/layout_enums.hpp"

namespace vesk::ui::binding {
namespace {

std::shared_ptr<const jvm::Class> type(std::string name, std::shared_ptr<const jvm::Class> superclass) {
    return jvm::Class::make({.binaryName = std::move(name), .superclass = std::move(superclass)},
                            jvm::library().classClass);
}

std::shared_ptr<const jvm::Class> setting(std::string name, std::initializer_list<std::string_view> constants) {
    return jvm::Class::make({.binaryName = "dev.vesklanguage.ui.desktop." + std::move(name),
                             .superclass = jvm::library().enumBase,
                             .enumConstants = std::vector<std::string>(constants.begin(), constants.end())},
                            jvm::library().classClass);
}

UiClasses made() {
    auto node = type("javafx.scene.Node", jvm::library().object);
    auto layoutPane = type("dev.vesklanguage.ui.desktop.LayoutPane", node);
    return {
        .node = std::move(node),
        .layoutPane = std::move(layoutPane),
        .layoutMode = setting("LayoutMode", {VESK_LAYOUT_MODES(VESK_CONSTANT_NAME)}),
        .mainAlignment = setting("MainAlignment", {VESK_MAIN_ALIGNMENTS(VESK_CONSTANT_NAME)}),
        .crossAlignment = setting("CrossAlignment", {VESK_CROSS_ALIGNMENTS(VESK_CONSTANT_NAME)}),
        .dimensionMode = setting("DimensionMode", {VESK_DIMENSION_MODES(VESK_CONSTANT_NAME)}),
        .dockArea = setting("DockArea", {VESK_DOCK_AREAS(VESK_CONSTANT_NAME)}),
    };
}

}  // namespace

std::vector<std::shared_ptr<const jvm::Class>> UiClasses::all() const {
    return {node, layoutPane, layoutMode, mainAlignment, crossAlignment, dimensionMode, dockArea};
}

const UiClasses& uiClasses() {
    static const UiClasses classes = made();
    return classes;
}

}  // namespace vesk::ui::binding
