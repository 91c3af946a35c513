/*
 * Keeps the fields of one guest object in cells and gives each layout the object has had its own
 * view of them. A Schema, cached by its layout, fixes the fields; a ViewMap pairs each field with
 * a cell; the state publishes one view and registers the others weakly. Creation runs through
 * create, which lays the first pieces in one room. A layout change goes through prepare, which
 * builds a candidate view sharing the unchanged cells, and then publish. Reads and writes of cells
 * go through the state access functions, so a thread inside a transaction sees its own staged
 * views and values.
 */
#include "truffle/state/runtime_object_state.hpp"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <iterator>
#include <memory>
#include <new>

#include "base/component.hpp"
#include "base/failure.hpp"
#include "base/hash.hpp"
#include "core/relations/type_relations.hpp"
#include "truffle/objects/aggregate_info.hpp"
#include "truffle/state/object_journal.hpp"
#include "truffle/state/object_migration_context.hpp"
#include "truffle/state/shared_room.hpp"
#include "truffle/state/state_migration_failure.hpp"
#include "truffle/state/state_schema_services.hpp"
#include "truffle/values/runtime_values.hpp"

namespace vesk::truffle {

using RuntimeValues::AggregateInfo;
using RuntimeValues::FieldKey;
using RuntimeValues::StateMigrationFailure;
using RuntimeValues::Value;

namespace {

using Schema = RuntimeObjectState::Schema;

// Whether two schema types are one, whichever definition their heads name:
// both schemas are of one type, but every build names its definitions anew,
// and an object's type only takes another head when it moves to a layout of
// another build. Arguments, category and nullability still count.
bool sameDeclaredType(const core::CoreType& left, const core::CoreType& right) {
    if (left == right) {
        return true;
    }
    // Only declared types name a definition in their head, so for every other kind the mismatch
    // found above is final.
    if (!left.is<core::CoreType::Declared>() || !right.is<core::CoreType::Declared>()) {
        return false;
    }
    const auto& before = left.as<core::CoreType::Declared>();
    const auto& after = right.as<core::CoreType::Declared>();
    // The arguments are compared by plain type equality, not by this function again, so only the
    // outermost head is forgiven.
    return before.constructor()->kind() == core::CoreTypeConstructor::Kind::User &&
           after.constructor()->kind() == core::CoreTypeConstructor::Kind::User &&
           before.category() == after.category() && before.nullability() == after.nullability() &&
           std::ranges::equal(before.arguments(), after.arguments(),
                              [](const core::CoreTypePtr& a, const core::CoreTypePtr& b) { return *a == *b; });
}

// The schema services of the layout's annotation runtime, or null.
const StateSchemaServices* servicesOf(const AggregateInfo& layout) {
    // The cast of a null pointer is null, so a layout without an annotation runtime and one whose
    // runtime offers no schema services come out alike.
    return dynamic_cast<const StateSchemaServices*>(layout.annotations().get());
}

// Hashes the address and not the contents, so the result holds only while the object lives and
// only within this process.
std::int32_t identityHash(const void* address) {
    return base::hashOf(static_cast<std::int64_t>(std::bit_cast<std::uintptr_t>(address)));
}

// Two fingerprints of one key, either possibly absent: equal when both are
// absent or both are present and equal.
bool sameFingerprint(const Schema::Field* left, const Schema::Field* right) {
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    // Comparing the pointers first spares the deep comparison when both fields share one
    // fingerprint object. Both pointers must be set, which Schema::build ensures.
    return left->fingerprint == right->fingerprint || *left->fingerprint == *right->fingerprint;
}

// Whether every type of `required` is among `offered` (by type equality).
bool includesAll(const std::vector<core::CoreTypePtr>& offered, const std::vector<core::CoreTypePtr>& required) {
    // Compares every pair, so the cost is the product of the two lengths. An empty `required`
    // passes, and a type listed twice there needs only one match in `offered`.
    return std::ranges::all_of(required, [&](const core::CoreTypePtr& type) {
        return std::ranges::any_of(offered, [&](const core::CoreTypePtr& candidate) { return *candidate == *type; });
    });
}

bool isDynamic(const core::CoreType& type) {
    return type.is<core::CoreType::Special>() &&
           type.as<core::CoreType::Special>().specialKind() == core::CoreType::SpecialKind::DYNAMIC;
}

// The release of a state's first cells, made together in one block of its
// room: it keeps the schema whose field records (CellType) the cells refer
// to until the last of them dies.
struct CellBlockRelease {
    RuntimeObjectState::SchemaPtr schema;
    SharedRoom* room;

