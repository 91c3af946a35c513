/*
 * Lays out an outcome panel and a captioned number, and writes that number in a locale's form.
 * Statistic::render() passes its value to formatStatisticNumber(), which groups an integer's
 * digits directly but sends a finite double through roundedDigits() first. Result keeps its
 * actions between the description and the trailing stretch of its column, and actions_ records
 * which widgets to take out at the next change.
 */
#include "ui/component/result.hpp"

#include <charconv>
#include <cmath>
#include <string>

#include <QtWidgets/QVBoxLayout>

#include "base/failure.hpp"
#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {

Result::Result(const QString& title, const QString& description, const std::vector<QWidget*>& actions)
    : titleLabel_(new QLabel(title, this)), descriptionLabel_(new QLabel(description, this)) {
    NodeExtension::of(*titleLabel_).styleClass().add("label");
    NodeExtension::of(*descriptionLabel_).styleClass().add("label");
    QFont titleFont = titleLabel_->font();
    titleFont.setPixelSize(TITLE_SIZE);
    titleFont.setBold(true);
    titleLabel_->setFont(titleFont);
    titleLabel_->setAlignment(Qt::AlignCenter);
    descriptionLabel_->setWordWrap(true);
    descriptionLabel_->setAlignment(Qt::AlignCenter);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(SPACING);
    // Centred between two stretches; the labels take the whole width and
    // centre their text, as a wrapping label given only its own width would
    // not get the height it needs.
    column->addStretch();
    column->addWidget(titleLabel_);
    column->addWidget(descriptionLabel_);
    column->addStretch();
    setActions(actions);
}

// Replaced actions are not deleted: with the parent cleared, Qt no longer destroys them along with
// the panel, so that falls to whoever holds them. Nulls are looked for before the first insertion,
// so a failure never leaves part of the new list in the column.
void Result::setActions(const std::vector<QWidget*>& actions) {
    auto& column = static_cast<QVBoxLayout&>(*layout());
    for (QWidget* old : actions_) {
        column.removeWidget(old);
        old->setParent(nullptr);
    }
    actions_.clear();
    for (QWidget* action : actions) {
        if (action == nullptr) {
            throw base::MissingValueError();
        }
    }
    actions_ = actions;
    for (QWidget* action : actions_) {
        // The last item is the trailing stretch, so each action lands just above it and the order
        // is kept: with no actions yet the count is 4 and the first goes to index 3, the second to
        // index 4.
        column.insertWidget(column.count() - 1, action, 0, Qt::AlignHCenter);
        // Changing a widget's parent hides it, so an action taken out above and passed in again
        // has to be shown.
        action->show();
    }
}

std::vector<QWidget*> Result::children() const {
    std::vector<QWidget*> nodes{titleLabel_, descriptionLabel_};
    nodes.insert(nodes.end(), actions_.begin(), actions_.end());
    return nodes;
}

namespace {

// "1234567" -> "1,234,567" with the locale's separator.
QString grouped(std::string_view digits, const QString& separator) {
    QString out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A separator goes where the digits left are a multiple of three: in "1234567" before
        // index 1 (six left) and index 4 (three left). The test for i > 0 keeps "123" from
        // starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out += separator;
        }
        out += QChar(digits[i]);
    }
    return out;
}

