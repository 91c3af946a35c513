/*
 * Turns a small theme description into the text of style variables and puts scenes into a window
 * that uses them. themedWindow() asks SceneTheme::variables() for the text, which writes the
 * general colours first and then calls addTone() for each tone. surfaceTone() works from the other
 * side: it returns declarations that point at those variables by name. The naming pattern in
 * addTone() and the one in surfaceTone() must therefore stay the same.
 */
#include "ui/scenes/scene_theme.hpp"

#include <array>
#include <string_view>

#include <QtWidgets/QVBoxLayout>


namespace vesk::testing {
namespace component = ui::component;
namespace {

// This format drops the alpha channel, so a translucent colour passed through here would come out
// opaque.
std::string hex(const QColor& colour) { return colour.name(QColor::HexRgb).toStdString(); }

struct Tone {
    std::string_view name;
    QColor base;
};

// Moves each channel from the surface towards the tone: amount 0 gives the surface, 1 the tone.
// Adding 0.5 before the cast rounds to the nearest value for amounts in that range. For #16a34a on
// white at 0.14, red is 255 - 32.62 + 0.5 = 222.88, cut to 222, and the whole result is #def2e6.
QColor mix(const QColor& tone, const QColor& surface, double amount) {
    const auto channel = [&](int t, int s) { return static_cast<int>(s + (t - s) * amount + 0.5); };
    return {channel(tone.red(), surface.red()), channel(tone.green(), surface.green()),
            channel(tone.blue(), surface.blue())};
}

// Appends one declaration and keeps what is already there: "canvas" with #f9fafb adds
// "-vesk-canvas: #f9fafb;" and a line break.
void add(std::string& out, std::string_view name, const QColor& colour) {
    out += "-vesk-";
    out += name;
    out += ": " + hex(colour) + ";\n";
}

// One tone's palette: each appearance, selected or not, in each state.
void addTone(std::string& out, const Tone& tone, const SceneTheme& theme) {
    const QColor base = tone.base;
    // A soft tone is the tone washed into the raised surface.
    const QColor soft = mix(base, theme.surfaceRaised, theme.dark ? 0.28 : 0.14);
    // The order matters: the index sets how far a colour is shaded, and index 3 is treated as
    // disabled below.
    constexpr std::array states{"normal", "hovered", "pressed", "disabled"};
    // The suffix changes only the variable's name; selected and unselected entries get the same
    // colours. Two suffixes, four states and twelve entries make 96 variables for each tone.
    for (const char* selected : {"", "-selected"}) {
        for (int s = 0; s < 4; ++s) {
            const std::string state = states[static_cast<std::size_t>(s)];
            // Gives 100, 112 and 124 for the first three states, where 100 leaves the colour
            // unchanged and larger numbers darken it. The disabled state uses fixed greys and the
            // raised surface instead.
            const int shade = 100 + 12 * s;
            const QColor filled = s == 3 ? theme.surfaceRaised.darker(115) : base.darker(shade);
            const QColor text = s == 3 ? QColor("#9ca3af") : QColor("#ffffff");
            // Text in a tone stays readable: lighter than the tone on a dark canvas.
            const QColor ink = s == 3 ? QColor("#9ca3af") : theme.dark ? base.lighter(160 - 10 * s) : base.darker(shade);
            const std::string t = std::string(tone.name);
            add(out, t + "-filled" + selected + "-" + state + "-background", filled);
            add(out, t + "-filled" + selected + "-" + state + "-foreground", text);
            add(out, t + "-filled" + selected + "-" + state + "-border", filled);
            // The soft background darkens more gently, by 100, 106, 112 and 118, while its border
            // stays at 120 in all four states and so remains darker than the fill.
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
    // Written as the theme writes a colour with alpha: "#RRGGBBAA".
    out += dark ? "-vesk-scrim: #0000008c;\n" : "-vesk-scrim: #11182766;\n";
    // Only the neutral tone depends on the theme here; the other six start from the same base in
    // both, and addTone() adapts them to the surface.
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

// For "success" and "soft" the background line reads "-vesk-surface-background:
// -vesk-success-soft-normal-background;". Neither argument is checked, so a tone or appearance
// that addTone() does not write gives a reference to a variable this theme never defines.
std::string surfaceTone(std::string_view tone, std::string_view appearance) {
    const std::string palette = "-vesk-" + std::string(tone) + "-" + std::string(appearance);
    return "-vesk-surface-background: " + palette + "-normal-background;" + "-vesk-surface-foreground: " + palette +
           "-normal-foreground;" + "-vesk-surface-border: " + palette + "-normal-border;" +
           "-vesk-surface-hover: " + palette + "-hovered-background;";
}

// The scene becomes a child of a new page with a margin of 24, and the page is handed to the
// window as owned content. The caller keeps the window alive for as long as it uses the scene, and
// must not delete the scene itself. The theme is read only during the call.
std::unique_ptr<component::App> themedWindow(const SceneTheme& theme, QWidget* scene) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(scene);
    auto window = std::make_unique<component::App>(page, component::ContentOwnership::OWNED);
    window->setThemeCss(theme.variables());
    return window;
}

}  // namespace vesk::testing
