#pragma once

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "ui/component/observable_value.hpp"

namespace vesk::ui::component {

// A value computed from other observables: computed when made and again on
// every change of a dependency, notifying its own listeners when the result is
// unequal to the previous one. Disposing it (or its end) stops the
// recomputation; the last value stays readable.
template <typename T, typename Equal = SameValue<T>>
class Binding final : public ObservableValue<T> {
public:
    using Computation = std::function<T()>;

    Binding(Computation compute, std::initializer_list<std::reference_wrapper<const Observable>> dependencies)
        : compute_(std::move(compute)), cell_(compute_()) {
        subscriptions_.reserve(dependencies.size());
        for (const Observable& dependency : dependencies) {
            subscriptions_.push_back(dependency.addInvalidationListener([this] { cell_.change(compute_()); }));
        }
    }
    ~Binding() override { dispose(); }

    [[nodiscard]] const T& get() const override { return cell_.get(); }

    void dispose() noexcept {
        for (auto& subscription : subscriptions_) {
            subscription.cancel();
        }
        subscriptions_.clear();
        disposed_ = true;
    }

    [[nodiscard]] bool isDisposed() const noexcept { return disposed_; }

    Subscription addInvalidationListener(Observable::InvalidationListener listener) const override {
        return cell_.addInvalidation(std::move(listener));
    }
    Subscription addListener(typename ObservableValue<T>::ChangeListener listener) const override {
        return cell_.addChange(std::move(listener));
    }

private:
    Computation compute_;
    detail::ObservableCell<T, Equal> cell_;
    std::vector<Subscription> subscriptions_;
    bool disposed_ = false;
};

}  // namespace vesk::ui::component
