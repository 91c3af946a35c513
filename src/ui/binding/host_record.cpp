/*
 * Supplies the text, the hash and the host object of the plain values that pass between the
 * component library and the guest. HostRecord calls the recordText and recordHash overloads,
 * chosen by its value type, from its toString and hashCode. The host functions wrap a value
 * together with its class from uiClasses(), and dateOf unwraps one again. Records compare their
 * class pointers as well as their values, so equal values only match when both records were given
 * the same class object.
 */
#include "ui/binding/host_record.hpp"

#include <QHash>

#include "base/hash.hpp"
#include "ui/binding/ui_classes.hpp"

namespace vesk::ui::binding {

std::string recordText(const QDate date) { return date.toString(Qt::ISODate).toStdString(); }
std::string recordText(const QTime time) {
    // Seconds appear only when they are not zero: 09:30:00 gives "09:30" and 09:30:15 gives
    // "09:30:15". Milliseconds are never shown, though they still count when two times are
    // compared.
    return time.toString(time.second() == 0 ? QStringLiteral("HH:mm") : QStringLiteral("HH:mm:ss")).toStdString();
}
std::string recordText(const component::YearMonth& month) {
    return QStringLiteral("%1-%2").arg(month.year, 4, 10, QChar('0')).arg(month.month, 2, 10, QChar('0')).toStdString();
}
std::string recordText(const QLocale& locale) { return locale.bcp47Name().toStdString(); }
std::string recordText(const component::ComponentConfig& config) { return config.toString(); }
std::string recordText(const component::DatePicker::DateRange& range) { return range.toString(); }

std::int32_t recordHash(const QDate date) { return static_cast<std::int32_t>(date.toJulianDay()); }
// At most 86,399,999, so it fits the result without a cast; 09:30 gives 34,200,000.
std::int32_t recordHash(const QTime time) { return time.msecsSinceStartOfDay(); }
std::int32_t recordHash(const component::YearMonth& month) { return base::hashCombine(month.year, month.month); }
// The cast may drop high bits, which can only add collisions: equal locales still get equal
// hashes.
std::int32_t recordHash(const QLocale& locale) { return static_cast<std::int32_t>(qHash(locale)); }
std::int32_t recordHash(const component::ComponentConfig& config) { return config.hashCode(); }
std::int32_t recordHash(const component::DatePicker::DateRange& range) {
    // An open end counts as 0, so a range without a start or an end can be hashed too.
    const auto hash = [](const std::optional<QDate>& date) { return date ? recordHash(*date) : 0; };
    return base::hashCombine(hash(range.start()), hash(range.end()));
}

std::string recordText(const component::Cascader::Item& item) { return item.toString(); }

// Children count by number, not by content, so the hash does not walk the tree. Items that differ
// only inside their children collide and are left to equality to tell apart.
std::int32_t recordHash(const component::Cascader::Item& item) {
    return base::hashCombine(base::hashCombine(static_cast<std::int32_t>(qHash(item.label())), item.lazy() ? 1 : 0),
                             static_cast<std::int32_t>(item.children().size()));
}

jvm::Ref hostDate(const std::optional<QDate>& date) {
    // An absent date becomes a null reference, not a record of an invalid date; dateOf turns that
    // null back into an absent date.
    return date ? std::make_shared<HostDate>(uiClasses().localDate, *date) : nullptr;
}

jvm::Ref hostTime(const std::optional<QTime>& time) {
    return time ? std::make_shared<HostTime>(uiClasses().localTime, *time) : nullptr;
}

jvm::Ref hostYearMonth(const component::YearMonth& month) {
    return std::make_shared<HostYearMonth>(uiClasses().yearMonth, month);
}

std::shared_ptr<HostLocale> hostLocale(const QLocale& locale) {
    return std::make_shared<HostLocale>(uiClasses().locale, locale);
}

std::shared_ptr<HostConfig> hostConfig(component::ComponentConfig config) {
    return std::make_shared<HostConfig>(uiClasses().componentConfig, std::move(config));
}

std::shared_ptr<HostDateRange> hostDateRange(component::DatePicker::DateRange range) {
    return std::make_shared<HostDateRange>(uiClasses().dateRange, std::move(range));
}

std::optional<QDate> dateOf(const jvm::Ref& value) { return recordOf<QDate>(value, "java.time.LocalDate"); }

}  // namespace vesk::ui::binding