    void operator()(RuntimeObjectState::Cell* cells) const noexcept {
        // The schema's field count is the number of cells makeCells built, so the schema handed to
        // this release must be the same one.
        std::destroy_n(cells, schema->fields().size());
        // Cells that found no place in the room came from the aligned operator new and must go
        // back through the matching aligned delete. Memory inside the room is not freed piece by
        // piece.
        if (!room->holds(cells)) {
            ::operator delete(cells, std::align_val_t(alignof(RuntimeObjectState::Cell)));
        }
        // Comes last because the cells may lie in the room and `holds` still has to ask it. The
        // block gives back one hold whether or not its cells found place there.
        room->release();
    }
};

// Room for the first pieces of a state of `count` fields, each with its
// reference counts: a vtable pointer, two 32-bit counts and the allocator
// ahead of an object; the cell block's counts carry its address and release
// instead of the object; then the first view's vector of cells. Every byte
// asked for beyond what the pieces take stays unused for the state's life (a
// room that falls short only allocates the rest on its own).
constexpr std::size_t pieceCounts = 3 * sizeof(void*);
// With pointers of 8 bytes and shared pointers of 16, pieceCounts is 24 and this is 24 + 8 + (16 +
// 8) = 56.
constexpr std::size_t blockCounts = pieceCounts + sizeof(RuntimeObjectState::Cell*) + sizeof(CellBlockRelease);
// The state and the view each bring one pieceCounts and the cell block brings blockCounts. For two
// fields, with 8-byte pointers, the counts and the vector take 2 * 24 + 56 + 2 * 16 = 136 bytes,
// on top of the state, the view map and two cells.
std::size_t firstPiecesSize(std::size_t count) {
    return sizeof(RuntimeObjectState) + sizeof(RuntimeObjectState::ViewMap) + 2 * pieceCounts + blockCounts +
           count * sizeof(RuntimeObjectState::Cell) + count * sizeof(RuntimeObjectState::CellPtr);
}

// `count` cells at the front of the room (else on their own), cell i over the
// type record of the schema's field i and starting with start(i, field). A
// failure destroys the cells made and gives their place back.
template <typename Start>
RuntimeObjectState::Cell* makeCells(SharedRoom& room, const RuntimeObjectState::Schema& schema, const Start& start) {
    using Cell = RuntimeObjectState::Cell;
    const std::size_t count = schema.fields().size();
    auto* cells = static_cast<Cell*>(room.take(count * sizeof(Cell), alignof(Cell)));
    // Remembered now because after the fallback below `cells` is set in both cases, and the
    // handler must know which memory it may delete.
    const bool lodged = cells != nullptr;
    std::size_t made = 0;
    try {
        if (!lodged) {
            // Stands inside the try so that a failed allocation also gives the room's hold back;
            // `cells` is still null then and the handler skips the destruction.
            cells = static_cast<Cell*>(::operator new(count * sizeof(Cell), std::align_val_t(alignof(Cell))));
        }
        // `made` grows only after a cell is complete. If start throws for field 2, `made` is 2 and
        // the handler destroys exactly cells 0 and 1.
        for (; made < count; ++made) {
            const RuntimeObjectState::Schema::Field& field = schema.fields()[made];
            // The cell refers to the schema's type record and does not own it, which is why the
            // block's release holds the schema.
            std::construct_at(cells + made, *field.cellType, start(made, field));
        }
    } catch (...) {
        if (cells != nullptr) {
            std::destroy_n(cells, made);
            if (!lodged) {
                ::operator delete(cells, std::align_val_t(alignof(Cell)));
            }
        }
        // On success this hold passes to CellBlockRelease; on failure no release object exists
        // yet, so it is given back here.
        room.release();
        throw;
    }
    return cells;
}

// Returns the failure so that `throw` stands at the call and the end of the control flow is
// visible there.
StateMigrationFailure fieldFailure(const char* message, const FieldKey& key) {
    return StateMigrationFailure(std::string(message) + key.toString());
}

}  // namespace

// ---- Schema ----

RuntimeObjectState::SchemaPtr RuntimeObjectState::Schema::of(const AggregateInfoPtr& layout,
                                                              const core::CoreTypePtr& declaredType) {
    base::component::checkPresent(layout, "layout");
    base::component::checkPresent(declaredType, "type");
    RuntimeValues::StateSchemaCache& cache = layout->stateSchemas();
    // The cache keeps untyped pointers, so the cast relies on nothing but schemas being put into
    // it. On a miss the schema is built and the caller receives what `add` hands back, which need
    // not be the one just built when two threads miss together.
    if (std::shared_ptr<const void> kept = cache.find(*declaredType); kept != nullptr) {
        return std::static_pointer_cast<const Schema>(kept);
    }
    // Built outside the cache's lock: the fingerprints come from the layout's
    // annotation runtime.
    return std::static_pointer_cast<const Schema>(cache.add(declaredType, build(layout, declaredType)));
}

// Resolves each field plan of the layout against the arguments of the declared type, then gives
// the field a fingerprint and a type record of its own. Duplicate keys are still present in the
// list here; the constructor folds them.
RuntimeObjectState::SchemaPtr RuntimeObjectState::Schema::build(const AggregateInfoPtr& layout,
                                                                 const core::CoreTypePtr& declaredType) {
    // A named empty list, so that `arguments` can refer to it without a copy and the substitution
    // below can keep referring to it for the whole call.
    const std::vector<core::CoreTypePtr> noArguments;
    const std::vector<core::CoreTypePtr>& arguments = declaredType->is<core::CoreType::Declared>()
                                                          ? declaredType->as<core::CoreType::Declared>().arguments()
                                                          : noArguments;
    // With the arguments [Int, String], index 1 gives String, while index 2 or -1 has no argument
    // and takes the fallback.
    const core::CoreType::Substitutions substitution = [&arguments](std::int32_t index) -> core::CoreTypePtr {
        if (index >= 0 && static_cast<std::size_t>(index) < arguments.size()) {
            return arguments[static_cast<std::size_t>(index)];
        }
        // A parameter without an argument stays a parameter of the same index, so a type that is
        // not declared, or has too few arguments, still yields a schema.
        return core::CoreType::Parameter::make(index, core::CoreNullability::NON_NULL);
    };

    const StateSchemaServices* services = servicesOf(*layout);
    // Without schema services the fingerprint is made from the type alone, with no contracts. With
    // them a missing fingerprint is a failure, so every field ends up with one.
    const auto fingerprintOf = [services](const core::CoreTypePtr& type) -> FingerprintPtr {
        if (services != nullptr) {
            return base::requirePresent(services->typeFingerprint(type), "fingerprint");
        }
        return std::make_shared<const Fingerprint>(type, Fingerprint::Contracts{});
    };

    std::vector<Field> fields;
    fields.reserve(layout->fields().size());
    for (const RuntimeValues::FieldPlan& plan : layout->fields()) {
        core::CoreTypePtr type = plan.type()->substitute(substitution);
        // The fingerprint and the type record both need `type`, so they are made before it is
        // moved into the field.
        FingerprintPtr fingerprint = fingerprintOf(type);
        CellTypePtr cellType = std::make_shared<const CellType>(type);
        fields.push_back(Field{plan.key(), std::move(type), std::move(fingerprint), std::move(cellType)});
    }

    // Stays null without services, or when the declared type's fingerprint holds no contract for
    // the layout's definition. requiresTypePlan then compares no contracts.
    std::shared_ptr<const Contract> contract;
    if (services != nullptr) {
        const FingerprintPtr own = base::requirePresent(services->typeFingerprint(declaredType), "fingerprint");
        if (auto found = own->contracts().find(layout->definition()); found != own->contracts().end()) {
            // Shares ownership of the whole fingerprint while pointing at the contract inside it,
            // so the contract lives as long as the schema.
            contract = std::shared_ptr<const Contract>(own, &found->second);
        }
    }
    // The last argument asks for any annotation runtime, not for the schema services: a runtime
    // that lacks those services can still supply the type relations used by `accepts`.
    return SchemaPtr(
        new Schema(layout, declaredType, std::move(fields), std::move(contract), layout->annotations() != nullptr));
}

// The layout's own cache keeps the schema, so the layout is held weakly to avoid a cycle. Its bare
// address is kept beside it for hashing and comparing. holdsNoReferences_ is worked out from the
// parameter before the body moves the fields out of it.
RuntimeObjectState::Schema::Schema(const AggregateInfoPtr& layout, core::CoreTypePtr type, std::vector<Field> fields,
                                   std::shared_ptr<const Contract> contract, bool annotated)
    : layout_(layout),
      layoutAddress_(layout.get()),
      type_(std::move(type)),
      contract_(std::move(contract)),
      annotated_(annotated),
      holdsNoReferences_(std::ranges::all_of(
          fields, [](const Field& field) { return RuntimeValues::RuntimeType::of(field.type).holdsNoReferences(); })) {
    // A key given twice keeps its first place and takes the later type, as an
    // insertion-ordered map would.
    fields_.reserve(fields.size());
    index_.reserve(fields.size());
    for (Field& field : fields) {
        // Keys a, b, a give the index a -> 0, b -> 1 and two fields, with the third entry
        // replacing the one at 0. Positions in index_ and fields_ therefore agree, and each key
        // occurs once.
        if (auto [entry, added] = index_.try_emplace(field.key, fields_.size()); !added) {
            fields_[entry->second] = std::move(field);
        } else {
            fields_.push_back(std::move(field));
        }
    }
    // The map hash of the fingerprints: the sum of key hash ^ fingerprint hash,
    // so the order of the fields does not enter it.
    std::uint32_t fingerprintHash = 0;
    // Summed as unsigned so that overflow wraps instead of being undefined. sameFingerprints
    // ignores the field order as well, so schemas it calls equal get the same sum.
    for (const Field& field : fields_) {
        fingerprintHash += static_cast<std::uint32_t>(field.key.hashCode() ^ field.fingerprint->hashCode());
    }
    // The layout's address enters the hash, so equal field lists of two layouts normally hash
    // apart and operator== can turn them down early.
    std::int32_t hash = base::hashCombine(1, identityHash(layoutAddress_));
    hash = base::hashCombine(hash, type_->hashCode());
    hash_ = base::hashCombine(hash, static_cast<std::int32_t>(fingerprintHash));
}

std::optional<std::size_t> RuntimeObjectState::Schema::indexOf(const FieldKey& key) const {
    if (auto found = index_.find(key); found != index_.end()) {
        return found->second;
    }
    return std::nullopt;
}

const RuntimeObjectState::Schema::Field* RuntimeObjectState::Schema::field(const FieldKey& key) const {
    const std::optional<std::size_t> index = indexOf(key);
    // Points into fields_ and is valid as long as this schema; null for a key outside it.
    return index ? &fields_[*index] : nullptr;
}

// Keys are unique within a schema, so equal sizes and a match for each field here prove that both
// hold the same keys, whatever their order.
bool RuntimeObjectState::Schema::sameFingerprints(const Schema& other) const {
    if (fields_.size() != other.fields_.size()) {
        return false;
    }
    return std::ranges::all_of(fields_, [&other](const Field& field) {
        const Field* counterpart = other.field(field.key);
        return counterpart != nullptr && sameFingerprint(&field, counterpart);
    });
}

// Whether moving from this schema to `next` changes more than the fields. The question has a
// direction: this schema is the old one, and what it promised must still be found in `next`.
bool RuntimeObjectState::Schema::requiresTypePlan(const Schema& next) const {
    if (!sameDeclaredType(*type_, *next.type_)) {
        return true;
    }
    // When either side has no contract, the comparison of the declared types above decides alone.
    if (contract_ == nullptr || next.contract_ == nullptr) {
        return false;
    }
    if (core::CoreRuntimeSchema::requiresTypeParameterMigration(contract_->parameters(), next.contract_->parameters())) {
        return true;
    }
    // Gaining a parent is no change that counts, losing one is: from [A] to [A, B] passes, from
    // [A, B] to [A] needs a plan. The conformances below follow the same rule.
    if (!includesAll(next.contract_->parents(), contract_->parents())) {
        return true;
    }
    return !includesAll(next.contract_->conformances(), contract_->conformances());
}

bool RuntimeObjectState::Schema::accepts(const core::CoreTypePtr& target, const core::CoreType& source) const {
    if (annotated_) {
        // Once the layout is gone its type relations are too, and the answer falls back to plain
        // type equality.
        if (const AggregateInfoPtr layout = layout_.lock(); layout != nullptr) {
            return layout->annotations()->typeRelations().isAssignable(target, source.shared_from_this());
        }
    }
    return *target == source;
}

bool RuntimeObjectState::Schema::operator==(const Schema& other) const noexcept {
    // Identity is tested first, so a schema still equals itself after its layout has died.
    if (this == &other) {
        return true;
    }
    // The hash is the cheap way out. The address comparison means something only while the layout
    // lives, since a later layout could be placed at the same address; two distinct schemas of a
    // dead layout are therefore unequal.
    if (hash_ != other.hash_ || layout_.expired() || !other.hasLayout(layoutAddress_)) {
        return false;
    }
    return *type_ == *other.type_ && sameFingerprints(other);
}

std::string RuntimeObjectState::Schema::defaultText() const {
    // Eight hexadecimal digits and the terminator. The cast to unsigned makes a hash of -1 print
    // as ffffffff.
    char hex[9];
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(static_cast<std::uint32_t>(hash_)));
    return std::string("dev.orlec.vesk.truffle.RuntimeObjectState$Schema@") + hex;
}

