#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "execution/resource_scope.hpp"
#include "truffle/objects/aggregate_info.hpp"
#include "truffle/objects/field_key.hpp"
#include "truffle/values/value.hpp"
#include "truffle/values/value_observations.hpp"

namespace vesk::truffle::RuntimeValues {

class ObjectValue;

// The observation registry of one guest object: its subscriptions, and the
// container listeners that report in-place changes of the containers inside
// an observed field's value as changes of that field. Made by the first
// subscription and kept by the object for its life. Every report runs after
// the state transaction that made the read or change commits; guest code
// runs under the run's lock, so the registry takes none.
class FieldObservations : public std::enable_shared_from_this<FieldObservations> {
public:
    // One change as one subscriber sees it: the field's index in its view and
    // copies of the two values made for it.
    struct Change {
        std::int32_t field;
        Value previous;
        Value current;
    };
    using ReadCallback = std::function<void(std::int32_t field)>;
    using ChangeCallback = std::function<void(const Change& change)>;

    // A subscription to reads and changes of one field, or of every field,
    // counted in the layout the object had when it was made. Closing is
    // idempotent and drops the callbacks (and what they hold).
    class Subscription final : public execution::HostResource {
    public:
        Subscription(std::weak_ptr<FieldObservations> owner, std::optional<FieldKey> field, AggregateInfoPtr view,
                     ReadCallback read, ChangeCallback changed);

        [[nodiscard]] bool closed() const noexcept { return closed_; }
        // Whether this open subscription observes the field at `key` of `view`
        // as the same storage cell as under its own view.
        [[nodiscard]] bool accepts(const FieldKey& key, const AggregateInfoPtr& view) const;
        // The field's index in the subscription's view; internal failure for a
        // key the view does not have.
        [[nodiscard]] std::int32_t index(const FieldKey& key) const;
        void close() override;

    private:
        friend class FieldObservations;

        const std::weak_ptr<FieldObservations> owner_;
        const std::optional<FieldKey> field_;
        const AggregateInfoPtr view_;
        ReadCallback read_;
        ChangeCallback changed_;
        bool closed_ = false;
    };
    using SubscriptionPtr = std::shared_ptr<Subscription>;

    explicit FieldObservations(ObjectValue& target) noexcept : target_(target) {}
    FieldObservations(const FieldObservations&) = delete;
    FieldObservations& operator=(const FieldObservations&) = delete;
    // Detaches every container listener the registry attached.
    ~FieldObservations();

    // Appends an open subscription and hooks the value of its field (of every
    // field of `view` when none is given).
    [[nodiscard]] SubscriptionPtr subscribe(std::optional<FieldKey> field, AggregateInfoPtr view, ReadCallback read,
                                            ChangeCallback changed);
    // Detaches the listeners of the site, then, when some subscription accepts
    // it, hooks every container of the field's raw value again.
    void bind(const FieldKey& key, const AggregateInfoPtr& view);
    // Tells every accepting subscription, in subscription order over a
    // snapshot, of the change. Runtime failures of the callbacks are
    // collected (the first kept, later ones suppressed in it) and the first
    // is raised after the last subscriber; any other failure ends delivery.
    void changed(const FieldKey& key, const AggregateInfoPtr& view, const Value& previous, const Value& current);
    // Tells every accepting subscription of the read; the first failure ends
    // delivery.
    void read(const FieldKey& key, const AggregateInfoPtr& view);

private:
    struct Site {
        FieldKey key;
        AggregateInfoPtr view;
        std::vector<ValueObservations::Release> releases;
    };

    void remove(const Subscription& subscription);
    // Runs the releases of the site's binding and forgets it.
    void unbind(const FieldKey& key, const AggregateInfoPtr& view);

    ObjectValue& target_;  // owns the registry
    std::vector<SubscriptionPtr> subscriptions_;
    std::vector<Site> bindings_;  // a handful of observed fields
};

using FieldObservationsPtr = std::shared_ptr<FieldObservations>;

}  // namespace vesk::truffle::RuntimeValues
