#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "ui/component/listeners.hpp"
#include "ui/component/subscription.hpp"

namespace vesk::ui::component {

// Something that tells when it has changed.
class Observable {
public:
    using InvalidationListener = std::function<void()>;

    Observable() = default;
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;
    virtual ~Observable() = default;

    // Called after every change, before the operation that made it returns.
    virtual Subscription addInvalidationListener(InvalidationListener listener) const = 0;
};

// A value that can be read and listened to.
template <typename T>
class ObservableValue : public Observable {
public:
    using ChangeListener = std::function<void(const T& oldValue, const T& newValue)>;

    [[nodiscard]] virtual const T& get() const = 0;

    // Called with the old and the new value after every change to an unequal
    // value, before the operation that made it returns.
    virtual Subscription addListener(ChangeListener listener) const = 0;
};

// The equality under which storing a value is no change: operator==, except
// that for floating values NaN equals NaN (and, by ==, 0.0 equals -0.0).
template <typename T>
struct SameValue {
    [[nodiscard]] bool operator()(const T& a, const T& b) const {
        if constexpr (std::is_floating_point_v<T>) {
            return a == b || (std::isnan(a) && std::isnan(b));
        } else {
            return a == b;
        }
    }
};

namespace detail {

// The value of an observable with its two listener sets, and the order in
// which a change reaches them: invalidation listeners first, then change
// listeners.
template <typename T, typename Equal>
class ObservableCell {
public:
    explicit ObservableCell(T initial) : value_(std::move(initial)) {}

    [[nodiscard]] const T& get() const noexcept { return value_; }

    // Stores `value` and notifies, unless it is equal to the current value.
    void change(T value) {
        if (Equal{}(value_, value)) {
            return;
        }
        const T oldValue = std::exchange(value_, std::move(value));
        // The listeners get their own copy: a nested change replaces value_.
        const T newValue = value_;
        invalidation_.notify();
        change_.notify(oldValue, newValue);
    }

    Subscription addInvalidation(Observable::InvalidationListener listener) const {
        return invalidation_.add(std::move(listener));
    }
    Subscription addChange(typename ObservableValue<T>::ChangeListener listener) const {
        return change_.add(std::move(listener));
    }

private:
    T value_;
    ListenerList<> invalidation_;
    ListenerList<const T&, const T&> change_;
};

}  // namespace detail

}  // namespace vesk::ui::component
