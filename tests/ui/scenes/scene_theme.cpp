#include "ui/scenes/scene_theme.hpp"

#include <array>
#include <string_view>

#include <QtWidgets/QVBoxLayout>

#include "ui/component/node_extension.hpp"
#include "ui/component/style_resolver.hpp"
#include "ui/component/style_resources.hpp"

namespace vesk::testing {
namespace component = ui::component;
namespace {

using component::NodeExtension;

std::string hex(const QColor& colour) { return colour.name(QColor::HexRgb).toStdString(); }

struct Tone {
    std::string_view name;
    QColor base;
};

void add(std::string& out, std::string_view name, const QColor& colour) {
    out += "-vesk-";
    out += name;
    out += ": " + hex(colour) + ";\n";
}

// One tone's palette: each appearance, selected or not, in each state.
void addTone(std::string& out, const Tone& tone, const SceneTheme& theme) {
    const QColor base = tone.base;
    const QColor soft = theme.dark ? base.darker(300) : base.lighter(185);
    constexpr std::array states{"normal", "hovered", "pressed", "disabled"};
    for (const char* selected : {"", "-selected"}) {
        for (int s = 0; s < 4; ++s) {
            const std::string state = states[static_cast<std::size_t>(s)];
            const int shade = 100 + 12 * s;
            const QColor filled = s == 3 ? theme.surfaceRaised.darker(115) : base.darker(shade);
            const QColor text = s == 3 ? QColor("#9ca3af") : QColor("#ffffff");
            // Text in a tone stays readable: lighter than the tone on a dark canvas.
            const QColor ink = s == 3 ? QColor("#9ca3af") : theme.dark ? base.lighter(160 - 10 * s) : base.darker(shade);
            const std::string t = std::string(tone.name);
            add(out, t + "-filled" + selected + "-" + state + "-background", filled);
            add(out, t + "-filled" + selected + "-" + state + "-foreground", text);
            add(out, t + "-filled" + selected + "-" + state + "-border", filled);
            add(out, t + "-soft" + selected + "-" + state + "-background", soft.darker(100 + 6 * s));
            add(out, t + "-soft" + selected + "-" + state + "-foreground", ink);
            add(out, t + "-soft" + selected + "-" + state + "-border", soft.darker(120));
            add(out, t + "-outlined" + selected + "-" + state + "-background", theme.surfaceRaised);
            add(out, t + "-outlined" + selected + "-" + state + "-foreground", ink);
            add(out, t + "-outlined" + selected + "-" + state + "-border", ink);
            add(out, t + "-plain" + selected + "-" + state + "-background", theme.surfaceRaised);
            add(out, t + "-plain" + selected + "-" + state + "-foreground", ink);
            add(out, t + "-plain" + selected + "-" + state + "-border", theme.surfaceRaised);
        }
    }
}

}  // namespace

std::string SceneTheme::variables() const {
    std::string out;
    add(out, "canvas", canvas);
    add(out, "surface", dark ? QColor("#1f2937") : QColor("#f3f4f6"));
    add(out, "surface-raised", surfaceRaised);
    add(out, "text", dark ? QColor("#f3f4f6") : QColor("#111827"));
    add(out, "divider", dark ? QColor("#374151") : QColor("#e5e7eb"));
    add(out, "muted", dark ? QColor("#9ca3af") : QColor("#6b7280"));
    add(out, "outline", dark ? QColor("#4b5563") : QColor("#d1d5db"));
    add(out, "focus", QColor("#3b82f6"));
    const std::array tones{Tone{"neutral", dark ? QColor("#9ca3af") : QColor("#4b5563")},
                           Tone{"primary", QColor("#2563eb")},   Tone{"secondary", QColor("#7c3aed")},
                           Tone{"success", QColor("#16a34a")},   Tone{"warning", QColor("#d97706")},
                           Tone{"danger", QColor("#dc2626")},    Tone{"info", QColor("#0891b2")}};
    for (const Tone& tone : tones) {
        addTone(out, tone, *this);
    }
    return out;
}

SceneTheme lightTheme() { return {false, QColor("#f9fafb"), QColor("#ffffff")}; }

SceneTheme darkTheme() { return {true, QColor("#111827"), QColor("#1f2937")}; }

std::unique_ptr<QWidget> themedRoot(const SceneTheme& theme) {
    auto root = std::make_unique<QWidget>();
    root->setAttribute(Qt::WA_StyledBackground);
    NodeExtension& extension = NodeExtension::of(*root);
    extension.styleClass().add("vesk-root");
    extension.pseudoClassStateChanged("themed", true);
    extension.style().set(theme.variables());
    extension.stylesheets().add(std::string(component::COMPONENTS_STYLESHEET));
    // Stands in for the sheet a provider generates from its configuration
    // (control paddings, card padding at the standard density).
    const std::string configured =
        ".button { -fx-padding: 6 14; }\n.vesk-card { -fx-padding: 24; }\n"
        ".spinner, .combo-box-base { -fx-min-height: 32; -fx-max-height: 32; }\n";
    const auto resolved = component::resolveStyle(
        component::expandedStylesheet(component::COMPONENTS_STYLESHEET) + configured, extension.style().get());
    root->setStyleSheet(QString::fromStdString(resolved.styleSheet));
    auto* layout = new QVBoxLayout(root.get());
    layout->setContentsMargins(24, 24, 24, 24);
    return root;
}

}  // namespace vesk::testing
