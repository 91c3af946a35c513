#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "core/core_type.hpp"
#include "core/schema/runtime_schema.hpp"
#include "truffle/objects/field_key.hpp"
#include "truffle/state/runtime_state_transaction.hpp"
#include "truffle/state/sequence_lock.hpp"
#include "truffle/state/spin_lock.hpp"
#include "truffle/values/value.hpp"

namespace vesk::truffle {

namespace RuntimeValues {
class AggregateInfo;
}  // namespace RuntimeValues

// The retained fields of one guest object. Each field lives in a cell of its
// own; cells are reached through views, one per state schema (the fields of
// one layout of the object's type). A live update prepares a second view
// beside the first inside a state transaction: cells whose field did not
// change are shared by both views, the rest are new, and the new view is
// published when the transaction commits. Code still running with the old
// layout keeps its view and may write only the cells the new view shares.
//
// Always held by a shared pointer (make): views refer to their owner weakly,
// since the state owns its published view.
class RuntimeObjectState final : public std::enable_shared_from_this<RuntimeObjectState> {
    // Opens the constructor to make_shared alone, which puts the state and
    // its reference counts in one allocation.
    struct Token {
        explicit Token() = default;
    };

public:
    class Schema;
    class CellValue;
    class CellType;
    class Cell;
    class ViewMap;
    struct Published;
    struct CopySource;
    class MigrationContext;

    using AggregateInfoPtr = std::shared_ptr<const RuntimeValues::AggregateInfo>;
    using SchemaPtr = std::shared_ptr<const Schema>;
    using CellTypePtr = std::shared_ptr<const CellType>;
    using CellPtr = std::shared_ptr<Cell>;
    using ViewPtr = std::shared_ptr<ViewMap>;
    using MigrationContextPtr = std::shared_ptr<MigrationContext>;
    // Room asked for by the state's maker for a piece of its own, placed
    // first in the state's one allocation (shared_room.hpp): `place` is set
    // to `bytes` there (aligned as a pointer), held until the piece gives them back through
    // SharedRoom::ofFirstPiece(place).release(). So a guest object and its
    // state are one allocation.
    struct Lodging {
        std::size_t bytes = 0;
        void* place = nullptr;
    };
    // Values for some of the fields; a field without one starts absent.
    using InitialValues = std::unordered_map<RuntimeValues::FieldKey, RuntimeValues::Value>;

    // A new state with one view, for the schema of (info, type), registered
    // and published with `info` as its schema owner. Missing info ("info") or
    // type ("type") fail.
    [[nodiscard]] static std::shared_ptr<RuntimeObjectState> make(const AggregateInfoPtr& info,
                                                                  const core::CoreTypePtr& type,
                                                                  const InitialValues& initial);
    // As make, with every field present with the empty reference (a new
    // object before its constructor ran).
    [[nodiscard]] static std::shared_ptr<RuntimeObjectState> make(const AggregateInfoPtr& info,
                                                                  const core::CoreTypePtr& type);
    // As make, with field i of the schema present holding values[i], moved
    // out: one value per field, else an argument error
    // ("runtime state values do not match the schema").
    [[nodiscard]] static std::shared_ptr<RuntimeObjectState> withValues(const AggregateInfoPtr& info,
                                                                        const core::CoreTypePtr& type,
                                                                        std::span<RuntimeValues::Value> values);
    // The three with room for the lodging in the state's allocation.
    [[nodiscard]] static std::shared_ptr<RuntimeObjectState> make(const AggregateInfoPtr& info,
                                                                  const core::CoreTypePtr& type,
                                                                  const InitialValues& initial, Lodging& lodging);
    [[nodiscard]] static std::shared_ptr<RuntimeObjectState> make(const AggregateInfoPtr& info,
                                                                  const core::CoreTypePtr& type, Lodging& lodging);
    [[nodiscard]] static std::shared_ptr<RuntimeObjectState> withValues(const AggregateInfoPtr& info,
                                                                        const core::CoreTypePtr& type,
                                                                        std::span<RuntimeValues::Value> values,
                                                                        Lodging& lodging);

