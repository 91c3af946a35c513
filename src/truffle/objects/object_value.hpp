#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/core_type.hpp"
#include "core/definition_id.hpp"
#include "execution/execution_state.hpp"
#include "truffle/objects/aggregate_info.hpp"
#include "truffle/objects/field_key.hpp"
#include "truffle/objects/field_observations.hpp"
#include "truffle/objects/layout_table.hpp"
#include "truffle/state/runtime_object_state.hpp"
#include "truffle/state/storage.hpp"
#include "truffle/values/host_values.hpp"
#include "truffle/values/runtime_type.hpp"
#include "truffle/values/value.hpp"
#include "truffle/values/value_array.hpp"

namespace vesk::truffle::RuntimeValues {

// Field values configured outside the retained state (the annotation
// runtime's published configuration views), in insertion order. A handful of
// entries at most, so a vector searched in order.
class ConfiguredFields {
public:
    using Entry = std::pair<FieldKey, Value>;

    ConfiguredFields() = default;
    explicit ConfiguredFields(std::vector<Entry> entries);

    [[nodiscard]] bool empty() const noexcept { return entries_.empty(); }
    [[nodiscard]] const std::vector<Entry>& entries() const noexcept { return entries_; }
    // The value configured for `key`, or null.
    [[nodiscard]] const Value* find(const FieldKey& key) const noexcept;
    // Replaces the value of `key` in place, or appends it.
    void put(const FieldKey& key, Value value);
    // Removes `key`; whether it was there.
    bool remove(const FieldKey& key);

private:
    std::vector<Entry> entries_;
};

// A guest object: an instance of a Vesk class or value type. Its fields live
// in a RuntimeObjectState under the schema of its layout, so a live update
// can carry the object to a changed layout; the object holds the layout and
// type it was made with, its configured fields and its host link. It has
// identity semantics of its own: value comparison of value objects belongs
// to the generic equality (`equal`), which compares their raw fields.
//
// Guest code runs under the run's lock, so the object takes no locks; the
// configured fields are transactional storage like a container's.
class ObjectValue final : public HeapObject {
public:
    static constexpr ValueKind staticKind = ValueKind::Object;

    // Everything a copy needs, read from the source (see copyPlan).
    struct CopyPlan {
        AggregateInfoPtr info;
        core::CoreTypePtr type;
        std::vector<FieldKey> keys;  // the cells' keys, then the configured keys
        ValueArray values;           // aligned with keys: copy these
        std::size_t cellCount = 0;
        // Set, with `keys` left empty, when `values` are every cell of the
        // creation info in its order (a complete object without configured
        // fields, seen through the view it was made with): the creation type,
        // so that fromCopy makes the copy as a construction does, without
        // looking keys up or interning the type again.
        std::optional<RuntimeType> layoutType = std::nullopt;
    };

    // A new object: every field of `info` has a present cell holding the empty
    // reference, the configuration is empty. Missing info ("info") or type
    // ("type") fail.
    [[nodiscard]] static Ref<ObjectValue> make(AggregateInfoPtr info, const core::CoreTypePtr& type);
    // The same for an interned run-time type (a type value's), which is not
    // interned again: what a construction makes.
    [[nodiscard]] static Ref<ObjectValue> make(AggregateInfoPtr info, RuntimeType type);
    // An object over a new state whose cells are present exactly for the keys
    // of `cells`, and the given configuration (copies, the annotation runtime).
    [[nodiscard]] static Ref<ObjectValue> make(AggregateInfoPtr info, const core::CoreTypePtr& type,
                                               const RuntimeObjectState::InitialValues& cells,
                                               ConfiguredFields configuration);
    // An object whose every field is present with the value at its place in
    // the layout's order (moved in; one per field, else an argument error),
    // without configuration: what a constructor that only stores its
    // arguments makes of their copies.
    [[nodiscard]] static Ref<ObjectValue> make(AggregateInfoPtr info, const core::CoreTypePtr& type,
                                               std::vector<Value>&& fields);