// ---- CellValue and Cell ----

bool RuntimeObjectState::CellValue::operator==(const CellValue& other) const {
    // Presence counts apart from the value, so an absent cell differs from a present one that
    // holds the empty value.
    return present_ == other.present_ && RuntimeValues::equal(value_, other.value_);
}

std::int32_t RuntimeObjectState::CellValue::hashCode() const {
    return base::hashCombine(base::hashOf(present_), RuntimeValues::hash(value_));
}

// The null test reads type_ and not the parameter, which has been moved from by then, so type_ has
// to be initialised before acceptsNull_.
RuntimeObjectState::CellType::CellType(core::CoreTypePtr type)
    : type_(std::move(base::requirePresent(type, "type"))), acceptsNull_(type_->isNullable() || isDynamic(*type_)) {}

// Makes a cell outside a first block, together with a type record that belongs to no schema.
// `type` is declared before `cell` so that the record is built first and destroyed last. The cell
// must be given `this->type`, because the parameter of that name has already been moved from.
RuntimeObjectState::CellPtr RuntimeObjectState::Cell::withOwnType(core::CoreTypePtr type, CellValue value) {
    struct Owned {
        Owned(core::CoreTypePtr type, CellValue value) : type(std::move(type)), cell(this->type, std::move(value)) {}
        CellType type;
        Cell cell;
    };
    auto owned = std::make_shared<Owned>(std::move(type), std::move(value));
    // Points at the cell but shares ownership of the whole pair, so the type record lives as long
    // as any pointer to the cell.
    return CellPtr(owned, &owned->cell);
}

