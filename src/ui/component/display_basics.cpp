/*
 * Provides small display widgets: a separator line, a font-drawn icon and a centred placeholder
 * text. An icon literal is looked up in a sorted table, turned into a one-character string and
 * painted with a font that is loaded on first use. Size and literal can change at any time, and
 * either change schedules a repaint.
 */
#include "ui/component/display_basics.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include <QtGui/QFontDatabase>
#include <QtGui/QPainter>

#include "base/failure.hpp"
#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {
namespace {

struct IconEntry {
    std::string_view literal;
    char32_t codePoint;
};

// Sorted by literal; generated at build time from the font's stylesheet.
constexpr IconEntry ICONS[] = {
#include "ui/component/icon_literals.inc"
};

}  // namespace

Divider::Divider(Qt::Orientation orientation) : orientation_(orientation) {
    NodeExtension::of(*this).styleClass().addAll({"separator", "vesk-divider"});
    setOrientation(orientation);
}

void Divider::setOrientation(Qt::Orientation orientation) {
    orientation_ = orientation;
    switch (orientation) {
    case Qt::Horizontal:
        setFrameShape(QFrame::HLine);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        break;
    case Qt::Vertical:
        setFrameShape(QFrame::VLine);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        break;
    }
    setFrameShadow(QFrame::Plain);
}

// The binary search relies on the table's order and yields the first entry not less than the key,
// so an unknown literal may land on a neighbour; the equality test turns that into an empty
// result.
std::optional<char32_t> iconCodePoint(std::string_view literal) noexcept {
    const auto* end = std::end(ICONS);
    const auto* found = std::lower_bound(std::begin(ICONS), end, literal,
                                         [](const IconEntry& entry, std::string_view key) { return entry.literal < key; });
    if (found == end || found->literal != literal) {
        return std::nullopt;
    }
    return found->codePoint;
}

// If loading throws, the static stays uninitialised and the next call tries again.
const QString& Icon::fontFamily() {
    // Registered once per process; the family's name never changes after.
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/vesk/ui/component/fonts/materialdesignicons-webfont.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            throw base::StateError(std::string("The icon font could not be loaded"));
        }
        return families.front();
    }();
    return family;
}

Icon::Icon() {
    NodeExtension::of(*this).styleClass().add("vesk-icon");
    setIconSize(DEFAULT_SIZE);
}

Icon::Icon(const QString& literal) : Icon() { setIconLiteral(literal); }

void Icon::setIconLiteral(const QString& literal) {
    const std::string key = literal.toStdString();
    const std::optional<char32_t> codePoint = iconCodePoint(key);
    // Refused before any field is written, so after a failure the icon keeps its former literal
    // and glyph.
    if (!codePoint) {
        throw base::ArgumentError("Unknown icon literal: " + key);
    }
    literal_ = literal;
    const char32_t glyph[] = {*codePoint};
    // Built from UCS-4 because a code point above U+FFFF takes two UTF-16 units, which a single
    // QChar cannot hold.
    glyph_ = QString::fromUcs4(glyph, 1);
    update();
}

void Icon::setIconSize(int size) {
    // QFont needs a pixel size above zero, so 0 or a negative size becomes 1.
    size_ = std::max(1, size);
    setFixedSize(size_, size_);
    update();
}

void Icon::paintEvent(QPaintEvent*) {
    // No literal has been set yet; returning here also avoids loading the font for a blank icon.
    if (glyph_.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(fontFamily());
    // The glyph's pixel size equals the side of the fixed square, so both scale together.
    font.setPixelSize(size_);
    painter.setFont(font);
    // The colour is read from the palette on every paint, so a palette change shows at the next
    // repaint.
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter, glyph_);
}

Empty::Empty(const QString& description) : label_(new QLabel(description, this)) {
    NodeExtension::of(*this).styleClass().add("vesk-empty");
    NodeExtension::of(*label_).styleClass().add("label");
    label_->setAlignment(Qt::AlignCenter);
    label_->setWordWrap(true);
    insertChild(*label_);
}

}  // namespace vesk::ui::component