    // An object is always the first piece of its state's allocation
    // (RuntimeObjectState::Lodging): made only by make and fromCopy, freed
    // with the room.
    [[nodiscard]] static void* operator new(std::size_t size, void* place) noexcept;
    static void operator delete(void* block) noexcept;

    [[nodiscard]] const AggregateInfoPtr& creationInfo() const noexcept { return info_; }
    [[nodiscard]] RuntimeType creationType() const noexcept { return type_; }
    [[nodiscard]] const std::shared_ptr<RuntimeObjectState>& state() const noexcept { return state_; }

    // ---- layout selection

    // The layout in force for the object's definition in the run of `state`
    // (layout_table.hpp): the creation info while the object was made under
    // the version in force, or when the run has no table or the version no
    // such type. Lives as long as the object or the run.
    // Inline up to its common case: every field access and dispatch asks.
    [[nodiscard, gnu::always_inline]] const AggregateInfoPtr& info(const execution::ExecutionState& state) const {
        if (madeUnderLayoutInForce(state)) [[likely]] {
            return info_;
        }
        return layoutInForce(state.annotationExecution(), info_);
    }
    // The layout the calling thread sees: the open transaction's (the info
    // of a migration staged for the object, else the published one); else
    // that of the entered execution; else the published view's.
    [[nodiscard]] AggregateInfoPtr selectedInfo() const;
    // The current run-time type: the declared type of the state's schema for
    // the creation type and the selected info.
    [[nodiscard]] RuntimeType type() const;
    // Whether the current type is a declared type of value category VALUE:
    // compared field by field and copied deeply.
    // While the view the object was made with is current (see type()), the
    // answer is the creation type's, kept when the object was made.
    [[nodiscard]] bool isValueObject() const {
        if (seesInitialView()) [[likely]] {
            return creationIsValue_;
        }
        return type().isValueType();
    }
    // The current cell map: the state's view for the selected info.
    [[nodiscard]] RuntimeObjectState::ViewPtr cells() const;

    // ---- field access

    // Brings the state to `info` (see ensureLayout) and reads the field: the
    // configured value, else the cell's (the empty reference when the field
    // was never given a value). A key that is neither a present cell nor
    // configured fails with an argument error "object field is absent: " and
    // the key's text. `position`, the field's index in the layout of its
    // declaring type (the same in every layout that inherits it), finds the
    // cell without hashing the key; any other position is only slower.
    // With an observation registry, the read is reported to it once the
    // state transaction commits.
    [[nodiscard]] Value readField(const FieldKey& key, const AggregateInfoPtr& info, std::size_t position) const;
    [[nodiscard]] Value readField(const FieldKey& key, const AggregateInfoPtr& info) const;
    // The configured value, else the value the view for `info` holds: no
    // layout check, no absence check (an absent field reads as the empty
    // reference).
    [[nodiscard]] Value rawField(const FieldKey& key, const AggregateInfoPtr& info) const;
    [[nodiscard]] Value rawField(const FieldKey& key) const { return rawField(key, selectedInfo()); }
    // The first field of the type (an exception's message); the type must
    // have a field (else a state error).
    [[nodiscard]] Value rawField() const;
    // Checks the write against the view for `info` (the state's failures),
    // then stores into the configuration when it holds the key, else into
    // the view. No notification.
    void writeRawField(const FieldKey& key, const Value& value, const AggregateInfoPtr& info);
    void writeRawField(const FieldKey& key, const Value& value) { writeRawField(key, value, selectedInfo()); }
    // The same with the field's position, as for readField.
    void writeRawField(const FieldKey& key, const Value& value, const AggregateInfoPtr& info, std::size_t position);

    // writeRawField at `position` for an object with a host mirror, so that a
    // failing mirror write leaves the guest field as it was. Outside a
    // transaction the write is checked, then mirrored, then stored. Inside one
    // it is staged and the mirror runs after the outermost commit; when it
    // fails there, the field gets its previous value back (unless a later write
    // replaced this one) and the failure continues.
    void writeMirroredField(const FieldKey& key, const Value& value, const AggregateInfoPtr& info,
                            std::size_t position, std::function<void(const Value&)> mirror);

