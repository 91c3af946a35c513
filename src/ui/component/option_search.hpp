#pragma once

#include <QtCore/QString>

#include "ui/component/filtered_list.hpp"
#include "ui/component/input.hpp"
#include "ui/component/option_value.hpp"
#include "ui/component/subscription.hpp"

namespace vesk::ui::component {

// The prompt of the option controls' search fields.
inline constexpr const char* SEARCH_PROMPT = "Search options";

// The search filter: an option passes when its text form contains the query,
// both lower-cased by the language-independent rules of Unicode (never the
// user's locale). An empty query lets every option pass.
template <OptionValue T>
[[nodiscard]] typename FilteredList<T>::Predicate searchFilter(const QString& query) {
    if (query.isEmpty()) {
        return {};
    }
    return [needle = query.toLower()](const T& option) { return optionText(option).toLower().contains(needle); };
}

// Filters `options` by every text of `field` from now on; the field's owner
// keeps the subscription. The options list itself is never changed.
template <OptionValue T>
[[nodiscard]] ScopedSubscription filterBySearch(TextField& field, FilteredList<T>& options) {
    field.setPromptText(QString::fromLatin1(SEARCH_PROMPT));
    return ScopedSubscription(field.textProperty().addListener(
        [&options](const QString&, const QString& query) { options.setPredicate(searchFilter<T>(query)); }));
}

}  // namespace vesk::ui::component
