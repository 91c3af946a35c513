#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include "ui/component/closeable.hpp"
#include "ui/component/configuration_connection.hpp"
#include "ui/component/failure_boundary.hpp"
#include "ui/component/property.hpp"

namespace vesk::ui::component {

// The outcome of an operation: a large bold title, a wrapping description
// and the action nodes under them, centred in a column 12 apart.
class Result final : public Guarded<QWidget> {
public:
    static constexpr int SPACING = 12;
    static constexpr int TITLE_SIZE = 24;

    Result(const QString& title, const QString& description, const std::vector<QWidget*>& actions = {});

    void setTitle(const QString& title) { titleLabel_->setText(title); }
    void setDescription(const QString& description) { descriptionLabel_->setText(description); }
    // The actions after the two labels, in order; the ones replaced leave
    // (parent cleared). A null node is a null error.
    void setActions(const std::vector<QWidget*>& actions);

    [[nodiscard]] QLabel& titleLabel() const noexcept { return *titleLabel_; }
    [[nodiscard]] QLabel& descriptionLabel() const noexcept { return *descriptionLabel_; }
    // The labels and the actions, top to bottom.
    [[nodiscard]] std::vector<QWidget*> children() const;

private:
    QLabel* titleLabel_;
    QLabel* descriptionLabel_;
    std::vector<QWidget*> actions_;
};

// A number as the statistic shows it: an integer or a double.
using StatisticNumber = std::variant<std::int64_t, double>;

// The locale's general number form: its grouping (groups of three) and
// decimal separators, at most three fraction digits, rounded half-even on the
// number's exact value ("1,234,567" in en-US, "1.234.567" in de-DE).
[[nodiscard]] QString formatStatisticNumber(const StatisticNumber& value, const QLocale& locale);

// A caption ("vesk-statistic-title") over a value ("vesk-statistic-value")
// written in the locale of the effective configuration; it follows that
// locale until close(), and its value always.
class Statistic final : public Guarded<QWidget>, public Closeable {
public:
    Statistic(const QString& title, StatisticNumber value);

    [[nodiscard]] const StatisticNumber& getValue() const noexcept { return value_.get(); }
    void setValue(StatisticNumber value) { value_.set(value); }
    [[nodiscard]] Property<StatisticNumber>& valueProperty() noexcept { return value_; }

    void render();
    void close() override { connection_.close(); }

    [[nodiscard]] QLabel& titleLabel() const noexcept { return *titleLabel_; }
    [[nodiscard]] QLabel& valueLabel() const noexcept { return *valueLabel_; }

private:
    QLabel* titleLabel_;
    QLabel* valueLabel_;
    Property<StatisticNumber> value_{this, "value", StatisticNumber{std::int64_t{0}}};
    ConfigurationConnection connection_{this, [this] { render(); }};
};

}  // namespace vesk::ui::component
