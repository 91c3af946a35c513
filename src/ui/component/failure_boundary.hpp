#pragma once

#include <array>
#include <cstddef>
#include <exception>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include <QtCore/QEvent>
#include <QtCore/QObject>

#include "base/named_constants.hpp"

// Qt cannot unwind a failure through its own frames (it would terminate the
// process), and a failure in a listener must not undo the change that is
// being reported. So every place where Qt, or a notification, calls back into
// component code runs that code inside one boundary: a failure it throws is
// written to the run log (as an error record of the logger
// "vesk.ui.component", with the failure attached) and the caller goes on.
namespace vesk::ui::component {

// Where a reported failure was caught, with the words the report uses.
#define VESK_FAILURE_SITES(X)                \
    X(EVENT_HANDLER, "an event handler")     \
    X(SLOT, "a slot")                        \
    X(ANIMATION_STEP, "an animation step")   \
    X(QUEUED_CALL, "a queued call")          \
    X(LISTENER, "a listener")

enum class FailureSite { VESK_FAILURE_SITES(VESK_TEXT_CONSTANT) };

[[nodiscard]] constexpr std::string_view textOf(FailureSite site) noexcept {
    constexpr std::array texts{VESK_FAILURE_SITES(VESK_CONSTANT_TEXT)};
    return texts[static_cast<std::size_t>(site)];
}

// Writes "Uncaught failure in " and the site's words with the failure to the
// run log (the log destination bound on the calling thread, else standard
// error). Never fails itself.
void reportFailure(FailureSite site, const std::exception_ptr& failure) noexcept;

// Runs `action`, reporting instead of throwing whatever it throws.
template <typename Action>
void guarded(FailureSite site, Action&& action) noexcept {
    try {
        std::forward<Action>(action)();
    } catch (...) {
        reportFailure(site, std::current_exception());
    }
}

namespace detail {

// Calls `slot` with the longest leading part of `arguments` it accepts, as Qt
// does for a functor with fewer parameters than the signal.
template <typename Slot, typename Tuple, std::size_t... Index>
void callWithPrefix(Slot& slot, const Tuple& arguments, std::index_sequence<Index...>) {
    if constexpr (std::is_invocable_v<Slot&, std::tuple_element_t<Index, Tuple>...>) {
        slot(std::get<Index>(arguments)...);
    } else {
        static_assert(sizeof...(Index) > 0, "the slot accepts no leading part of the signal's arguments");
        if constexpr (sizeof...(Index) > 0) {
            callWithPrefix(slot, arguments, std::make_index_sequence<sizeof...(Index) - 1>{});
        }
    }
}

}  // namespace detail

// QObject::connect to a functor that runs inside the boundary: the slot's
// failures are reported, the signal's emitter never sees them.
template <typename Sender, typename Signal, typename Slot>
QMetaObject::Connection connectGuarded(const Sender* sender, Signal signal, const QObject* context, Slot slot,
                                       FailureSite site = FailureSite::SLOT) {
    return QObject::connect(sender, signal, context,
                            [slot = std::move(slot), site](const auto&... arguments) mutable -> void {
                                guarded(site, [&] {
                                    const auto all = std::forward_as_tuple(arguments...);
                                    detail::callWithPrefix(slot, all,
                                                           std::make_index_sequence<sizeof...(arguments)>{});
                                });
                            });
}

// A widget class whose event handlers all run inside the boundary: every
// event goes through event(), which dispatches to the handlers.
template <typename Base>
class Guarded : public Base {
public:
    using Base::Base;

protected:
    bool event(QEvent* event) override {
        bool handled = false;
        guarded(FailureSite::EVENT_HANDLER, [&] { handled = Base::event(event); });
        return handled;
    }
};

}  // namespace vesk::ui::component