// ---- ViewMap ----

RuntimeObjectState::ViewMap::ViewMap(std::weak_ptr<const RuntimeObjectState> owner, SchemaPtr schema, Cells cells)
    : owner_(std::move(owner)),
      ownerAddress_(owner_.lock().get()),
      schema_(std::move(base::requirePresent(schema, "schema"))),
      cells_(std::move(cells)) {
    // Cell i belongs to field i of the schema. The lookups use one index for both lists, so a view
    // with unequal lengths must not come into being.
    if (cells_.size() != schema_->fields().size()) {
        throw base::ArgumentError("runtime state view needs one cell per schema field");
    }
    base::requireElementsPresent(cells_);
}

// Takes the plain vector that prepare fills and moves its pointers over, then leaves the checks to
// the first constructor.
RuntimeObjectState::ViewMap::ViewMap(std::weak_ptr<const RuntimeObjectState> owner, SchemaPtr schema,
                                     std::vector<CellPtr> cells)
    : ViewMap(std::move(owner), std::move(schema),
              Cells(std::make_move_iterator(cells.begin()), std::make_move_iterator(cells.end()))) {}

const RuntimeObjectState::CellPtr* RuntimeObjectState::ViewMap::cell(const FieldKey& key) const {
    const std::optional<std::size_t> index = schema_->indexOf(key);
    return index ? &cells_[*index] : nullptr;
}

// Does not ask whether the view is current, so a retired view can still be read; only writes go
// through checkedCell. A key outside the schema gives the empty value rather than a failure.
Value RuntimeObjectState::ViewMap::get(const FieldKey& key) const {
    const CellPtr* found = cell(key);
    return found == nullptr ? Value() : RuntimeValues::stateCellView(**found).value();
}

bool RuntimeObjectState::ViewMap::containsKey(const FieldKey& key) const {
    const CellPtr* found = cell(key);
    return found != nullptr && RuntimeValues::stateCellView(**found).present();
}

Value RuntimeObjectState::ViewMap::put(const FieldKey& key, const Value& value) {
    // The check runs before anything is read or stored, so a refused put leaves the cell as it
    // was.
    const CellPtr& target = checkedCell(cell(key), key, value);
    // Taken before the write, as this thread sees the cell: inside a transaction that is the
    // staged value, if there is one.
    Value previous = RuntimeValues::stateCellView(*target).value();
    RuntimeValues::stateCellWrite(target, CellValue::of(value));
    return previous;
}

// As put, but without reading the previous value, and with the position where the caller expects
// the key.
void RuntimeObjectState::ViewMap::write(const FieldKey& key, std::size_t position, const Value& value) {
    RuntimeValues::stateCellWrite(checkedCell(cellAt(key, position), key, value), CellValue::of(value));
}

// `position` is only a hint. If the field there has the key, the hash lookup is saved; a position
// past the end, or one that belongs to another layout, falls back to the lookup by key.
const RuntimeObjectState::CellPtr* RuntimeObjectState::ViewMap::cellAt(const FieldKey& key,
                                                                      std::size_t position) const {
    const auto& fields = schema_->fields();
    return position < fields.size() && fields[position].key == key ? &cells_[position] : cell(key);
}

std::vector<RuntimeObjectState::ViewMap::Entry> RuntimeObjectState::ViewMap::entrySet() const {
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        // Each cell is read once, so presence and value belong together. The cells are read one
        // after another, so without a transaction the list is no single moment of the whole
        // object.
        CellValue seen = RuntimeValues::stateCellView(*cells_[i]);
        if (seen.present()) {
            entries.emplace_back(schema_->fields()[i].key, std::move(seen).value());
        }
    }
    return entries;
}