    explicit RuntimeObjectState(Token /*unused*/) {}
    RuntimeObjectState(const RuntimeObjectState&) = delete;
    RuntimeObjectState& operator=(const RuntimeObjectState&) = delete;
    // The published view stops counting as published (see ViewMap::isPublishedBy).
    ~RuntimeObjectState();

    // The published view and its schema owner, as every thread outside a
    // transaction sees them.
    [[nodiscard]] Published published() const;
    // Its view alone, and its schema owner alone.
    [[nodiscard]] ViewPtr publishedView() const {
        const std::lock_guard guard(publishedLock_);
        return publishedView_;
    }
    [[nodiscard]] AggregateInfoPtr publishedInfo() const {
        const std::lock_guard guard(publishedLock_);
        return publishedInfo_;
    }

    // The view for the layout `info`: the current view when its schema is the
    // one `schema` gives, else a live view registered under that schema, else
    // StateMigrationFailure "runtime state schema has not been prepared: ".
    [[nodiscard]] ViewPtr view(const AggregateInfoPtr& info, const core::CoreTypePtr& type) const;
    // The current view's schema when its layout is `info` itself (whatever the
    // type), else the first registered schema of `info`, else the schema
    // `Schema::of` gives, which no view of this state has.
    [[nodiscard]] SchemaPtr schema(const AggregateInfoPtr& info, const core::CoreTypePtr& type) const;
    // Whether a live view is registered under the schema of (info, type).
    [[nodiscard]] bool hasView(const AggregateInfoPtr& info, const core::CoreTypePtr& type) const;
    // Whether the current view's schema equals the schema of (info, type).
    [[nodiscard]] bool schemaMatches(const AggregateInfoPtr& info, const core::CoreTypePtr& type) const;
    // Whether moving from the current schema to that layout changes the
    // fingerprints or needs a type plan.
    [[nodiscard]] bool shapeChanges(const AggregateInfoPtr& info, const core::CoreTypePtr& type) const;
    // Whether `key` has the same fingerprint under both layouts (two absent
    // ones count as equal) and belongs to the first.
    [[nodiscard]] bool sameFieldType(const AggregateInfoPtr& info, const AggregateInfoPtr& other,
                                     const core::CoreTypePtr& type, const RuntimeValues::FieldKey& key) const;
    // Whether both layouts' views hold the very same cell for `key`; fails as
    // `view` does for either layout.
    [[nodiscard]] bool sameLocation(const AggregateInfoPtr& info, const AggregateInfoPtr& other,
                                    const core::CoreTypePtr& type, const RuntimeValues::FieldKey& key) const;
    // The view a copy of the object reads: the current one when it has the
    // schema `schema` gives, else the live one registered under it, else the
    // current one. Its layout reclaimed: missing-value error without message.
    [[nodiscard]] CopySource copySource(const AggregateInfoPtr& info, const core::CoreTypePtr& type) const;
    // A migration context for (info, type): the current view as the previous
    // view and a new candidate view that shares each cell whose fingerprint
    // did not change and carries a copy of each value whose type may migrate.
    // Neither registers nor publishes anything.
    [[nodiscard]] MigrationContextPtr prepare(RuntimeValues::Value object, const AggregateInfoPtr& info,
                                              const core::CoreTypePtr& type);
    // Makes `view` the published view: a replaced view joins its schema owner's
    // lease set, dead registry entries are purged and `view` is registered.
    // Its layout reclaimed: missing-value error "current runtime state schema
    // owner", with the view already registered.
    void publish(const ViewPtr& view);

private:
    struct Registered {
        SchemaPtr schema;
        std::weak_ptr<ViewMap> view;
    };

