#pragma once

#include <string>
#include <utility>

#include <QtCore/QObject>

#include "base/failure.hpp"
#include "ui/component/observable_value.hpp"

namespace vesk::ui::component {

// A stored value with listeners. set() to an unequal value stores it and then,
// before it returns, runs the invalidation listeners and the change listeners;
// a listener may set the property again (the inner set notifies in full before
// the outer notification goes on). A set to an equal value does nothing.
//
// A property may be bound to another observable value: it then takes every
// value of that source as its own and refuses set().
template <typename T, typename Equal = SameValue<T>>
class Property final : public ObservableValue<T> {
public:
    explicit Property(std::string name = {}, T initial = T{}) : Property(nullptr, std::move(name), std::move(initial)) {}
    Property(const QObject* bean, std::string name, T initial = T{})
        : bean_(bean), name_(std::move(name)), cell_(std::move(initial)) {}
    ~Property() override { unbind(); }

    // The component the property belongs to, or null.
    [[nodiscard]] const QObject* bean() const noexcept { return bean_; }
    // The name the property is known by ("value", "loading").
    [[nodiscard]] const std::string& name() const noexcept { return name_; }

    [[nodiscard]] const T& get() const override { return cell_.get(); }

    // Fails with the state error "A bound value cannot be set." while bound.
    void set(T value) {
        if (source_) {
            throw base::StateError(std::string("A bound value cannot be set."));
        }
        cell_.change(std::move(value));
    }

    // Follows `source` from now on, starting with its current value. When the
    // source ends first, the property keeps its last value.
    void bind(const ObservableValue<T>& source) {
        unbind();
        source_ = &source;
        sourceSubscription_ = source.addInvalidationListener([this] { cell_.change(source_->get()); });
        cell_.change(source.get());
    }

    // Stops following the source; the value stays. Nothing when unbound.
    void unbind() noexcept {
        sourceSubscription_.cancel();
        source_ = nullptr;
    }

    [[nodiscard]] bool isBound() const noexcept { return source_ != nullptr; }

    Subscription addInvalidationListener(Observable::InvalidationListener listener) const override {
        return cell_.addInvalidation(std::move(listener));
    }
    Subscription addListener(typename ObservableValue<T>::ChangeListener listener) const override {
        return cell_.addChange(std::move(listener));
    }

private:
    const QObject* bean_;
    std::string name_;
    detail::ObservableCell<T, Equal> cell_;
    const ObservableValue<T>* source_ = nullptr;
    Subscription sourceSubscription_;
};

}  // namespace vesk::ui::component