// Counts present cells only and reads every cell on each call: three fields of which one is absent
// give 2, not the length of the schema.
std::size_t RuntimeObjectState::ViewMap::size() const {
    return static_cast<std::size_t>(std::ranges::count_if(
        cells_, [](const CellPtr& each) { return RuntimeValues::stateCellView(*each).present(); }));
}

bool RuntimeObjectState::ViewMap::accepts(const CellPtr& own, const Value& value) const {
    // A run-time type equal to the field's type fits with or without type
    // relations (a value's run-time type is never the null type, the one type
    // not assignable to itself), so the common case costs one comparison: of
    // the tag for a plain value, else of the interned type.
    const CellType& cellType = own->cellType();
    if (cellType.isKnownEqual(value.kind())) [[likely]] {
        return true;
    }
    const core::CoreType& runtimeType = RuntimeValues::runtimeType(value).type();
    if (cellType.isKnownEqual(runtimeType)) [[likely]] {
        return true;
    }
    if (*cellType.type() == runtimeType) {
        // Kept in the type record together with the value's kind, so that the two quick tests
        // above can answer the next time.
        cellType.rememberEqual(runtimeType, value.kind());
        return true;
    }
    // Otherwise the relations decide, while the layout lives. Their answer is
    // remembered in a type record this schema owns (the cell's own, made for
    // this view), so it is never taken for the relations of another layout.
    if (schema_->acceptsByEquality()) {
        // This schema decides by equality alone, and equality has just failed.
        return false;
    }
    // Works out the field's position from the address of `own`, which must therefore be the
    // element of cells_ itself, as `cell` and `cellAt` return it, and not a copy of the pointer.
    const auto index = static_cast<std::size_t>(&own - cells_.data());
    // False for a cell carried over from a view of another schema and for one made by withOwnType.
    // For those the relations are asked each time and nothing is remembered.
    const bool owned = index < cells_.size() && schema_->fields()[index].cellType.get() == &cellType;
    // A remembered answer counts only while the layout lives; after that `accepts` would go by
    // equality, and the shortcut must not disagree with it.
    if (owned && cellType.isKnownAssignable(runtimeType) && !schema_->layout().expired()) {
        return true;
    }
    if (!schema_->accepts(cellType.type(), runtimeType)) {
        return false;
    }
    if (owned) {
        cellType.rememberAssignable(runtimeType);
    }
    return true;
}

// Runs every check of a write and throws the same failures, but stores nothing.
void RuntimeObjectState::ViewMap::checkWrite(const FieldKey& key, const Value& value) const {
    static_cast<void>(checkedCell(cell(key), key, value));
}

bool RuntimeObjectState::ViewMap::isCurrentCell(const CellPtr& own, const FieldKey& key) const {
    // Without a transaction the current view is the published one: while the
    // owner has this view published, every cell of it is current. The owner's
    // address is only compared here; a mark is cleared before its state dies.
    if (RuntimeStateTransaction::current() == nullptr && ownerAddress_ != nullptr &&
        publishedBy_.load(std::memory_order_acquire) == ownerAddress_) [[likely]] {
        return true;
    }
    // A cell the owner's current view does not hold is retired (a view whose
    // owner is gone has no current view to share it with).
    const std::shared_ptr<const RuntimeObjectState> state = owner();
    // Asks for this thread's view, so inside a transaction with a staged migration the candidate
    // view is the current one and the published view may be retired.
    const ViewPtr current = state == nullptr ? nullptr : RuntimeValues::stateView(*state);
    if (current.get() == this) {
        return true;
    }
    // An older view stays writable for the fields whose cells prepare shared with the current
    // view. The test is for the same cell, not for equal contents.
    const CellPtr* shared = current == nullptr ? nullptr : current->cell(key);
    return shared != nullptr && *shared == own;
}

// The gate for every write through a view. It looks first at the key, then at whether the cell is
// current, and only then at the value, so a write to a retired field is reported as such even when
// its value would not fit either. Returns the cell to write to.
const RuntimeObjectState::CellPtr& RuntimeObjectState::ViewMap::checkedCell(const CellPtr* own, const FieldKey& key,
                                                                          const Value& value) const {
    if (own == nullptr) {
        throw fieldFailure("field is outside runtime state schema: ", key);
    }
    if (!isCurrentCell(*own, key)) {
        throw fieldFailure("retired runtime state field is read only: ", key);
    }
    // The empty reference carries no guest type to compare, so a field of any type takes it.
    if (value.isEmpty()) {
        return *own;
    }
    // The dynamic type takes the guest null too: a field of it accepts any value.
    const core::CoreTypePtr& type = (*own)->type();
    if (isDynamic(*type)) {
        return *own;
    }
    // The guest null is judged by the nullability of the field's type alone and never reaches
    // `accepts`. A null for a field that is not nullable falls through to the failure below.
    if (value.isNull()) {
        if (type->isNullable()) {
            return *own;
        }
    } else if (accepts(*own, value)) {
        return *own;
    }
    throw fieldFailure("runtime state field value does not match its schema: ", key);
}

// ---- RuntimeObjectState ----

std::shared_ptr<RuntimeObjectState> RuntimeObjectState::make(const AggregateInfoPtr& info,
                                                             const core::CoreTypePtr& type,
                                                             const InitialValues& initial) {
    return lodged(info, type, initial, nullptr);
}

// As above, with a place for the caller's own bytes at the front of the room the state is laid in.
std::shared_ptr<RuntimeObjectState> RuntimeObjectState::make(const AggregateInfoPtr& info,
                                                             const core::CoreTypePtr& type,
                                                             const InitialValues& initial, Lodging& lodging) {
    return lodged(info, type, initial, &lodging);
}