    // The cell of the field at `position` when an access of it needs nothing
    // but the cell itself: the object is unobserved and made without
    // configured fields, and the calling thread, outside any transaction,
    // sees the complete view the object was made with, for `info`. Then the
    // layout check passes, no configuration can shadow the cell, and the
    // cell is current. Null otherwise (take readField or writeRawField).
    [[nodiscard]] RuntimeObjectState::Cell* directCell(const FieldKey& key, const AggregateInfoPtr& info,
                                                      std::size_t position) const noexcept {
        if (!directAccess_ || !seesInitialView(info)) {
            return nullptr;
        }
        return initialView_->cellAtPosition(key, position);
    }

    // directCell for the layout in force in the run of `state`, when that is
    // the creation info by the first test of info(state): no layout is
    // looked up. Null otherwise, as for directCell.
    [[nodiscard]] RuntimeObjectState::Cell* directCell(const FieldKey& key, const execution::ExecutionState& state,
                                                       std::size_t position) const noexcept {
        if (!directAccess_ || !madeUnderLayoutInForce(state) || !seesInitialView()) {
            return nullptr;
        }
        return initialView_->cellAtPosition(key, position);
    }
    // The value of the field's direct cell (directCell for `state`) when that
    // is a plain value, which is its own copy in a value object too; else
    // the empty reference, and the read takes readField.
    [[nodiscard]] Value directPlainValue(const FieldKey& key, const execution::ExecutionState& state,
                                         std::size_t position) const noexcept {
        if (const RuntimeObjectState::Cell* cell = directCell(key, state, position)) [[likely]] {
            RuntimeObjectState::CellValue seen = cell->stored();
            if (seen.present() && !seen.value().isHeap()) [[likely]] {
                return std::move(seen).value();
            }
        }
        return Value();
    }

    // The lazy layout check: nothing when the current schema is the one for
    // (info, type) and every field is present, which opens no transaction.
    // Anything else is the object preparation of the state transaction
    // (migration, configured values, field initializers), in the current
    // transaction or in one of its own (object_preparation.hpp).
    void ensureLayout(const AggregateInfoPtr& info) const {
        RuntimeObjectState::ViewPtr holder;
        static_cast<void>(layoutView(info, holder));
    }

    // ---- configured fields as the retained state sees them

    // The configured values whose field type is the same under the creation
    // info and `info`, in configuration order (as the transaction sees them).
    [[nodiscard]] std::vector<ConfiguredFields::Entry> configurationFor(const AggregateInfoPtr& info) const;
    [[nodiscard]] bool isConfigured(const FieldKey& key, const AggregateInfoPtr& info) const {
        return configured(key, info) != nullptr;
    }
    // Removes the configured value of `key` for `info` (in the current
    // transaction), so a value a migration wrote wins.
    void dropConfigured(const FieldKey& key, const AggregateInfoPtr& info);

    // ---- observation

    // The registry, or null while nobody ever subscribed: field access tests
    // only this when the object is not observed.
    [[nodiscard]] FieldObservations* observations() const noexcept { return observations_.get(); }
    // The registry, made on first use.
    [[nodiscard]] FieldObservations& observationsForWrite();
    // Reports a change of the field after the commit: re-hooks the field's
    // value tree, then tells the registry when the current raw value differs
    // from `previous` by value equality. Nothing without a registry.
    void fieldChanged(const FieldKey& key, const AggregateInfoPtr& info, Value previous) const;

    // ---- value comparison and copying

    // (key, raw value) for each present cell of the current cell map, in
    // view order; an object without a view for the layout in force is
    // prepared for it first.
    [[nodiscard]] std::vector<std::pair<FieldKey, Value>> rawFields() const;
    // The source of a copy: the copy source's info and type, its present
    // cells and then the configured values for that info.
    [[nodiscard]] CopyPlan copyPlan() const;
    // A new object from a plan whose values the caller has copied.
    [[nodiscard]] static Ref<ObjectValue> fromCopy(CopyPlan plan);

    // ---- cycle collection

