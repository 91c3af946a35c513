#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include <QtCore/QHashFunctions>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QVariant>

// The hash of the cascader's values. QVariant compares numbers by value
// across their types (1 equals 1.0 and true) and a text with a number as
// that number (" 1" equals 1), so numbers, and texts that read as one, hash
// by their value as a double; other texts by their characters; values of
// other types alike (correct, only slower).
template <>
struct std::hash<QVariant> {
    [[nodiscard]] std::size_t operator()(const QVariant& value) const noexcept {
        switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Float:
        case QMetaType::Double:
            return std::hash<double>{}(value.toDouble());
        case QMetaType::QString: {
            const QString text = value.toString();
            bool number = false;
            const double asNumber = text.toDouble(&number);
            return number ? std::hash<double>{}(asNumber) : qHash(text);
        }
        default:
            return 0;
        }
    }
};

namespace vesk::ui::component {

// The text form of an option value, as the option controls show it and the
// search filter reads it. A value type provides its own `optionText`
// overload next to it (found by argument-dependent lookup); these are the
// library's.
[[nodiscard]] inline QString optionText(const QString& value) { return value; }
[[nodiscard]] inline QString optionText(const std::string& value) { return QString::fromStdString(value); }
[[nodiscard]] inline QString optionText(std::integral auto value) { return QString::number(value); }
// The cascader's values: an invalid variant is the absent value.
[[nodiscard]] inline QString optionText(const QVariant& value) {
    return value.isValid() ? value.toString() : QStringLiteral("null");
}

// An absent value reads "null".
template <typename T>
[[nodiscard]] QString optionText(const std::optional<T>& value) {
    return value ? optionText(*value) : QStringLiteral("null");
}

// What the option controls (selects, segmented, trees, transfer) need of the
// values they hold, as the values bridged from the language provide it:
// value equality (absent equal to absent), a hash agreeing with it, and a
// text form. A value type that can be absent holds the absent value as its
// default (`std::optional`, a host null reference): items without a value
// hold T{}.
template <typename T>
concept OptionValue = std::copyable<T> && std::default_initializable<T> && std::equality_comparable<T> &&
                      requires(const T& value) {
                          { std::hash<T>{}(value) } -> std::convertible_to<std::size_t>;
                          { optionText(value) } -> std::convertible_to<QString>;
                      };

// How many times each value occurs in a range: the multiset the controls
// compare lists by where equal options may repeat.
template <OptionValue T>
class ValueCounts {
public:
    template <typename Range>
    explicit ValueCounts(const Range& values) {
        for (const T& value : values) {
            ++counts_[value];
        }
    }

    [[nodiscard]] bool contains(const T& value) const { return counts_.contains(value); }

    // Takes one occurrence of `value`; false when none is left.
    bool take(const T& value) {
        const auto found = counts_.find(value);
        if (found == counts_.end()) {
            return false;
        }
        if (--found->second == 0) {
            counts_.erase(found);
        }
        return true;
    }

private:
    std::unordered_map<T, std::size_t> counts_;
};

}  // namespace vesk::ui::component