    // make and withValues with the lodging or without it (null).
    [[nodiscard]] static std::shared_ptr<RuntimeObjectState> lodged(const AggregateInfoPtr& info,
                                                                    const core::CoreTypePtr& type,
                                                                    const InitialValues& initial, Lodging* lodging);
    [[nodiscard]] static std::shared_ptr<RuntimeObjectState> lodged(const AggregateInfoPtr& info,
                                                                    const core::CoreTypePtr& type, Lodging* lodging);
    [[nodiscard]] static std::shared_ptr<RuntimeObjectState> lodgedValues(const AggregateInfoPtr& info,
                                                                          const core::CoreTypePtr& type,
                                                                          std::span<RuntimeValues::Value> values,
                                                                          Lodging* lodging);
    // The state of make over `schema` (that of info and type), each cell
    // starting with start(index, field) (a CellValue), with room for the
    // lodging when there is one.
    template <typename Start>
    [[nodiscard]] static std::shared_ptr<RuntimeObjectState> create(const AggregateInfoPtr& info, SchemaPtr schema,
                                                                    const Start& start, Lodging* lodging);

    // The current view on this thread (the state access function).
    [[nodiscard]] ViewPtr current() const;
    [[nodiscard]] ViewPtr registered(const Schema& schema) const;
    void enroll(const ViewPtr& view);
    // Stores the published record and marks its view published by this state.
    void setPublished(ViewPtr view, AggregateInfoPtr info);
    // enroll and setPublished for a state being made: no other thread can
    // reach it yet, so neither lock is taken (every object made pays this).
    void begin(ViewPtr view, AggregateInfoPtr info);

    // The two locks side by side: a byte each, one word with their padding.
    mutable SpinLock registryLock_;
    mutable SpinLock publishedLock_;
    // A handful of entries, held briefly: a spin lock, and the first entry
    // (the view the state is made with) inline, so a new state allocates
    // no registry.
    boost::container::small_vector<Registered, 1> registry_;  // guarded by registryLock_
    // The published record, kept in place and replaced whole under its own
    // lock (the lock's acquire and release order it like an atomic;
    // std::atomic<std::shared_ptr> of the standard library in use unlocks a
    // load with a relaxed store, which the thread sanitizer reports as a race
    // with the next store). In place, a new state makes no record of its own.
    ViewPtr publishedView_;             // guarded by publishedLock_
    AggregateInfoPtr publishedInfo_;    // guarded by publishedLock_
};

// Which fields an object's retained state holds for one layout of its type:
// the keys in layout order, each field's declared type with the object's type
// arguments put in, and each field's fingerprint. Equal schemas need no
// migration between them. The layout is held weakly; a schema never keeps it
// alive.
class RuntimeObjectState::Schema {
public:
    using Fingerprint = core::CoreRuntimeSchema::TypeFingerprint;
    using FingerprintPtr = std::shared_ptr<const Fingerprint>;
    using Contract = core::CoreRuntimeSchema::TypeContract;

    struct Field {
        RuntimeValues::FieldKey key;
        core::CoreTypePtr type;
        FingerprintPtr fingerprint;
        // Shared by every cell made for the field under this schema.
        CellTypePtr cellType;
    };

    // The schema of the layout's field plans for `declaredType`: type
    // parameter i becomes the declared type's argument i, or a non-null
    // parameter of index i when there is none. Made once per layout and
    // equal type and shared (the layout's stateSchemas). Missing layout
    // ("layout") or type ("type") fail.
    [[nodiscard]] static SchemaPtr of(const AggregateInfoPtr& layout, const core::CoreTypePtr& declaredType);

    Schema(const Schema&) = delete;
    Schema& operator=(const Schema&) = delete;