std::shared_ptr<RuntimeObjectState> RuntimeObjectState::lodged(const AggregateInfoPtr& info,
                                                               const core::CoreTypePtr& type,
                                                               const InitialValues& initial, Lodging* lodging) {
    base::component::checkPresent(info, "info");
    base::component::checkPresent(type, "type");
    return create(
        info, Schema::of(info, type),
        [&initial](std::size_t /*index*/, const Schema::Field& field) {
            // A field that `initial` does not name starts absent. A key in `initial` that the
            // schema lacks is passed over without a failure.
            auto value = initial.find(field.key);
            return value == initial.end() ? CellValue::absent() : CellValue::of(value->second);
        },
        lodging);
}

std::shared_ptr<RuntimeObjectState> RuntimeObjectState::make(const AggregateInfoPtr& info,
                                                             const core::CoreTypePtr& type) {
    return lodged(info, type, nullptr);
}

std::shared_ptr<RuntimeObjectState> RuntimeObjectState::make(const AggregateInfoPtr& info,
                                                             const core::CoreTypePtr& type, Lodging& lodging) {
    return lodged(info, type, &lodging);
}

// Starts every field with the empty value rather than absent, unlike the form with initial values,
// so containsKey and entrySet report all fields from the start.
std::shared_ptr<RuntimeObjectState> RuntimeObjectState::lodged(const AggregateInfoPtr& info,
                                                               const core::CoreTypePtr& type, Lodging* lodging) {
    base::component::checkPresent(info, "info");
    base::component::checkPresent(type, "type");
    return create(
        info, Schema::of(info, type),
        [](std::size_t /*index*/, const Schema::Field& /*field*/) { return CellValue::of(Value()); }, lodging);
}

std::shared_ptr<RuntimeObjectState> RuntimeObjectState::withValues(const AggregateInfoPtr& info,
                                                                   const core::CoreTypePtr& type,
                                                                   std::span<Value> values) {
    return lodgedValues(info, type, values, nullptr);
}

std::shared_ptr<RuntimeObjectState> RuntimeObjectState::withValues(const AggregateInfoPtr& info,
                                                                   const core::CoreTypePtr& type,
                                                                   std::span<Value> values, Lodging& lodging) {
    return lodgedValues(info, type, values, &lodging);
}

// Value i goes to field i of the schema, whose duplicate keys are already folded, so the count to
// match is the schema's and not that of the layout's plans.
std::shared_ptr<RuntimeObjectState> RuntimeObjectState::lodgedValues(const AggregateInfoPtr& info,
                                                                     const core::CoreTypePtr& type,
                                                                     std::span<Value> values, Lodging* lodging) {
    base::component::checkPresent(info, "info");
    base::component::checkPresent(type, "type");
    SchemaPtr schema = Schema::of(info, type);
    // Checked before anything is moved, so a wrong count leaves the caller's values untouched.
    if (schema->fields().size() != values.size()) {
        throw base::ArgumentError("runtime state values do not match the schema");
    }
    // The values are moved out of the caller's span while the cells are made. A failure after that
    // does not put them back.
    return create(
        info, std::move(schema),
        [values](std::size_t index, const Schema::Field& /*field*/) { return CellValue::of(std::move(values[index])); },
        lodging);
}

template <typename Start>
std::shared_ptr<RuntimeObjectState> RuntimeObjectState::create(const AggregateInfoPtr& info, SchemaPtr schema,
                                                               const Start& start, Lodging* lodging) {
    // The first cells share one block: each is an alias of it, and it lives
    // until the last of them dies. The lodging, the block, the state, the
    // view and its vector of cells share one room (shared_room.hpp).
    const std::size_t count = schema->fields().size();
    const std::size_t lodgingBytes = lodging == nullptr ? 0 : lodging->bytes;
    SharedRoom& room = *SharedRoom::open(lodgingBytes + firstPiecesSize(count));
    // The creator's own hold. Being declared first, it ends after the other locals, and from then
    // on the pieces keep the room alive by their own holds.
    const struct Hold {
        SharedRoom& room;
        ~Hold() { room.release(); }
    } hold{room};
    // The lodging's hold, given back here unless the state is made.
    struct LodgingHold {
        SharedRoom* room;
        ~LodgingHold() {
            if (room != nullptr) {
                room->release();
            }
        }
    } lodgingHold{nullptr};
    if (lodging != nullptr) {
        // The first piece of a room always fits.
        lodging->place = room.take(lodgingBytes, alignof(void*));
        // Set only after the place has been taken, so that the guard gives back exactly the hold
        // that exists.
        lodgingHold.room = &room;
    }
    // From here until `block` takes over, the cells belong to no owner, so nothing that can throw
    // may come between the two lines.
    Cell* const made = makeCells(room, *schema, start);
    // Should the counts fail to be made, the release runs on the cells.
    const std::shared_ptr<Cell> block(made, CellBlockRelease{schema, &room}, RoomAllocator<Cell>(room));
    ViewMap::Cells cells(&room);
    // Reserves once at the exact size, so the vector takes the single piece that firstPiecesSize
    // counts and leaves no outgrown buffer in the room.
    cells.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        // Each pointer names its own cell but owns the whole block, so one cell still held
        // elsewhere keeps all the first cells and their schema alive.
        cells.emplace_back(block, made + index);
    }
    // The state comes before the view because the view needs a weak pointer to its owner. The
    // state has no view until begin, so nothing may ask it for one in between.
    auto state = std::allocate_shared<RuntimeObjectState>(RoomAllocator<RuntimeObjectState>(room), Token());
    auto view = std::allocate_shared<ViewMap>(RoomAllocator<ViewMap>(room), state, std::move(schema), std::move(cells));
    state->begin(std::move(view), info);
    // Past the last step that can throw: the lodging's hold now stays with whoever asked for the
    // place.
    lodgingHold.room = nullptr;
    return state;
}

RuntimeObjectState::~RuntimeObjectState() {
    // No owner is left to publish anew: the record is read in place, without
    // the lock and a reference counted up and down.
    if (publishedView_ != nullptr) {
        // A view can outlive its state. With the mark left standing, isCurrentCell would go on
        // taking its cells as current and let writes through.
        publishedView_->publishedBy_.store(nullptr, std::memory_order_release);
    }
}

