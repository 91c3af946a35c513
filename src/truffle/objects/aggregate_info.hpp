#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/definition_id.hpp"
#include "execution/program_parts.hpp"
#include "truffle/objects/dispatch_target.hpp"
#include "truffle/objects/field_plan.hpp"

namespace vesk::truffle::RuntimeValues {

// The lease set of a layout: the field views the retained state replaced while
// this layout owned the published schema, kept strongly reachable for as long
// as the layout lives. An identity set under its own lock; nothing removes a
// view and nothing else reads it. The views are held type-erased: their type
// belongs to the retained-state layer.
class StateViewLeases {
public:
    // Adds `view` unless this very view is already held.
    void add(std::shared_ptr<const void> view);

private:
    std::mutex lock_;
    std::unordered_set<std::shared_ptr<const void>> views_;
};

// The retained-state schemas made for a layout, one per declared type: a
// schema derives from the layout and the type alone, so every object of one
// type shares one instead of building its own. Held type-erased like the
// leases (their type belongs to the retained-state layer); a schema holds its
// layout weakly, so keeping it here makes no cycle.
//
// Nearly every layout is met with one declared type only, and every object
// made asks for its schema: the first entry is written once and published
// with a release store, so finding it by its (interned) type's address takes
// no lock. Later entries, and a type equal to the first but not the same
// object, take the lock.
class StateSchemaCache {
public:
    // The schema kept for a type equal to `type`, or null.
    [[nodiscard]] std::shared_ptr<const void> find(const core::CoreType& type) const {
        if (const Entry* first = first_.load(std::memory_order_acquire);
            first != nullptr && first->type.get() == &type) {
            return first->schema;
        }
        return findLocked(type);
    }
    // Keeps `schema` for `type` unless a schema is kept for an equal type
    // already; answers the kept one.
    std::shared_ptr<const void> add(core::CoreTypePtr type, std::shared_ptr<const void> schema);

private:
    struct Entry {
        core::CoreTypePtr type;
        std::shared_ptr<const void> schema;
    };

    [[nodiscard]] std::shared_ptr<const void> findLocked(const core::CoreType& type) const;
    [[nodiscard]] const Entry* entry(const core::CoreType& type) const;  // lock_ held

    mutable std::mutex lock_;
    std::unique_ptr<const Entry> firstEntry_;  // set once, under lock_, and never replaced
    std::atomic<const Entry*> first_{nullptr};  // firstEntry_ once it is complete
    std::vector<Entry> entries_;  // guarded by lock_; the entries after the first
};

// The layout and method table of one aggregate type of the program, built
// before the program runs and shared, immutable, by every object of the type.
// Its lease set of replaced views (`stateViews`) and its schema cache
// (`stateSchemas`) are the parts that change.
class AggregateInfo {
public:
    struct Parts {
        core::DefinitionId definition;
        std::string name;  // the simple name ("FileException")
        std::int32_t fieldCount;
        // Inherited fields first (the root class's first), then the type's own;
        // a field's index is its position.
        std::vector<FieldPlan> fields;
        // Every slot a call on a value of the type can name: its virtual
        // methods and the requirements of the interfaces it conforms to.
        DispatchTable dispatch;
        // The type's own definition and those of all its supertypes.
        std::set<core::DefinitionId> ancestors;
        // The program's annotation runtime; may be absent.
        std::shared_ptr<const execution::AnnotationRuntime> annotations;
    };

    // Refuses a field count other than the number of fields, a field whose
    // index is not its position, and a missing dispatch target (without message).
    [[nodiscard]] static std::shared_ptr<const AggregateInfo> make(Parts parts);

    [[nodiscard]] const core::DefinitionId& definition() const noexcept { return parts_.definition; }
    [[nodiscard]] const std::string& name() const noexcept { return parts_.name; }
    [[nodiscard]] std::int32_t fieldCount() const noexcept { return parts_.fieldCount; }
    [[nodiscard]] const std::vector<FieldPlan>& fields() const noexcept { return parts_.fields; }
    [[nodiscard]] const DispatchTable& dispatch() const noexcept { return parts_.dispatch; }
    [[nodiscard]] const std::set<core::DefinitionId>& ancestors() const noexcept { return parts_.ancestors; }
    [[nodiscard]] const std::shared_ptr<const execution::AnnotationRuntime>& annotations() const noexcept {
        return parts_.annotations;
    }

    // The target of `slot` in the method table, or null (one probe).
    [[nodiscard]] const DispatchTarget* dispatchTarget(const DispatchSlot& slot) const {
        const auto found = parts_.dispatch.find(slot);
        return found != parts_.dispatch.end() ? found->second.get() : nullptr;
    }
    [[nodiscard]] bool hasAncestor(const core::DefinitionId& type) const { return parts_.ancestors.contains(type); }

    // The lease set of replaced views; shared by every holder of the layout.
    [[nodiscard]] StateViewLeases& stateViews() const noexcept { return stateViews_; }
    // The retained-state schemas of this layout; shared like the lease set.
    [[nodiscard]] StateSchemaCache& stateSchemas() const noexcept { return stateSchemas_; }

    // Components by value; the annotation runtime by identity; the lease set
    // and schema cache (bookkeeping of the retained state, not part of the
    // layout) are left out.
    [[nodiscard]] bool operator==(const AggregateInfo& other) const;
    [[nodiscard]] std::int32_t hashCode() const;
    // "AggregateInfo[definition=..., name=..., fieldCount=..., fields=[...],
    // dispatch={<slot>=<target>, ...}, ancestors=[...], annotations=...]", the
    // slots and ancestors in order.
    [[nodiscard]] std::string toString() const;

    explicit AggregateInfo(Parts parts) noexcept : parts_(std::move(parts)) {}

private:
    const Parts parts_;
    mutable StateViewLeases stateViews_;
    mutable StateSchemaCache stateSchemas_;
};

using AggregateInfoPtr = std::shared_ptr<const AggregateInfo>;

}  // namespace vesk::truffle::RuntimeValues
