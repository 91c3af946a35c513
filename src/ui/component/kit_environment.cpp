/*
 * Keeps font and motion preferences as one property of a widget's extension, so they are replaced
 * or removed together. Writing and clearing pass through requireNode, which checks the thread
 * before the pointer; reading gives null where the widget has no extension or no entry.
 */
#include "ui/component/kit_environment.hpp"

#include <bit>
#include <cstdint>

#include "base/failure.hpp"
#include "ui/component/component_config.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/ui_thread.hpp"

namespace vesk::ui::component {
namespace {

QWidget& requireNode(QWidget* node) {
    requireFxThread();
    if (node == nullptr) {
        throw base::MissingValueError();
    }
    return *node;
}

}  // namespace

bool KitEnvironment::Preferences::operator==(const Preferences& other) const noexcept {
    // Comparing bits makes 0.0 and -0.0 differ and lets a NaN equal the same NaN, unlike == on
    // doubles.
    return fontFamily_ == other.fontFamily_ &&
           std::bit_cast<std::uint64_t>(fontSize_) == std::bit_cast<std::uint64_t>(other.fontSize_) &&
           motionEnabled_ == other.motionEnabled_;
}

const PropertyKey<KitEnvironment::Preferences>& KitEnvironment::key() {
    static const PropertyKey<Preferences> preferences("kit-environment");
    return preferences;
}

void KitEnvironment::apply(QWidget* node, const std::string& fontFamily, double fontSize, bool motionEnabled) {
    QWidget& widget = requireNode(node);
    const ComponentConfig defaults = ComponentConfig::defaults();
    // Built only for the checks in its constructor, then dropped: a bad font throws here, before
    // the stored preferences are touched. Density, radius and locale merely fill the remaining
    // arguments.
    static_cast<void>(ComponentConfig(fontFamily, fontSize, defaults.density(), defaults.radius(), motionEnabled,
                                      defaults.locale()));
    NodeExtension::of(widget).properties().put(key(), Preferences(fontFamily, fontSize, motionEnabled));
}

void KitEnvironment::clear(QWidget* node) {
    QWidget& widget = requireNode(node);
    if (NodeExtension* extension = NodeExtension::find(widget)) {
        extension->properties().remove(key());
    }
}

const KitEnvironment::Preferences* KitEnvironment::of(const QWidget& node) noexcept {
    const NodeExtension* extension = NodeExtension::find(node);
    return extension == nullptr ? nullptr : extension->properties().get(key());
}

}  // namespace vesk::ui::component