    [[nodiscard]] const std::weak_ptr<const RuntimeValues::AggregateInfo>& layout() const noexcept { return layout_; }
    // Whether the layout is `layout` itself and still alive.
    [[nodiscard]] bool hasLayout(const RuntimeValues::AggregateInfo* layout) const noexcept {
        return layout == layoutAddress_ && !layout_.expired();
    }
    [[nodiscard]] const core::CoreTypePtr& type() const noexcept { return type_; }
    // Whether this schema equals the one `of` makes for (layout, type). Every
    // schema comes from `of`, which derives fields and fingerprints from the
    // layout and the type alone, so this is the live layout and an equal type,
    // and needs no schema built.
    [[nodiscard]] bool isFor(const RuntimeValues::AggregateInfo* layout, const core::CoreType& type) const noexcept {
        return hasLayout(layout) && *type_ == type;
    }
    // The type contract of the layout's own definition, or null.
    [[nodiscard]] const std::shared_ptr<const Contract>& contract() const noexcept { return contract_; }
    [[nodiscard]] const std::vector<Field>& fields() const noexcept { return fields_; }
    // The position of `key` among the fields, or nothing.
    [[nodiscard]] std::optional<std::size_t> indexOf(const RuntimeValues::FieldKey& key) const;
    // The field of `key`, or null.
    [[nodiscard]] const Field* field(const RuntimeValues::FieldKey& key) const;

    // Equal fingerprint maps: the same keys, equal fingerprints for each.
    [[nodiscard]] bool sameFingerprints(const Schema& other) const;
    // Whether moving to `next` needs a type plan beyond the fingerprints: the
    // declared type changed (in more than the definition its head names, which
    // every build names anew); or, with both contracts present, the type
    // parameters need migration or a parent or conformance was dropped.
    [[nodiscard]] bool requiresTypePlan(const Schema& next) const;
    // Whether a value of run-time type `source` may be stored in a field of
    // type `target`: by the type relations of the layout's annotation runtime
    // when the layout is alive and has one, else by type equality.
    [[nodiscard]] bool accepts(const core::CoreTypePtr& target, const core::CoreType& source) const;
    // Whether `accepts` is type equality alone (the layout has no annotation
    // runtime), which depends on nothing but the two types.
    [[nodiscard]] bool acceptsByEquality() const noexcept { return !annotated_; }
    // Whether no field's type can hold a value that holds references (every
    // one a number, a boolean, a code point, a string or a container of
    // such): an object under this schema can be in no reference cycle.
    [[nodiscard]] bool holdsNoReferences() const noexcept { return holdsNoReferences_; }

    // The same live layout object (identity), equal declared types and equal
    // fingerprint maps; a schema whose layout was reclaimed equals only itself.
    [[nodiscard]] bool operator==(const Schema& other) const noexcept;
    // From 1: the layout's identity hash, the declared type's hash, the
    // fingerprint map's hash, each as 31 h + next.
    [[nodiscard]] std::int32_t hashCode() const noexcept { return hash_; }
    // The system's text of a schema: its qualified class name, "@" and the
    // hash in lower-case hexadecimal.
    [[nodiscard]] std::string defaultText() const;

private:
    // The schema `of` answers, built anew (`of` keeps one per layout and type).
    [[nodiscard]] static SchemaPtr build(const AggregateInfoPtr& layout, const core::CoreTypePtr& declaredType);

    Schema(const AggregateInfoPtr& layout, core::CoreTypePtr type, std::vector<Field> fields,
           std::shared_ptr<const Contract> contract, bool annotated);

    std::weak_ptr<const RuntimeValues::AggregateInfo> layout_;
    const RuntimeValues::AggregateInfo* layoutAddress_;  // identity only; never followed
    core::CoreTypePtr type_;
    std::vector<Field> fields_;
    std::unordered_map<RuntimeValues::FieldKey, std::size_t> index_;
    std::shared_ptr<const Contract> contract_;
    bool annotated_;  // the layout has an annotation runtime
    bool holdsNoReferences_;
    std::int32_t hash_;
};

// The value of one field cell: whether the field has been given a value, and
// the value (the empty reference when it never was). A record without
// mutators, held by value (a cell keeps its current one in place, a
// transaction its staged ones); a write replaces it whole.
class RuntimeObjectState::CellValue {
public:
    CellValue(bool present, RuntimeValues::Value value) noexcept : present_(present), value_(std::move(value)) {}

