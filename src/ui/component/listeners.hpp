#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "ui/component/failure_boundary.hpp"
#include "ui/component/subscription.hpp"

namespace vesk::ui::component::detail {

// The listeners of one observable and one kind of notification, in the order
// they were added. A notification calls the listeners present when it began
// (one added meanwhile waits for the next), skips those cancelled meanwhile,
// and may be nested: a listener may change the observable again. A failure
// of one listener is reported and the others still run.
template <typename... Arguments>
class Listeners final : public ListenerOwner, public std::enable_shared_from_this<Listeners<Arguments...>> {
public:
    using Listener = std::function<void(Arguments...)>;

    [[nodiscard]] static std::shared_ptr<Listeners> make() { return std::make_shared<Listeners>(); }

    Subscription add(Listener listener) {
        const std::uint64_t id = ++lastId_;
        entries_.push_back(Entry{id, std::make_shared<Listener>(std::move(listener))});
        return Subscription(this->weak_from_this(), id);
    }

    void remove(std::uint64_t id) noexcept override {
        for (auto& entry : entries_) {
            if (entry.id == id) {
                entry.listener.reset();
                removed_ = true;
            }
        }
        compact();
    }

    void notify(const Arguments&... arguments) {
        ++depth_;
        const std::size_t count = entries_.size();
        for (std::size_t i = 0; i < count; ++i) {
            // The entry may move while the listener runs (another is added).
            const std::shared_ptr<Listener> listener = entries_[i].listener;
            if (listener) {
                guarded(FailureSite::LISTENER, [&] { (*listener)(arguments...); });
            }
        }
        --depth_;
        compact();
    }

private:
    struct Entry {
        std::uint64_t id;
        std::shared_ptr<Listener> listener;
    };

    // Cancelled entries leave once no notification is running over them.
    void compact() noexcept {
        if (depth_ == 0 && removed_) {
            std::erase_if(entries_, [](const Entry& entry) { return !entry.listener; });
            removed_ = false;
        }
    }

    std::vector<Entry> entries_;
    std::uint64_t lastId_ = 0;
    std::size_t depth_ = 0;
    bool removed_ = false;
};

// The listener set of one kind of notification as a member of its observable:
// made when the first listener comes, so observables nobody listens to cost
// no allocation. Notifying keeps the set alive should a listener end the
// observable.
template <typename... Arguments>
class ListenerList {
public:
    Subscription add(typename Listeners<Arguments...>::Listener listener) const {
        if (!listeners_) {
            listeners_ = Listeners<Arguments...>::make();
        }
        return listeners_->add(std::move(listener));
    }

    void notify(const Arguments&... arguments) const {
        if (const auto listeners = listeners_) {
            listeners->notify(arguments...);
        }
    }

private:
    mutable std::shared_ptr<Listeners<Arguments...>> listeners_;
};

}  // namespace vesk::ui::component::detail
