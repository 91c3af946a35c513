#pragma once

#include <optional>
#include <string_view>

#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

namespace vesk::ui::component {

// What Qt style sheets cannot draw without images the controls paint in the
// theme's colours over or instead of Qt's own, only inside a themed scope.

// A colour in the design's syntax: what Qt reads, except that "#RRGGBBAA"
// is red, green, blue and then alpha (Qt takes eight digits as
// "#AARRGGBB"). Invalid when the text is no colour.
[[nodiscard]] QColor cssColour(const QString& text);

// The looked-up colour `name` as it stands at `widget`; none outside a
// themed scope or when the theme lacks it.
[[nodiscard]] std::optional<QColor> themedColour(const QWidget& widget, std::string_view name);

// What an indicator shows inside its box.
enum class IndicatorMark { NONE, CHECK, DASH, DOT };

// Paints a check box's box or a radio's circle in `box` over Qt's own.
// Nothing happens, and false is returned, when `control` is disabled, in no
// themed scope, or the theme lacks the colours.
bool paintThemedIndicator(QWidget& control, const QRect& box, bool round, bool selected, IndicatorMark mark);
// The same with a painter already open, as an item delegate has one: the
// theme is read at `control`, which paints; false without a theme.
bool paintThemedIndicator(const QWidget& control, QPainter& painter, const QRect& box, bool round, bool selected,
                          IndicatorMark mark);

// Paints a slider's track through `groove` and its thumb filling `handle`
// (divider and primary colours), instead of Qt's; false as above.
bool paintThemedSlider(QWidget& slider, QPainter& painter, const QRect& groove, const QRect& handle);
// Paints only the thumb; false as above.
bool paintThemedSliderThumb(QWidget& slider, QPainter& painter, const QRect& handle);
// The themed track's band from x `from` to `to`: 4 high on the middle line
// of the thumb `handle`.
[[nodiscard]] QRectF sliderTrack(const QRect& handle, double from, double to);

}  // namespace vesk::ui::component