    // The value of a field never given one.
    [[nodiscard]] static CellValue absent() noexcept { return CellValue(false, RuntimeValues::Value()); }
    // A present value.
    [[nodiscard]] static CellValue of(RuntimeValues::Value value) noexcept { return CellValue(true, std::move(value)); }

    [[nodiscard]] bool present() const noexcept { return present_; }
    [[nodiscard]] const RuntimeValues::Value& value() const& noexcept { return value_; }
    [[nodiscard]] RuntimeValues::Value value() && noexcept { return std::move(value_); }

    // Both components, the value by guest equality.
    [[nodiscard]] bool operator==(const CellValue& other) const;
    [[nodiscard]] std::int32_t hashCode() const;

private:
    // Keeps its value in place under its sequence lock.
    friend class Cell;

    // Exchanges both components with `other`, a record of the caller's own,
    // storing this one's as atomics for readers without the lock (the
    // caller holds it): four words moved, no reference counted.
    void swapShared(CellValue& other) noexcept {
        const bool present = present_;
        std::atomic_ref(present_).store(other.present_, std::memory_order_release);
        other.present_ = present;
        value_.swapShared(other.value_);
    }
    // The present flag, loaded without the lock.
    [[nodiscard]] bool loadPresentShared() const noexcept {
        // std::atomic_ref takes a non-const object; a load writes nothing.
        return std::atomic_ref(const_cast<bool&>(present_)).load(std::memory_order_acquire);
    }

    bool present_;
    RuntimeValues::Value value_;
};

// The declared type of the cells made for one field of one schema and what
// they learned of the run-time types of the values stored into them. Shared
// by those cells, so a new object's cells know at once what the objects made
// before it found: the first store into a new object's field takes the direct
// path like every later one.
class RuntimeObjectState::CellType {
public:
    // A missing type ("type") fails.
    explicit CellType(core::CoreTypePtr type);

    CellType(const CellType&) = delete;
    CellType& operator=(const CellType&) = delete;

    [[nodiscard]] const core::CoreTypePtr& type() const noexcept { return type_; }
    // Whether the guest null fits: the type is nullable or dynamic.
    [[nodiscard]] bool acceptsNull() const noexcept { return acceptsNull_; }
    // Whether `runtimeType` (an interned run-time type) was remembered as
    // equal to the type.
    [[nodiscard]] bool isKnownEqual(const core::CoreType& runtimeType) const noexcept {
        return knownEqual_.load(std::memory_order_relaxed) == &runtimeType;
    }
    // Whether a plain value of `kind` fits by a remembered equal type: a
    // plain kind has one run-time type, so the tag alone decides. Never for
    // the empty reference or the guest null.
    [[nodiscard]] bool isKnownEqual(RuntimeValues::ValueKind kind) const noexcept {
        return kind != RuntimeValues::ValueKind::Empty && knownPlainKind_.load(std::memory_order_relaxed) == kind;
    }
    // Remembers an interned run-time type found equal to the type, and the
    // kind of the value that had it when that is a plain kind.
    void rememberEqual(const core::CoreType& runtimeType, RuntimeValues::ValueKind kind) const noexcept {
        knownEqual_.store(&runtimeType, std::memory_order_relaxed);
        if (!RuntimeValues::isHeapKind(kind)) {
            knownPlainKind_.store(kind, std::memory_order_relaxed);
        }
    }
    // Whether `runtimeType` (interned) was found assignable to the type by
    // the type relations of the layout of the schema that owns this record.
    // Only while that layout lives: the relations are its annotation
    // runtime's, and a reclaimed layout's schema decides by equality.
    [[nodiscard]] bool isKnownAssignable(const core::CoreType& runtimeType) const noexcept {
        return knownAssignable_.load(std::memory_order_relaxed) == &runtimeType;
    }
    void rememberAssignable(const core::CoreType& runtimeType) const noexcept {
        knownAssignable_.store(&runtimeType, std::memory_order_relaxed);
    }

private:
    core::CoreTypePtr type_;
    bool acceptsNull_;
    // Interned run-time types, or null: the write check then compares one
    // address. Interned types live for the process, so an address never
    // names another type.
    mutable std::atomic<const core::CoreType*> knownEqual_{nullptr};
    mutable std::atomic<const core::CoreType*> knownAssignable_{nullptr};
    // The plain kind whose run-time type is knownEqual_, or Empty.
    mutable std::atomic<RuntimeValues::ValueKind> knownPlainKind_{RuntimeValues::ValueKind::Empty};
};

// The storage place of one field: its declared type, fixed when made, and its
// current value, replaced whole and published to other threads. Compared by
// identity; one cell may belong to several views of one object.
//
// The value lives in the cell under a sequence lock. A read of a plain value
// takes no lock: it loads the present flag and the value's two words between
// two loads of the sequence count and keeps them when the count shows no
// writer came between. A heap value is copied under the lock instead (taking
// a reference), as is any read that met a writer. A write swaps the value in
// under the lock (storing the words for the lock-free readers), and the
// replaced value is released after the lock is let go. So no reader takes a
// reference to a value that a writer is releasing, a write allocates nothing,
// and a write is ordered before every read that sees it. The lock is held
// for a copy of two words and a reference count, never across a call that
// could reach another cell.
//
// Writers keep the lock (one locked bit test and set): a cell takes writes
// from any thread, not only from holders of the run's lock, so a write
// cannot assume it has the cell to itself.
//
// The type record is referred to, not shared: whoever holds the cell holds
// its record too (a state's first cells are aliases of their block, which
// keeps the schema that owns their records; a cell made on its own shares
// one allocation with a record of its own), so making and releasing a cell
// counts no reference.
class RuntimeObjectState::Cell {
public:
    // A cell over `type`, which the cell's holders keep alive.
    Cell(const CellType& type, CellValue value) noexcept : type_(&type), value_(std::move(value)) {}
    // A cell with a type record of its own, in one allocation. A missing
    // type ("type") fails.
    [[nodiscard]] static CellPtr withOwnType(core::CoreTypePtr type, CellValue value);