    // To be called before a view of `schema` becomes the published view: an
    // object made exempt from the cycle collector (its fields could hold no
    // references) becomes a candidate like any other when the fields of
    // `schema` may hold them.
    void admitSchema(const RuntimeObjectState::Schema& schema) const noexcept;

    // ---- host link

    // Accepts the host already attached again; another host fails with the
    // state error "runtime object already has a host value"; a missing one
    // with "value". Records the selected info with it. From then on the object
    // is a cycle candidate whatever its fields: the host may hold it back.
    void attachHost(HostObjectPtr host);
    [[nodiscard]] bool hasHost() const noexcept { return host_ != nullptr; }
    // The host object, or null.
    [[nodiscard]] const HostObjectPtr& host() const noexcept;
    [[nodiscard]] const AggregateInfoPtr& attachedInfo() const noexcept;
    // True when method calls on the object go to its host object (set by
    // host interop when it attaches one).
    [[nodiscard]] bool hostDispatch() const noexcept { return hostDispatch_; }
    void setHostDispatch(bool hostDispatch) noexcept { hostDispatch_ = hostDispatch; }

private:
    struct ConfigurationFunctions {
        static ConfiguredFields copy(const ConfiguredFields& source) { return source; }
        static void apply(ConfiguredFields& stored, const ConfiguredFields& copy) { stored = copy; }
        static void trace(const ConfiguredFields& stored, ReferenceTracer& tracer);
        static void clear(ConfiguredFields& stored) noexcept { stored = ConfiguredFields(); }
    };
    using ConfigurationStorage = RuntimeCollections::Storage<ConfiguredFields, ConfigurationFunctions>;
    // What attachHost records: the host object and the info selected then.
    struct HostAttachment {
        HostObjectPtr host;
        AggregateInfoPtr info;
    };

    // `initialView` is the state's published view (read once by the maker).
    ObjectValue(AggregateInfoPtr info, RuntimeType type, std::shared_ptr<RuntimeObjectState> state,
                RuntimeObjectState::ViewPtr initialView, ConfiguredFields configuration, bool complete);
    // The object over a state made for (info, type) by `makeState`, given
    // the info and the lodging to place the object in; `everyFieldPresent` says that the
    // state's cells are all present, which is otherwise counted.
    template <typename MakeState>
    [[nodiscard]] static Ref<ObjectValue> withState(AggregateInfoPtr info, RuntimeType type,
                                                    const MakeState& makeState, ConfiguredFields configuration,
                                                    bool everyFieldPresent);

    // Whether the calling thread sees the view the object was made with, for
    // the creation info: no transaction open and that view still published.
    // No reference count is touched, so field access tests this first.
    [[nodiscard]] bool seesInitialView(const AggregateInfoPtr& info) const noexcept {
        return info == info_ && seesInitialView();
    }
    // The same for the creation info.
    [[nodiscard]] bool seesInitialView() const noexcept {
        return RuntimeStateTransaction::current() == nullptr && initialView_->isPublishedBy(*state_);
    }
    // Whether the object was made under the layouts in force in the run of
    // `state` (or the run has no layout table): its layout is then the
    // creation info, with no lookup.
    [[nodiscard]] bool madeUnderLayoutInForce(const execution::ExecutionState& state) const noexcept {
        const execution::AnnotationRuntime* version = state.annotationExecution().layoutVersion();
        return version == nullptr || info_->annotations().get() == version;
    }
    // The current view after the layout check for `info`. `holder` keeps a
    // view alive that the object does not hold itself. Inline up to the
    // common case: every field access passes here.
    [[nodiscard]] const RuntimeObjectState::ViewMap& layoutView(const AggregateInfoPtr& info,
                                                                RuntimeObjectState::ViewPtr& holder) const {
        if (complete_ && seesInitialView(info)) [[likely]] {
            return *initialView_;
        }
        return preparedView(info, holder);
    }
    // layoutView past its common case: the check against the current view,
    // then the object preparation when the view is not for `info`.
    [[nodiscard]] const RuntimeObjectState::ViewMap& preparedView(const AggregateInfoPtr& info,
                                                                  RuntimeObjectState::ViewPtr& holder) const;
    // Whether the fields the calling thread selects are exactly the cells of
    // the view the object was made with: it holds every field, nothing is
    // configured, no transaction is open, that view is published and the
    // selected info is the creation info. Then copies and comparisons read
    // the cells in the layout's order without a copy source or a lookup.
    [[nodiscard]] bool selectsInitialCells() const;
    // Whether every field of `view` is present, as the thread sees it.
    [[nodiscard]] static bool holdsEveryField(const RuntimeObjectState::ViewMap& view);
    // The view for `info` without layout check.
    [[nodiscard]] RuntimeObjectState::ViewPtr viewFor(const AggregateInfoPtr& info) const;
    // The same, with `holder` keeping alive a view the object does not hold.
    [[nodiscard]] RuntimeObjectState::ViewMap& viewFor(const AggregateInfoPtr& info,
                                                       RuntimeObjectState::ViewPtr& holder) const;
    // The value configured for `key` whose field type is the same under the
    // creation info and `info`, or null.
    [[nodiscard]] const Value* configured(const FieldKey& key, const AggregateInfoPtr& info) const {
        return configuration_ != nullptr ? configuredValue(key, info) : nullptr;
    }
    // configured for an object made with configured fields.
    [[nodiscard]] const Value* configuredValue(const FieldKey& key, const AggregateInfoPtr& info) const;

