#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <QtCore/QString>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>

#include "ui/component/failure_boundary.hpp"
#include "ui/component/stack_pane.hpp"

namespace vesk::ui::component {

// A separator line ("vesk-divider"), horizontal unless given.
class Divider final : public Guarded<QFrame> {
public:
    explicit Divider(Qt::Orientation orientation = Qt::Horizontal);

    void setOrientation(Qt::Orientation orientation);
    [[nodiscard]] Qt::Orientation orientation() const noexcept { return orientation_; }

private:
    Qt::Orientation orientation_;
};

// The code point of a Material Design Icons literal ("mdi2z-zodiac-virgo"),
// or none for an unknown one.
[[nodiscard]] std::optional<char32_t> iconCodePoint(std::string_view literal) noexcept;

// A glyph of the Material Design Icons webfont ("vesk-icon"), 16 pixels
// unless sized, in the text colour. It paints the glyph itself, so no style
// sheet's font reaches it.
class Icon final : public Guarded<QWidget> {
public:
    static constexpr int DEFAULT_SIZE = 16;

    // Without a literal, nothing is drawn.
    Icon();
    // An unknown literal is an argument error ("Unknown icon literal: " and
    // the literal).
    explicit Icon(const QString& literal);

    // The same error for an unknown literal; the icon keeps its glyph.
    void setIconLiteral(const QString& literal);
    [[nodiscard]] const QString& iconLiteral() const noexcept { return literal_; }
    void setIconSize(int size);
    [[nodiscard]] int iconSize() const noexcept { return size_; }

    // The webfont's family, registered with the font database on first use.
    [[nodiscard]] static const QString& fontFamily();

    [[nodiscard]] QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString literal_;
    QString glyph_;
    int size_ = DEFAULT_SIZE;
};

// The empty-state placeholder ("vesk-empty"): its description, centred.
class Empty final : public StackPane {
public:
    explicit Empty(const QString& description = {});

    void setDescription(const QString& description) { label_->setText(description); }
    [[nodiscard]] QLabel& label() const noexcept { return *label_; }

private:
    QLabel* label_;
};

}  // namespace vesk::ui::component