    Cell(const Cell&) = delete;
    Cell& operator=(const Cell&) = delete;

    [[nodiscard]] const core::CoreTypePtr& type() const noexcept { return type_->type(); }
    [[nodiscard]] const CellType& cellType() const noexcept { return *type_; }
    [[nodiscard]] bool isKnownEqual(const core::CoreType& runtimeType) const noexcept {
        return type_->isKnownEqual(runtimeType);
    }
    [[nodiscard]] bool isKnownEqual(RuntimeValues::ValueKind kind) const noexcept {
        return type_->isKnownEqual(kind);
    }
    // Whether a plain value of `kind` fits by what the cell's type knows:
    // the guest null a nullable type, any other kind a remembered equal type.
    [[nodiscard]] bool fitsKnown(RuntimeValues::ValueKind kind) const noexcept {
        return kind == RuntimeValues::ValueKind::Null ? type_->acceptsNull() : type_->isKnownEqual(kind);
    }
    // Whether a heap value of run-time type `runtimeType` fits by what the
    // cell's type knows, for a cell of a view whose layout lives (see
    // CellType::isKnownAssignable): the direct paths of objects made under
    // the layout in force.
    [[nodiscard]] bool fitsKnown(const core::CoreType& runtimeType) const noexcept {
        return type_->isKnownEqual(runtimeType) || type_->isKnownAssignable(runtimeType);
    }
    // The stored value, past any transaction.
    [[nodiscard]] CellValue stored() const noexcept {
        const std::uint32_t before = lock_.begin();
        const bool present = value_.loadPresentShared();
        const RuntimeValues::Value::Words words = value_.value_.loadShared();
        if (lock_.unchanged(before) && !RuntimeValues::isHeapKind(RuntimeValues::Value::kindOf(words))) [[likely]] {
            return CellValue(present, RuntimeValues::Value::ofPlainWords(words));
        }
        return storedLocked();
    }
    // The stored value in place, without the lock or a copy: for the cycle
    // collector, which runs while no other thread touches guest values and
    // must not move reference counts while it reads.
    [[nodiscard]] const CellValue& storedInPlace() const noexcept { return value_; }
    // Replaces the stored value, past any transaction.
    void store(CellValue value) noexcept {
        {
            const std::lock_guard guard(lock_);
            value_.swapShared(value);
        }
        // `value` now holds the replaced value, released outside the lock.
    }

private:
    // The copy for a heap value or a read that met a writer.
    [[nodiscard]] CellValue storedLocked() const noexcept {
        const std::lock_guard guard(lock_);
        return value_;
    }

