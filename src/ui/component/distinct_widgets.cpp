/*
 * Collects a widget list into a set in one pass and stops at the first entry that fails, so for a,
 * null, a the null error is the one raised.
 */
#include "ui/component/distinct_widgets.hpp"

#include "base/failure.hpp"

namespace vesk::ui::component {

std::unordered_set<const QWidget*> distinctWidgets(const std::vector<QWidget*>& widgets,
                                                   const std::string& duplicateMessage) {
    std::unordered_set<const QWidget*> distinct;
    for (const QWidget* widget : widgets) {
        if (widget == nullptr) {
            throw base::MissingValueError();
        }
        // `second` is false when the set already held the pointer.
        if (!distinct.insert(widget).second) {
            throw base::ArgumentError(duplicateMessage);
        }
    }
    return distinct;
}

}  // namespace vesk::ui::component