// The exact decimal digits of `magnitude` rounded half-even to three
// fraction digits, without trailing fraction zeros: {integer, fraction}.
std::pair<std::string, std::string> roundedDigits(double magnitude) {
    // A double has at most 1074 fraction digits; 1100 keeps the expansion exact.
    std::string text(1500, '\0');
    // The buffer suffices for every finite double: at most 309 integer digits, the point and 1100
    // fraction digits make 1410 characters. The fixed precision also ensures that a point and more
    // than three fraction digits are there for the cuts below. Infinity and NaN must not get here.
    const auto written = std::to_chars(text.data(), text.data() + text.size(), magnitude, std::chars_format::fixed, 1100);
    text.resize(static_cast<std::size_t>(written.ptr - text.data()));
    const std::size_t point = text.find('.');
    std::string integer = text.substr(0, point);
    std::string fraction = text.substr(point + 1, 3);
    const std::string rest = text.substr(point + 4);
    // The digits from the fourth fraction place on decide the rounding. 0.0625 leaves "5000...",
    // an exact half, and stays at 0.062 because 2 is even; 0.1875 is also a half, but its 7 is
    // odd, so it becomes 0.188.
    const bool aboveHalf = rest[0] > '5' || (rest[0] == '5' && rest.find_first_not_of('0', 1) != std::string::npos);
    const bool half = rest[0] == '5' && !aboveHalf;
    const char last = fraction.back();
    if (aboveHalf || (half && (last - '0') % 2 == 1)) {
        // Carry through the fraction, then the integer digits.
        std::string all = integer + fraction;
        std::size_t at = all.size();
        while (at > 0) {
            --at;
            if (all[at] == '9') {
                all[at] = '0';
                continue;
            }
            ++all[at];
            break;
        }
        // A leading '0' at this point means that every digit was a 9 and the carry ran out of the
        // front, as a digit that was raised is never '0'. 9.9996 goes from "9999" to "0000" and
        // then "10000", which splits into "10" and "000".
        if (at == 0 && all[0] == '0') {
            all.insert(all.begin(), '1');
        }
        integer = all.substr(0, all.size() - 3);
        fraction = all.substr(all.size() - 3);
    }
    // A whole number ends with an empty fraction, which tells the caller to leave out the decimal
    // separator.
    while (!fraction.empty() && fraction.back() == '0') {
        fraction.pop_back();
    }
    return {integer, fraction};
}

}  // namespace

QString formatStatisticNumber(const StatisticNumber& value, const QLocale& locale) {
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        // Negated as unsigned, since the smallest 64-bit integer has no positive counterpart:
        // -9223372036854775808 gives the magnitude 9223372036854775808 without signed overflow.
        const std::uint64_t magnitude =
            *integer < 0 ? 0 - static_cast<std::uint64_t>(*integer) : static_cast<std::uint64_t>(*integer);
        const QString digits = grouped(std::to_string(magnitude), locale.groupSeparator());
        return *integer < 0 ? locale.negativeSign() + digits : digits;
    }
    const double number = std::get<double>(value);
    // Infinity and NaN have no decimal digits to round or group, so the locale writes them itself.
    if (!std::isfinite(number)) {
        return locale.toString(number);
    }
    const auto [integerDigits, fractionDigits] = roundedDigits(std::fabs(number));
    QString text = grouped(integerDigits, locale.groupSeparator());
    if (!fractionDigits.empty()) {
        text += locale.decimalPoint() + QString::fromStdString(fractionDigits);
    }
    // As the general number form does, a negative number that rounds to
    // zero keeps its sign ("-0").
    return std::signbit(number) ? locale.negativeSign() + text : text;
}

Statistic::Statistic(const QString& title, StatisticNumber value)
    : titleLabel_(new QLabel(title, this)), valueLabel_(new QLabel(this)) {
    NodeExtension::of(*this).styleClass().add("vesk-statistic");
    NodeExtension::of(*titleLabel_).styleClass().addAll({"label", "vesk-statistic-title"});
    NodeExtension::of(*valueLabel_).styleClass().addAll({"label", "vesk-statistic-value"});
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(titleLabel_);
    column->addWidget(valueLabel_);
    value_.addListener([this](const StatisticNumber&, const StatisticNumber&) { render(); });
    value_.set(value);
    // Connected last, when the labels and the value that render() reads are in place.
    connection_.connect();
}

void Statistic::render() {
    // The configuration is resolved at each call and not kept, so every redraw uses the locale
    // that applies to this widget at that moment.
    valueLabel_->setText(formatStatisticNumber(value_.get(), ConfigurationConnection::resolve(this).locale()));
}

}  // namespace vesk::ui::component