    const CellType* type_;
    mutable SequenceLock lock_;
    CellValue value_;  // written under lock_; plain values read without it
};

// The fields of one object under one schema, read and written as a map from
// field key to value. Its cells (one per schema field, in schema order) never
// change; their values do, through the state access functions, so reads and
// writes follow the calling thread's transaction. Clearing and removing are
// not offered: a view's entries are fixed by its schema.
class RuntimeObjectState::ViewMap {
public:
    using Entry = std::pair<RuntimeValues::FieldKey, RuntimeValues::Value>;
    // The first view's vector lives in its state's allocation.
    using Cells = std::pmr::vector<CellPtr>;

    // `cells` holds one cell per field of `schema`, in its order (else an
    // argument error).
    ViewMap(std::weak_ptr<const RuntimeObjectState> owner, SchemaPtr schema, Cells cells);
    // The same with the vector on the heap (a view a migration makes).
    ViewMap(std::weak_ptr<const RuntimeObjectState> owner, SchemaPtr schema, std::vector<CellPtr> cells);

    ViewMap(const ViewMap&) = delete;
    ViewMap& operator=(const ViewMap&) = delete;

    // The owning state, or null once it is gone.
    [[nodiscard]] std::shared_ptr<const RuntimeObjectState> owner() const { return owner_.lock(); }
    // Whether `state`, which the caller keeps alive, has this view published:
    // then this is its current view on every thread without a transaction.
    // One acquire load, no reference count: the hot paths of field access
    // test it instead of loading the published record. A state sets the mark
    // after storing its published record and clears it before replacing the
    // record and when it dies, so a thread that sees the mark also sees the
    // record that holds this view.
    [[nodiscard]] bool isPublishedBy(const RuntimeObjectState& state) const noexcept {
        return publishedBy_.load(std::memory_order_acquire) == &state;
    }
    [[nodiscard]] const SchemaPtr& schema() const noexcept { return schema_; }
    [[nodiscard]] const Cells& cells() const noexcept { return cells_; }
    // The cell of `key`, or null when the key is outside the schema.
    [[nodiscard]] const CellPtr* cell(const RuntimeValues::FieldKey& key) const;
    // The cell of `key`, found by `position` when the field there is `key`
    // (code that knows the plan index compares one key instead of hashing
    // it), else by lookup; null outside the schema.
    [[nodiscard]] const CellPtr* cellAt(const RuntimeValues::FieldKey& key, std::size_t position) const;
    // The cell at `position` when the field there is `key`, else null (no
    // lookup): the inline probe of the field nodes' direct paths.
    [[nodiscard]] Cell* cellAtPosition(const RuntimeValues::FieldKey& key, std::size_t position) const noexcept {
        const auto& fields = schema_->fields();
        return position < fields.size() && fields[position].key == key ? cells_[position].get() : nullptr;
    }

    // The seen value of the field, or the empty reference (also outside the
    // schema).
    [[nodiscard]] RuntimeValues::Value get(const RuntimeValues::FieldKey& key) const;
    // Whether the field has been given a value (false outside the schema).
    [[nodiscard]] bool containsKey(const RuntimeValues::FieldKey& key) const;
    // Checks the write, stores the value as present and returns the previous
    // value (the empty reference when there was none).
    RuntimeValues::Value put(const RuntimeValues::FieldKey& key, const RuntimeValues::Value& value);
    // A snapshot of the present fields with their values, in view order.
    [[nodiscard]] std::vector<Entry> entrySet() const;
    // The number of present fields.
    [[nodiscard]] std::size_t size() const;