    // The values of the published view's cells and the configured values.
    void traceReferences(ReferenceTracer& tracer) const override;
    void clearReferences() noexcept override;
    [[nodiscard]] bool heldThroughHost() const noexcept override;
    // Whether the attached host's guest values are the object's own
    // references: nothing but the object holds the host.
    [[nodiscard]] bool ownsHostValues() const noexcept;
    // The published view, past any transaction; `holder` keeps a view alive
    // that the object does not hold itself.
    [[nodiscard]] const RuntimeObjectState::ViewMap& publishedView(RuntimeObjectState::ViewPtr& holder) const noexcept;

    // The view the object was made with, and whether every field of it was
    // present then: cells never become absent, so while this view is
    // current the layout check needs no scan. The view and the state come
    // first, beside the header: field access and the cycle collector read
    // them with the reference count.
    const RuntimeObjectState::ViewPtr initialView_;
    const std::shared_ptr<RuntimeObjectState> state_;
    const AggregateInfoPtr info_;
    const RuntimeType type_;
    const bool complete_;
    const bool creationIsValue_;  // type_.isValueType()
    // complete_, no configuration and no observation registry: what the
    // object itself says of a direct cell access, in one test. Cleared when
    // the registry is made.
    bool directAccess_;
    bool hostDispatch_ = false;
    // The configured fields, or null when the object was made without any.
    // Only a configured key is ever written to the configuration
    // (writeRawField), so one made without any never gets one, in any
    // transaction: field access then skips the configuration's transaction
    // lookup. Configured fields and hosts are rare, so an object without them
    // spends a pointer on each instead of their storage.
    const std::unique_ptr<ConfigurationStorage> configuration_;
    std::unique_ptr<const HostAttachment> host_;  // null until attachHost
    FieldObservationsPtr observations_;

    // The read without observation: layout check, absence check, value.
    [[nodiscard]] Value readPresent(const FieldKey& key, const AggregateInfoPtr& info, std::size_t position) const;
    // The read of an observed object: the value, then the read report.
    [[gnu::noinline]] [[nodiscard]] Value readObserved(const FieldKey& key, const AggregateInfoPtr& info,
                                                       std::size_t position) const;
    // Registers the read report with the current transaction.
    void reportRead(const FieldKey& key, const AggregateInfoPtr& info) const;
};

// The guest object a value holds, or null when it holds another kind.
[[nodiscard]] inline ObjectValue* asObject(const Value& value) noexcept {
    return value.kind() == ValueKind::Object ? &value.as<ObjectValue>() : nullptr;
}

}  // namespace vesk::truffle::RuntimeValues