// Copies both under the lock, so the view and the layout always come from the same publication.
RuntimeObjectState::Published RuntimeObjectState::published() const {
    const std::lock_guard guard(publishedLock_);
    return Published{publishedView_, publishedInfo_};
}

void RuntimeObjectState::setPublished(ViewPtr view, AggregateInfoPtr info) {
    // Taken before the swap, since afterwards `view` names the replaced view and not the one to
    // mark.
    ViewMap& marked = *view;
    {
        const std::lock_guard guard(publishedLock_);
        publishedView_.swap(view);
        publishedInfo_.swap(info);
    }
    // `view` and `info` now hold the replaced record, released outside the lock.
    marked.publishedBy_.store(this, std::memory_order_release);
}

// Runs inside create, before another thread can know the state, so it takes no locks. The registry
// entry is made first, while `view` still holds its pointer.
void RuntimeObjectState::begin(ViewPtr view, AggregateInfoPtr info) {
    registry_.push_back(Registered{view->schema(), view});
    ViewMap& marked = *view;
    publishedView_ = std::move(view);
    publishedInfo_ = std::move(info);
    marked.publishedBy_.store(this, std::memory_order_release);
}

RuntimeObjectState::ViewPtr RuntimeObjectState::current() const { return RuntimeValues::stateView(*this); }

// Null both for a schema never enrolled and for one whose view has died, as the registry holds its
// views weakly.
RuntimeObjectState::ViewPtr RuntimeObjectState::registered(const Schema& schema) const {
    const std::lock_guard guard(registryLock_);
    for (const Registered& entry : registry_) {
        if (*entry.schema == schema) {
            return entry.view.lock();
        }
    }
    return nullptr;
}

// Keeps one entry for each schema by replacing a match in place, so the first match that
// `registered` finds is the latest view.
void RuntimeObjectState::enroll(const ViewPtr& view) {
    const std::lock_guard guard(registryLock_);
    for (Registered& entry : registry_) {
        if (*entry.schema == *view->schema()) {
            entry = Registered{view->schema(), view};
            return;
        }
    }
    registry_.push_back(Registered{view->schema(), view});
}

// Looks in the current view, then in the registry, and only then in the layout's cache. A layout
// this object already knows is found by its address alone; `type` counts only when the last step
// has to look up or build a schema.
RuntimeObjectState::SchemaPtr RuntimeObjectState::schema(const AggregateInfoPtr& info,
                                                         const core::CoreTypePtr& type) const {
    base::component::checkPresent(info, "info");
    SchemaPtr own = current()->schema();
    if (own->hasLayout(info.get())) {
        return own;
    }
    {
        const std::lock_guard guard(registryLock_);
        for (const Registered& entry : registry_) {
            if (entry.schema->hasLayout(info.get())) {
                return entry.schema;
            }
        }
    }
    return Schema::of(info, type);
}

// Never makes a view: a layout other than the current one must have been enrolled by publish, and
// its view must still be alive.
RuntimeObjectState::ViewPtr RuntimeObjectState::view(const AggregateInfoPtr& info,
                                                     const core::CoreTypePtr& type) const {
    const SchemaPtr wanted = schema(info, type);
    ViewPtr own = current();
    if (*own->schema() == *wanted) {
        return own;
    }
    if (ViewPtr found = registered(*wanted); found != nullptr) {
        return found;
    }
    throw StateMigrationFailure("runtime state schema has not been prepared: " + wanted->defaultText());
}

// Searches the registry only and builds no schema. An entry whose view has died counts as no view.
bool RuntimeObjectState::hasView(const AggregateInfoPtr& info, const core::CoreTypePtr& type) const {
    base::component::checkPresent(info, "layout");
    base::component::checkPresent(type, "type");
    const std::lock_guard guard(registryLock_);
    for (const Registered& entry : registry_) {
        if (entry.schema->isFor(info.get(), *type)) {
            return !entry.view.expired();
        }
    }
    return false;
}

// Goes by this thread's current view, so a migration staged in its transaction already counts.
bool RuntimeObjectState::schemaMatches(const AggregateInfoPtr& info, const core::CoreTypePtr& type) const {
    base::component::checkPresent(info, "layout");
    base::component::checkPresent(type, "type");
    return current()->schema()->isFor(info.get(), *type);
}

bool RuntimeObjectState::shapeChanges(const AggregateInfoPtr& info, const core::CoreTypePtr& type) const {
    const SchemaPtr own = current()->schema();
    const SchemaPtr wanted = schema(info, type);
    // The current schema must stand on the left, because requiresTypePlan asks what would be lost
    // on the way to the wanted one.
    return !own->sameFingerprints(*wanted) || own->requiresTypePlan(*wanted);
}

bool RuntimeObjectState::sameFieldType(const AggregateInfoPtr& info, const AggregateInfoPtr& other,
                                       const core::CoreTypePtr& type, const FieldKey& key) const {
    const SchemaPtr first = schema(info, type);
    const SchemaPtr second = schema(other, type);
    const Schema::Field* field = first->field(key);
    // sameFingerprint also calls two missing fields equal, so the null test is what makes a key
    // unknown to both layouts come out false.
    return sameFingerprint(field, second->field(key)) && field != nullptr;
}

// Whether both layouts reach the key through one cell, so that a write through either is seen by
// the other. Throws, by way of `view`, when one of the layouts has no view here.
bool RuntimeObjectState::sameLocation(const AggregateInfoPtr& info, const AggregateInfoPtr& other,
                                      const core::CoreTypePtr& type, const FieldKey& key) const {
    const ViewPtr first = view(info, type);
    const ViewPtr second = view(other, type);
    const CellPtr* cell = first->cell(key);
    if (cell == nullptr) {
        return false;
    }
    const CellPtr* counterpart = second->cell(key);
    return counterpart != nullptr && *counterpart == *cell;
}

