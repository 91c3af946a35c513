#pragma once

#include <functional>
#include <utility>
#include <vector>

#include <QtWidgets/QWidget>

#include "base/failure.hpp"
#include "ui/component/closeable.hpp"
#include "ui/component/observable_list.hpp"
#include "ui/component/observable_value.hpp"
#include "ui/component/property.hpp"
#include "ui/component/selection_link.hpp"

namespace vesk::ui::component {

// A selection link over a choice that may not take every value asked of it:
// an option the control does not hold is left out (or the choice cleared).
// After writing, when the control holds something other than the request,
// what it holds is reported to the callback, so the binding follows the
// control instead of claiming a choice nobody sees. Otherwise a SelectionLink.
template <typename T>
class ChoiceLink final : public Closeable {
public:
    using Setter = typename SelectionLink<T>::Setter;
    using OnChange = typename SelectionLink<T>::OnChange;

    ChoiceLink(QWidget* node, const ObservableValue<T>* observable, Setter setter)
        : link_(node, observable, std::move(setter)), observable_(*observable) {}

    void update(const T& value, OnChange onChange) {
        const OnChange report = onChange;
        link_.update(value, std::move(onChange));
        if (!SameValue<T>{}(observable_.get(), value)) {
            report(observable_.get());
        }
    }
    void unbind() { link_.unbind(); }
    void close() override { link_.close(); }
    [[nodiscard]] QWidget& node() const noexcept { return link_.node(); }

private:
    SelectionLink<T> link_;
    const ObservableValue<T>& observable_;
};

// The choice link of a control that keeps its chosen values in a list: the
// observed value is a copy of the list, taken anew on every change of it.
template <typename T>
class ListChoiceLink final : public Closeable {
public:
    using Values = std::vector<T>;
    using Setter = typename ChoiceLink<Values>::Setter;
    using OnChange = typename ChoiceLink<Values>::OnChange;

    ListChoiceLink(QWidget* node, const ReadOnlyList<T>& chosen, Setter setter)
        : chosen_("chosen", chosen.items()),
          listener_(chosen.addListener([this, &chosen](const ListChange<T>&) { chosen_.set(chosen.items()); })),
          link_(node, &chosen_, std::move(setter)) {}

    void update(const Values& values, OnChange onChange) { link_.update(values, std::move(onChange)); }
    void unbind() { link_.unbind(); }
    void close() override {
        listener_.cancel();
        link_.close();
    }

private:
    Property<Values> chosen_;
    ScopedSubscription listener_;
    ChoiceLink<Values> link_;
};

}  // namespace vesk::ui::component
