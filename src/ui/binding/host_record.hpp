#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <QDate>
#include <QLocale>
#include <QTime>

#include "base/failure.hpp"
#include "jvm/host_class.hpp"
#include "jvm/host_failures.hpp"
#include "jvm/object.hpp"
#include "ui/component/calendar.hpp"
#include "ui/component/cascader.hpp"
#include "ui/component/component_config.hpp"
#include "ui/component/date_range_picker.hpp"

namespace vesk::ui::binding {

// The host's text and hash of the values the component library hands out as
// records: ISO dates ("2026-01-05"), times ("09:30"), months ("2026-01"),
// language tags ("en-US"), and the library's own texts of its records.
[[nodiscard]] std::string recordText(QDate date);
[[nodiscard]] std::string recordText(QTime time);
[[nodiscard]] std::string recordText(const component::YearMonth& month);
[[nodiscard]] std::string recordText(const QLocale& locale);
[[nodiscard]] std::string recordText(const component::ComponentConfig& config);
[[nodiscard]] std::string recordText(const component::DatePicker::DateRange& range);
[[nodiscard]] std::int32_t recordHash(QDate date);
[[nodiscard]] std::int32_t recordHash(QTime time);
[[nodiscard]] std::int32_t recordHash(const component::YearMonth& month);
[[nodiscard]] std::int32_t recordHash(const QLocale& locale);
[[nodiscard]] std::int32_t recordHash(const component::ComponentConfig& config);
[[nodiscard]] std::int32_t recordHash(const component::DatePicker::DateRange& range);
[[nodiscard]] std::string recordText(const component::Cascader::Item& item);
// By label, lazy flag and number of children: equal items agree on all three.
[[nodiscard]] std::int32_t recordHash(const component::Cascader::Item& item);

// An immutable value of the component library as a host object of its
// binding class (`java.time.LocalDate` over a `QDate`, ...): equal to a
// record of the same class and an equal value, as the host's records are, so
// a value handed back from Vesk names the one it equals.
template <class T>
class HostRecord final : public jvm::Object {
public:
    HostRecord(std::shared_ptr<const jvm::Class> type, T value) : type_(std::move(type)), value_(std::move(value)) {}

    [[nodiscard]] const jvm::Class& hostClass() const noexcept override { return *type_; }
    [[nodiscard]] const T& value() const noexcept { return value_; }

    [[nodiscard]] bool equals(const jvm::Object& other) const override {
        const auto* record = dynamic_cast<const HostRecord*>(&other);
        return record != nullptr && record->type_ == type_ && record->value_ == value_;
    }
    [[nodiscard]] std::int32_t hashCode() const override { return recordHash(value_); }
    [[nodiscard]] std::string toString() const override { return recordText(value_); }

private:
    std::shared_ptr<const jvm::Class> type_;
    T value_;
};

using HostDate = HostRecord<QDate>;
using HostTime = HostRecord<QTime>;
using HostYearMonth = HostRecord<component::YearMonth>;
using HostLocale = HostRecord<QLocale>;
using HostConfig = HostRecord<component::ComponentConfig>;
using HostDateRange = HostRecord<component::DatePicker::DateRange>;

// The value of a record argument: none is none, a host object of another
// class a cast failure naming `hostName`.
template <class T>
[[nodiscard]] std::optional<T> recordOf(const jvm::Ref& value, std::string_view hostName) {
    if (value == nullptr) {
        return std::nullopt;
    }
    const auto* record = dynamic_cast<const HostRecord<T>*>(value.get());
    if (record == nullptr) {
        throw jvm::castFailure(value->hostClass().binaryName(), hostName);
    }
    return record->value();
}

// The value of a record a member requires: none is a null error.
template <class T>
[[nodiscard]] const T& requiredRecord(const std::shared_ptr<HostRecord<T>>& record) {
    if (record == nullptr) {
        throw base::MissingValueError();
    }
    return record->value();
}

// The host records of values, none for an absent date or time.
[[nodiscard]] jvm::Ref hostDate(const std::optional<QDate>& date);
[[nodiscard]] jvm::Ref hostTime(const std::optional<QTime>& time);
[[nodiscard]] jvm::Ref hostYearMonth(const component::YearMonth& month);
[[nodiscard]] std::shared_ptr<HostLocale> hostLocale(const QLocale& locale);
[[nodiscard]] std::shared_ptr<HostConfig> hostConfig(component::ComponentConfig config);
[[nodiscard]] std::shared_ptr<HostDateRange> hostDateRange(component::DatePicker::DateRange range);

// A date argument: none is an open end, another class a cast failure.
[[nodiscard]] std::optional<QDate> dateOf(const jvm::Ref& value);

}  // namespace vesk::ui::binding