RuntimeObjectState::CopySource RuntimeObjectState::copySource(const AggregateInfoPtr& info,
                                                              const core::CoreTypePtr& type) const {
    ViewPtr chosen = current();
    const SchemaPtr wanted = schema(info, type);
    if (*chosen->schema() != *wanted) {
        // Without a live view for the wanted schema the current view is used, so the layout and
        // type in the result may differ from the arguments; they describe the view that was
        // chosen.
        if (ViewPtr found = registered(*wanted); found != nullptr) {
            chosen = std::move(found);
        }
    }
    AggregateInfoPtr owner = chosen->schema()->layout().lock();
    if (owner == nullptr) {
        throw base::MissingValueError();
    }
    // Read before `chosen` is moved into the result.
    core::CoreTypePtr ownerType = chosen->schema()->type();
    return CopySource{std::move(owner), std::move(ownerType), std::move(chosen)};
}

// Builds the candidate view and publishes nothing. Going from {a: Int, b: Int} to {a: Int, b:
// String, c: Int}, with equal fingerprints for a, the cell of a is shared, b gets a new cell with
// a copy of its value if the types allow it and an absent one if not, and c starts absent.
RuntimeObjectState::MigrationContextPtr RuntimeObjectState::prepare(Value object, const AggregateInfoPtr& info,
                                                                    const core::CoreTypePtr& type) {
    ViewPtr previous = current();
    SchemaPtr candidate = Schema::of(info, type);
    const Schema& before = *previous->schema();
    std::vector<CellPtr> cells;
    cells.reserve(candidate->fields().size());
    for (const Schema::Field& field : candidate->fields()) {
        const Schema::Field* old = before.field(field.key);
        if (sameFingerprint(old, &field)) {
            if (const CellPtr* shared = previous->cell(field.key); shared != nullptr) {
                // The same cell serves both views, so a write made through either after this point
                // reaches the other.
                cells.push_back(*shared);
                continue;
            }
        }
        CellValue start = CellValue::absent();
        if (old != nullptr && core::CoreRuntimeSchema::migratableFieldType(old->type, field.type)) {
            // The old field came from the previous view's schema, so that view has a cell for the
            // key. The read sees this thread's staged value, if any.
            const CellValue seen = RuntimeValues::stateCellView(**previous->cell(field.key));
            if (seen.present()) {
                // Copied, as the new cell is separate from the old one and is meant to start from
                // the value without sharing it.
                start = CellValue::of(RuntimeValues::copy(seen.value()));
            }
        }
        cells.push_back(Cell::withOwnType(field.type, std::move(start)));
    }
    auto candidateView = std::make_shared<ViewMap>(weak_from_this(), std::move(candidate), std::move(cells));
    return std::make_shared<MigrationContext>(std::move(object), shared_from_this(), info, std::move(previous),
                                                    std::move(candidateView));
}

void RuntimeObjectState::publish(const ViewPtr& view) {
    base::component::checkPresent(view, "view");
    const Published replaced = published();
    // Publishing the view that is already published must not hand it to the layout as a replaced
    // one.
    if (replaced.view != view) {
        // The registry holds views only weakly and publishedView_ is about to let go of this one,
        // so it is handed to the layout it was published with.
        replaced.info->stateViews().add(replaced.view);
    }
    {
        // The scope ends before enroll, which takes the same lock itself. Entries with a dead view
        // or a dead layout are dropped so the registry does not grow with each migration.
        const std::lock_guard guard(registryLock_);
        const auto dead = std::ranges::remove_if(registry_, [](const Registered& entry) {
            return entry.view.expired() || entry.schema->layout().expired();
        });
        registry_.erase(dead.begin(), dead.end());
    }
    enroll(view);
    AggregateInfoPtr owner = view->schema()->layout().lock();
    // Thrown before the mark or the published record changes, so the old view stays published and
    // current.
    if (owner == nullptr) {
        throw base::MissingValueError("current runtime state schema owner");
    }
    // Unmarked before the record changes: a thread that has seen the new
    // record sees the replaced view unmarked.
    replaced.view->publishedBy_.store(nullptr, std::memory_order_release);
    setPublished(view, std::move(owner));
}

// ---- State access functions ----

RuntimeObjectState::ViewPtr RuntimeValues::detail::transactionObjectView(const RuntimeStateTransaction& transaction,
                                                                         const RuntimeObjectState& state) {
    // A migration staged in this transaction shows its candidate view to this transaction alone;
    // other threads keep reading the published view until publish.
    if (const RuntimeObjectState::MigrationContext* staged =
            RuntimeStateTransaction::ObjectJournal::findMigration(transaction, state);
        staged != nullptr) {
        return staged->candidateView();
    }
    return state.publishedView();
}

RuntimeObjectState::CellValue RuntimeValues::detail::transactionCellView(const RuntimeStateTransaction& transaction,
                                                                         const RuntimeObjectState::Cell& cell) {
    // The staged value hides the stored one, so a transaction reads back its own writes.
    if (const RuntimeObjectState::CellValue* staged =
            RuntimeStateTransaction::ObjectJournal::findCell(transaction, cell);
        staged != nullptr) {
        return *staged;
    }
    return cell.stored();
}

// Checks neither the type nor whether the cell is current; a write through a ViewMap has passed
// checkedCell before it gets here.
void RuntimeValues::stateCellWrite(const RuntimeObjectState::CellPtr& cell, RuntimeObjectState::CellValue value) {
    base::component::checkPresent(cell, "cell");
    if (RuntimeStateTransaction* transaction = RuntimeStateTransaction::current(); transaction != nullptr) {
        // Only the journal changes here. The cell keeps its stored value, which threads outside
        // the transaction go on reading.
        transaction->objectJournalForWrite().stageCell(cell, std::move(value));
        return;
    }
    cell->store(std::move(value));
}

}  // namespace vesk::truffle
