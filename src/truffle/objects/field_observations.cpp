/*
 * Delivers reads and changes of one guest object's fields to its subscriptions, and turns in-place
 * changes of containers inside those fields into field changes. Subscribing stores the callbacks
 * and then binds the observed fields, which hooks the containers in each field's current raw
 * value. A hooked container's listener copies the field's value before the change and returns a
 * completion that reports the change through the object. Closing a subscription removes it and
 * rebinds the known sites, so hooks no one accepts any more disappear.
 */
#include "truffle/objects/field_observations.hpp"

#include <algorithm>
#include <utility>

#include "base/failure.hpp"
#include "execution/suppression.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/objects/object_value.hpp"
#include "truffle/values/runtime_values.hpp"

namespace vesk::truffle::RuntimeValues {

// ---- Subscription

FieldObservations::Subscription::Subscription(std::weak_ptr<FieldObservations> owner, std::optional<FieldKey> field,
                                              AggregateInfoPtr view, ReadCallback read, ChangeCallback changed)
    : owner_(std::move(owner)),
      field_(std::move(field)),
      view_(std::move(view)),
      read_(std::move(read)),
      changed_(std::move(changed)) {}

// An empty `field_` accepts any key. The same view matches at once; for a different one, the
// object's state decides whether both views place the key at the same location.
bool FieldObservations::Subscription::accepts(const FieldKey& key, const AggregateInfoPtr& view) const {
    if (closed_ || (field_ && *field_ != key)) {
        return false;
    }
    // `target_` is a plain reference, so it is read only while the registry is held locked.
    const std::shared_ptr<FieldObservations> owner = owner_.lock();
    if (owner == nullptr) {
        return false;
    }
    if (view == view_) {
        return true;
    }
    const ObjectValue& target = owner->target_;
    return target.state()->sameLocation(view, view_, target.type().shared(), key);
}

// A linear search giving the zero-based position: the third field of the view yields 2.
std::int32_t FieldObservations::Subscription::index(const FieldKey& key) const {
    const auto& fields = view_->fields();
    for (std::size_t index = 0; index < fields.size(); ++index) {
        if (fields[index].key() == key) {
            return static_cast<std::int32_t>(index);
        }
    }
    internalFailure("observed field is outside its view: " + key.toString());
}

void FieldObservations::Subscription::close() {
    if (closed_) {
        return;
    }
    // Set before anything else, so a nested close returns at once and a delivery still walking its
    // snapshot skips this subscription.
    closed_ = true;
    // The callbacks may hold the observed object: drop them with the subscription.
    const ReadCallback read = std::exchange(read_, nullptr);
    // Both locals live until the function returns, so the callbacks are destroyed only after the
    // registry has let go of the subscription.
    const ChangeCallback changed = std::exchange(changed_, nullptr);
    if (const std::shared_ptr<FieldObservations> owner = owner_.lock()) {
        owner->remove(*this);
    }
}

// ---- FieldObservations

FieldObservations::~FieldObservations() {
    for (Site& site : bindings_) {
        for (const ValueObservations::Release& release : site.releases) {
            release();
        }
    }
}

FieldObservations::SubscriptionPtr FieldObservations::subscribe(std::optional<FieldKey> field, AggregateInfoPtr view,
                                                                ReadCallback read, ChangeCallback changed) {
    // The registry must already be owned by a shared_ptr; otherwise the weak owner is empty and
    // accepts() refuses everything.
    auto subscription =
        std::make_shared<Subscription>(weak_from_this(), field, view, std::move(read), std::move(changed));
    // Added before binding, because bind() hooks a site only if a listed subscription accepts it.
    subscriptions_.push_back(subscription);
    if (field) {
        bind(*field, view);
    } else {
        for (const FieldPlan& plan : view->fields()) {
            bind(plan.key(), view);
        }
    }
    return subscription;
}

void FieldObservations::unbind(const FieldKey& key, const AggregateInfoPtr& view) {
    const auto found = std::find_if(bindings_.begin(), bindings_.end(),
                                    [&](const Site& site) { return site.key == key && site.view == view; });
    if (found == bindings_.end()) {
        return;
    }
    // The releases are moved out and the site erased before any of them runs, so none runs while
    // the site is still listed.
    const std::vector<ValueObservations::Release> releases = std::move(found->releases);
    bindings_.erase(found);
    for (const ValueObservations::Release& release : releases) {
        release();
    }
}

void FieldObservations::bind(const FieldKey& key, const AggregateInfoPtr& view) {
    // Detaching first drops hooks on containers of an earlier value and keeps a repeated bind from
    // hooking the same container twice.
    unbind(key, view);
    const bool accepted = std::any_of(subscriptions_.begin(), subscriptions_.end(),
                                      [&](const SubscriptionPtr& subscription) { return subscription->accepts(key, view); });
    if (!accepted) {
        return;
    }
    // A change of any container in the tree reports a change of the field,
    // with a copy of the field's value from before the change as previous.
    // The listener holds the registry weakly: the containers' hooks must not
    // keep the object alive.
    const auto listener = std::make_shared<const std::function<ValueObservations::Completion()>>(
        [registry = weak_from_this(), key, view]() -> ValueObservations::Completion {
            const std::shared_ptr<FieldObservations> owner = registry.lock();
            if (owner == nullptr) {
                return [] {};
            }
            const ObjectValue& target = owner->target_;
            // The completion holds a counted reference, so the object stays alive until it has
            // run.
            return [object = Ref<const ObjectValue>(&target), key, view, previous = copy(target.rawField(key, view))] {
                object->fieldChanged(key, view, previous);
            };
        });
    std::vector<ValueObservations::Release> releases;
    ValueObservations::subscribeTree(target_.rawField(key, view), listener, releases);
    // A value without containers leaves no site, so remove() will not revisit it; if the field
    // later holds a container, bind() must be called again.
    if (!releases.empty()) {
        bindings_.push_back(Site{key, view, std::move(releases)});
    }
}

void FieldObservations::changed(const FieldKey& key, const AggregateInfoPtr& view, const Value& previous,
                                const Value& current) {
    // These copies stay out of the callbacks' reach, and each subscriber gets its own pair made
    // from them. Three accepting subscribers therefore cost eight copies: two here and six in the
    // loop.
    const Value previousCopy = copy(previous);
    const Value currentCopy = copy(current);
    // Callbacks may subscribe or close, which alters the list. A subscription added meanwhile does
    // not hear this change.
    const std::vector<SubscriptionPtr> snapshot = subscriptions_;
    execution::FailureCollector failures;
    for (const SubscriptionPtr& subscription : snapshot) {
        if (!subscription->accepts(key, view)) {
            continue;
        }
        const Change change{subscription->index(key), copy(previousCopy), copy(currentCopy)};
        // Called through a copy, since a callback that closes its own subscription clears
        // `changed_` while it is still running.
        const ChangeCallback callback = subscription->changed_;
        try {
            callback(change);
        } catch (const base::Failure&) {
            failures.add(std::current_exception());
        }
    }
    failures.rethrow();
}

void FieldObservations::read(const FieldKey& key, const AggregateInfoPtr& view) {
    const std::vector<SubscriptionPtr> snapshot = subscriptions_;
    for (const SubscriptionPtr& subscription : snapshot) {
        if (subscription->accepts(key, view)) {
            const ReadCallback callback = subscription->read_;
            callback(subscription->index(key));
        }
    }
}

void FieldObservations::remove(const Subscription& subscription) {
    const auto found = std::find_if(subscriptions_.begin(), subscriptions_.end(),
                                    [&](const SubscriptionPtr& held) { return held.get() == &subscription; });
    if (found != subscriptions_.end()) {
        subscriptions_.erase(found);
    }
    // Listeners no remaining subscription needs are detached.
    std::vector<std::pair<FieldKey, AggregateInfoPtr>> sites;
    // bind() erases and appends entries of `bindings_`, so the sites are copied before the loop
    // below.
    for (const Site& site : bindings_) {
        sites.emplace_back(site.key, site.view);
    }
    // With sites A and B, closing the only subscription that accepts A drops A's hooks, while B is
    // detached and hooked afresh.
    for (const auto& [key, view] : sites) {
        bind(key, view);
    }
}

}  // namespace vesk::truffle::RuntimeValues
