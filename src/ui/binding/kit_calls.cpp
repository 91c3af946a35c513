#include "ui/binding/kit_calls.hpp"

#include <optional>
#include <string>
#include <utility>

#include "jvm/host_failures.hpp"
#include "ui/binding/ui_classes.hpp"
#include "ui/component/display_adapter.hpp"
#include "ui/component/value_link.hpp"

namespace vesk::ui::binding {

component::TextInputControl& textControlOf(const HostNode& node) {
    auto* control = dynamic_cast<component::TextInputControl*>(node.widget());
    if (control == nullptr) {
        throw base::StateError("The widget of " + node.hostClass().binaryName() + " is no text control");
    }
    return *control;
}

std::function<void()> actionOf(std::shared_ptr<jvm::Runnable> action) {
    if (action == nullptr) {
        return {};
    }
    return [action = std::move(action)] { action->run(); };
}

QString qtText(const std::shared_ptr<jvm::String>& text) {
    if (text == nullptr) {
        return {};
    }
    const std::u16string& units = text->units();
    return QString(reinterpret_cast<const QChar*>(units.data()), static_cast<qsizetype>(units.size()));
}

std::optional<QString> optionalText(const std::shared_ptr<jvm::String>& text) {
    return text ? std::optional(qtText(text)) : std::nullopt;
}

QString qtTextOf(const jvm::Ref& value) {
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
    return std::make_shared<jvm::String>(
        std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

std::shared_ptr<HostLink> textLink(const std::shared_ptr<HostNode>& control) {
    if (control == nullptr) {
        throw base::MissingValueError();
    }
    return HostLink::over(uiClasses().valueLink, control, component::valueLinkText(&textControlOf(*control)), qtTextOf,
                          [](const QString& text) -> jvm::Ref { return hostText(text); });
}

std::shared_ptr<HostLink> tableSelection(const std::shared_ptr<HostNode>& table) {
    return HostLink::over(
        uiClasses().selectionLink, table, component::tableSelected(&requiredNode<HostTable>(table)),
        [](const jvm::Ref& value) -> std::optional<HostValue> {
            return value ? std::optional(HostValue(value)) : std::nullopt;
        },
        [](const std::optional<HostValue>& row) -> jvm::Ref { return row ? row->ref() : nullptr; });
}

}  // namespace vesk::ui::binding