    // StateMigrationFailure, in this order: the key is outside the schema
    // ("field is outside runtime state schema: "), the owner's current view
    // holds another cell or none for it ("retired runtime state field is read
    // only: "), or the value does not fit the cell's type ("runtime state
    // field value does not match its schema: "). The empty reference always
    // fits, anything the dynamic type (the guest null included), the guest null
    // a nullable type.
    void checkWrite(const RuntimeValues::FieldKey& key, const RuntimeValues::Value& value) const;

    // put without the previous value, for a field at `position` in the
    // schema's field order (the plan index); a position whose field is not
    // `key` only costs the keyed lookup.
    void write(const RuntimeValues::FieldKey& key, std::size_t position, const RuntimeValues::Value& value);

private:
    friend class RuntimeObjectState;  // sets and clears publishedBy_

    // checkWrite of the cell `own` found for `key`, answering the cell.
    [[nodiscard]] const CellPtr& checkedCell(const CellPtr* own, const RuntimeValues::FieldKey& key,
                                             const RuntimeValues::Value& value) const;
    // The type check of `value` (neither empty nor null) into `own`, one of
    // this view's cells.
    [[nodiscard]] bool accepts(const CellPtr& own, const RuntimeValues::Value& value) const;
    // Whether the owner's current view holds `own` (the retired check).
    [[nodiscard]] bool isCurrentCell(const CellPtr& own, const RuntimeValues::FieldKey& key) const;

    std::weak_ptr<const RuntimeObjectState> owner_;
    const RuntimeObjectState* ownerAddress_;  // identity only, compared with publishedBy_; never followed
    SchemaPtr schema_;
    Cells cells_;
    // The state whose published view this is, or null.
    std::atomic<const RuntimeObjectState*> publishedBy_{nullptr};
};

// The published view and its schema owner (the layout that owns the view's
// schema), as one reading of the state gives them.
struct RuntimeObjectState::Published {
    ViewPtr view;
    AggregateInfoPtr info;
};

// What a copy of the object reads: the layout and declared type of the chosen
// view's schema, and the view itself.
struct RuntimeObjectState::CopySource {
    AggregateInfoPtr info;
    core::CoreTypePtr type;
    ViewPtr values;
};

// The state access functions of object fields. With no transaction on the
// thread they act on the stored state at once (the one thread-local load);
// inside one they delegate to its chain.
namespace RuntimeValues {

namespace detail {
[[nodiscard]] RuntimeObjectState::ViewPtr transactionObjectView(const RuntimeStateTransaction& transaction,
                                                                const RuntimeObjectState& state);
[[nodiscard]] RuntimeObjectState::CellValue transactionCellView(const RuntimeStateTransaction& transaction,
                                                                const RuntimeObjectState::Cell& cell);
}  // namespace detail

// The object's current view: the candidate view staged for it in the chain,
// else the published view.
[[nodiscard]] inline RuntimeObjectState::ViewPtr stateView(const RuntimeObjectState& state) {
    if (const RuntimeStateTransaction* transaction = RuntimeStateTransaction::current(); transaction != nullptr) {
        return detail::transactionObjectView(*transaction, state);
    }
    return state.publishedView();
}

// The cell's seen value: the value staged for it in the chain, else the
// stored one.
[[nodiscard]] inline RuntimeObjectState::CellValue stateCellView(const RuntimeObjectState::Cell& cell) {
    if (const RuntimeStateTransaction* transaction = RuntimeStateTransaction::current(); transaction != nullptr) {
        return detail::transactionCellView(*transaction, cell);
    }
    return cell.stored();
}

// Stores the value into the cell (visible to other threads at once), or stages
// it in the current transaction, replacing a value staged there before.
void stateCellWrite(const RuntimeObjectState::CellPtr& cell, RuntimeObjectState::CellValue value);

}  // namespace RuntimeValues

}  // namespace vesk::truffle
