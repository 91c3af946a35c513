/*
 * Implements an object as a creation layout, a shared state that holds its cells in views, and an
 * optional configuration whose values hide the cells. A read or write goes through a view for the
 * requested layout, asks the configuration first and then the cell. While the object still uses
 * the view it was made with, shortcuts spare the lookup in the state. Observers and mirrors are
 * called through afterStateCommit, and the collector functions at the end work on the published
 * view and not on staged values.
 */
#include "truffle/objects/object_value.hpp"

#include <string>

#include "base/component.hpp"
#include "base/failure.hpp"
#include "execution/execution_state.hpp"
#include "truffle/objects/layout_table.hpp"
#include "truffle/nodes/runtime_value_execution.hpp"
#include "truffle/state/object_journal.hpp"
#include "truffle/state/object_preparation.hpp"
#include "truffle/state/runtime_state_transaction.hpp"
#include "truffle/state/shared_room.hpp"
#include "truffle/values/runtime_values.hpp"
#include "truffle/values/reference_tracer.hpp"

namespace vesk::truffle::RuntimeValues {

using ViewPtr = RuntimeObjectState::ViewPtr;

// ---- ConfiguredFields

ConfiguredFields::ConfiguredFields(std::vector<Entry> entries) {
    // Going through put keeps each key unique: a repeated key takes the later value at the earlier
    // position, so a=1, b=2, a=3 is stored as a=3, b=2.
    for (Entry& entry : entries) {
        put(entry.first, std::move(entry.second));
    }
}

// The result points into the entry vector, so it holds only until the next put or remove, which
// may move the entries.
const Value* ConfiguredFields::find(const FieldKey& key) const noexcept {
    for (const Entry& entry : entries_) {
        if (entry.first == key) {
            return &entry.second;
        }
    }
    return nullptr;
}

void ConfiguredFields::put(const FieldKey& key, Value value) {
    for (Entry& entry : entries_) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    entries_.emplace_back(key, std::move(value));
}

bool ConfiguredFields::remove(const FieldKey& key) {
    return std::erase_if(entries_, [&key](const Entry& entry) { return entry.first == key; }) != 0;
}

// ---- ObjectValue

namespace {

[[noreturn]] void fieldAbsent(const FieldKey& key) {
    throw base::ArgumentError("object field is absent: " + key.toString());
}

// Calls each(index, value) with the stored value of every cell, in order.
// Flattened so that Cell::stored is inlined: an out-of-line copy of it
// emitted here is one the linker may keep for every field node's read.
template <typename Each>
[[gnu::flatten]] void forEachStored(const RuntimeObjectState::ViewMap::Cells& cells, const Each& each) {
    for (std::size_t index = 0; index < cells.size(); ++index) {
        each(index, cells[index]->stored().value());
    }
}

}  // namespace

// The base is built first, so the schema is read from `initialView` before the view is moved into
// its member. An empty configuration is stored as null, which lets readers rule it out with one
// pointer test.
ObjectValue::ObjectValue(AggregateInfoPtr info, RuntimeType type, std::shared_ptr<RuntimeObjectState> state,
                         RuntimeObjectState::ViewPtr initialView, ConfiguredFields configuration, bool complete)
    // An object whose fields hold no references can close no cycle: exempt
    // from the cycle collector until a migration publishes a layout whose
    // fields may (admitSchema).
    : HeapObject(staticKind, !initialView->schema()->holdsNoReferences()),
      initialView_(std::move(initialView)),
      state_(std::move(state)),
      info_(std::move(info)),
      type_(type),
      complete_(complete),
      creationIsValue_(type.isValueType()),
      directAccess_(complete_ && configuration.empty()),
      configuration_(configuration.empty() ? nullptr
                                            : std::make_unique<ConfigurationStorage>(*this, std::move(configuration))) {}

// The memory comes from the lodging that the state's factory filled in, so nothing is allocated
// here and the size is not needed.
void* ObjectValue::operator new(std::size_t /*size*/, void* place) noexcept { return place; }

// Gives up the object's hold on the room it lodges in instead of freeing the block, which was not
// allocated by itself.
void ObjectValue::operator delete(void* block) noexcept { SharedRoom::ofFirstPiece(block).release(); }

// Shared end of the make functions. `makeState` must set `lodging.place` to room for the object
// before it returns, since the object is constructed there. `everyFieldPresent` is the caller's
// promise that no cell is absent, and it spares the scan of the cells.
template <typename MakeState>
Ref<ObjectValue> ObjectValue::withState(AggregateInfoPtr info, RuntimeType type, const MakeState& makeState,
                                        ConfiguredFields configuration, bool everyFieldPresent) {
    static_assert(alignof(ObjectValue) <= alignof(void*), "an object lodges at a pointer's alignment");
    RuntimeObjectState::Lodging lodging{.bytes = sizeof(ObjectValue), .place = nullptr};
    // The state is made and its view loaded before the constructor call, which moves both `info`
    // and `state` away.
    std::shared_ptr<RuntimeObjectState> state = makeState(info, lodging);
    // One load of the published view (a lock and a reference count).
    RuntimeObjectState::ViewPtr view = state->publishedView();
    const bool complete = everyFieldPresent || holdsEveryField(*view);
    try {
        return Ref<ObjectValue>(new (lodging.place) ObjectValue(std::move(info), type, std::move(state),
                                                                std::move(view), std::move(configuration),
                                                                complete));
    } catch (...) {
        // When the constructor throws there is no object whose delete would release the room, so
        // it is released here before the failure goes on.
        SharedRoom::ofFirstPiece(lodging.place).release();
        throw;
    }
}

Ref<ObjectValue> ObjectValue::make(AggregateInfoPtr info, const core::CoreTypePtr& type) {
    base::component::checkPresent(info, "info");
    base::component::checkPresent(type, "type");
    return make(std::move(info), RuntimeType::of(type));
}

// The layout alone decides the initial cells here, and the object counts as complete without a
// scan.
Ref<ObjectValue> ObjectValue::make(AggregateInfoPtr info, RuntimeType type) {
    base::component::checkPresent(info, "info");
    const core::CoreTypePtr shared = type.shared();
    return withState(
        std::move(info), type,
        [&shared](const AggregateInfoPtr& checked, RuntimeObjectState::Lodging& lodging) {
            return RuntimeObjectState::make(checked, shared, lodging);
        },
        ConfiguredFields(), true);
}

// Initial values given by key may leave fields out, so completeness is found by scanning the cells
// instead of being promised.
Ref<ObjectValue> ObjectValue::make(AggregateInfoPtr info, const core::CoreTypePtr& type,
                                   const RuntimeObjectState::InitialValues& cells, ConfiguredFields configuration) {
    base::component::checkPresent(info, "info");
    base::component::checkPresent(type, "type");
    return withState(
        std::move(info), RuntimeType::of(type),
        [&type, &cells](const AggregateInfoPtr& checked, RuntimeObjectState::Lodging& lodging) {
            return RuntimeObjectState::make(checked, type, cells, lodging);
        },
        std::move(configuration), false);
}

// The values carry no keys: their position ties them to the layout's fields, so they must come in
// layout order.
Ref<ObjectValue> ObjectValue::make(AggregateInfoPtr info, const core::CoreTypePtr& type, std::vector<Value>&& fields) {
    base::component::checkPresent(info, "info");
    base::component::checkPresent(type, "type");
    return withState(
        std::move(info), RuntimeType::of(type),
        [&type, &fields](const AggregateInfoPtr& checked, RuntimeObjectState::Lodging& lodging) {
            return RuntimeObjectState::withValues(checked, type, fields, lodging);
        },
        ConfiguredFields(), true);
}

// Inside a transaction a staged migration decides, else the published layout, and the layout the
// run has in force is not consulted. Outside one, the current execution decides, and without an
// execution the published layout is the answer.
AggregateInfoPtr ObjectValue::selectedInfo() const {
    if (const RuntimeStateTransaction* transaction = RuntimeStateTransaction::current(); transaction != nullptr) {
        if (const auto* staged = RuntimeStateTransaction::ObjectJournal::findMigration(*transaction, *state_)) {
            return staged->targetInfo();
        }
        return state_->publishedInfo();
    }
    if (const execution::ExecutionState* execution = RuntimeValueExecution::current(); execution != nullptr) {
        return info(*execution);
    }
    return state_->publishedInfo();
}

RuntimeType ObjectValue::type() const {
    // While the view the object was made with is published, it is the current
    // view outside a transaction and its schema is the creation info's.
    if (seesInitialView()) [[likely]] {
        return type_;
    }
    // The object no longer sees its first view, so `type_` may be out of date. It still holds if
    // the current schema is for the selected layout with that same type; otherwise the type is
    // taken from the state's schema for that layout.
    const ViewPtr current = stateView(*state_);
    const AggregateInfoPtr selected = selectedInfo();
    if (current->schema()->isFor(selected.get(), type_.type())) {
        return type_;  // the common case: nothing migrated
    }
    return RuntimeType::of(state_->schema(selected, type_.shared())->type());
}

ViewPtr ObjectValue::cells() const { return viewFor(selectedInfo()); }

// Layouts are compared by address. If the current view was made for another layout, the state is
// asked for the view that belongs to `info`.
ViewPtr ObjectValue::viewFor(const AggregateInfoPtr& info) const {
    ViewPtr current = stateView(*state_);
    if (current->schema()->hasLayout(info.get())) {
        return current;
    }
    return state_->view(info, type().shared());
}

// On the quick path `holder` stays untouched and no reference count changes; otherwise it owns the
// view. The caller must keep both the object and `holder` alive for as long as it uses the
// returned reference.
RuntimeObjectState::ViewMap& ObjectValue::viewFor(const AggregateInfoPtr& info, ViewPtr& holder) const {
    if (seesInitialView(info)) [[likely]] {
        return *initialView_;  // its schema's layout is the creation info
    }
    holder = viewFor(info);
    return *holder;
}

// Returns a view for `info` in which no field is absent, as far as preparation can fill them. The
// first test relies on `complete_`, the second scans the cells, and only when both fail is the
// object prepared.
const RuntimeObjectState::ViewMap& ObjectValue::preparedView(const AggregateInfoPtr& info, ViewPtr& holder) const {
    holder = stateView(*state_);
    if (holder == initialView_ && complete_ && info == info_) {
        return *holder;
    }
    // The current schema is for `info` exactly when its layout is `info`: the
    // type of the object follows that schema (see type()).
    if (holder->schema()->hasLayout(info.get()) && holdsEveryField(*holder)) {
        return *holder;
    }
    // Guest code runs under the run's lock, so the object may be prepared in place.
    ObjectPreparation::ensure(const_cast<ObjectValue&>(*this), info);
    // The view is fetched again because the one loaded at the start was found unfit and
    // preparation may have put another in its place.
    holder = viewFor(info);
    return *holder;
}

// One absent cell is enough for false; a layout without fields has no cells and gives true.
bool ObjectValue::holdsEveryField(const RuntimeObjectState::ViewMap& view) {
    for (const RuntimeObjectState::CellPtr& cell : view.cells()) {
        if (!stateCellView(*cell).present()) {
            return false;
        }
    }
    return true;
}

// Copies the configured values that still apply under `info`. An entry is left out when its field
// does not have the same type in the creation layout and in `info`.
std::vector<ConfiguredFields::Entry> ObjectValue::configurationFor(const AggregateInfoPtr& info) const {
    std::vector<ConfiguredFields::Entry> entries;
    if (configuration_ == nullptr) {
        return entries;
    }
    for (const ConfiguredFields::Entry& entry : configuration_->view().entries()) {
        if (state_->sameFieldType(info_, info, type().shared(), entry.first)) {
            entries.push_back(entry);
        }
    }
    return entries;
}

// An entry that does not apply under `info` stays where it is, because configured() reports it as
// missing; write access to the configuration is requested only when there is something to remove.
void ObjectValue::dropConfigured(const FieldKey& key, const AggregateInfoPtr& info) {
    if (configured(key, info) != nullptr) {
        static_cast<void>(configuration_->write().remove(key));
    }
}

// Needs `configuration_` to be set, since it is followed without a test. A value whose field has
// another type under `info` is reported as missing, which sends the reader on to the cell.
const Value* ObjectValue::configuredValue(const FieldKey& key, const AggregateInfoPtr& info) const {
    const ConfiguredFields& configuration = configuration_->view();
    if (configuration.empty()) {
        return nullptr;
    }
    const Value* value = configuration.find(key);
    if (value == nullptr || !state_->sameFieldType(info_, info, type().shared(), key)) {
        return nullptr;
    }
    return value;
}

// Inlined into both reads, so the unobserved one keeps its code as it was:
// testing the registry after the read made it save more registers.
[[gnu::always_inline]] inline Value ObjectValue::readPresent(const FieldKey& key, const AggregateInfoPtr& info,
                                                              std::size_t position) const {
    // `holder` has to outlive `view` and the cell pointer taken from it, since it may be what owns
    // them.
    ViewPtr holder;
    const RuntimeObjectState::ViewMap& view = layoutView(info, holder);
    // The configuration is asked before the cell, so a configured field can be read even while its
    // cell is absent.
    if (const Value* value = configured(key, info)) {
        return *value;
    }
    const RuntimeObjectState::CellPtr* cell = view.cellAt(key, position);
    if (cell == nullptr) {
        fieldAbsent(key);
    }
    RuntimeObjectState::CellValue seen = stateCellView(**cell);
    // A field may be absent in two ways, with no cell in this view or with a cell that holds no
    // value yet; both end in the same ArgumentError.
    if (!seen.present()) {
        fieldAbsent(key);
    }
    return std::move(seen).value();
}

Value ObjectValue::readField(const FieldKey& key, const AggregateInfoPtr& info, std::size_t position) const {
    if (observations_ != nullptr) [[unlikely]] {
        return readObserved(key, info, position);
    }
    return readPresent(key, info, position);
}

// The value is read before the report is queued, so a read that throws is not reported.
Value ObjectValue::readObserved(const FieldKey& key, const AggregateInfoPtr& info, std::size_t position) const {
    Value value = readPresent(key, info, position);
    reportRead(key, info);
    return value;
}

// The callback owns a reference to the object, which keeps it and its registry alive until the
// report runs. The registry must exist by then, as it is followed without a test.
void ObjectValue::reportRead(const FieldKey& key, const AggregateInfoPtr& info) const {
    afterStateCommit(
        [object = Ref<const ObjectValue>(this), key, info] { object->observations_->read(key, info); });
}

// The first call creates the registry and also clears `directAccess_`, as a configuration or a
// missing field does at construction. Later calls return the same registry.
FieldObservations& ObjectValue::observationsForWrite() {
    if (observations_ == nullptr) {
        observations_ = std::make_shared<FieldObservations>(*this);
        directAccess_ = false;
    }
    return *observations_;
}

// `previous` must be read before the write. The current value is read only when the callback runs,
// so if a field goes 1, 2, 1 in one transaction, the callback for the first write compares 1 with
// 1 and stays silent, while the second reports 2 to 1.
void ObjectValue::fieldChanged(const FieldKey& key, const AggregateInfoPtr& info, Value previous) const {
    if (observations_ == nullptr) {
        return;
    }
    afterStateCommit([object = Ref<const ObjectValue>(this), key, info, previous = std::move(previous)] {
        FieldObservations& registry = *object->observations_;
        // Binding comes before the comparison, so it happens even when the value turns out
        // unchanged.
        registry.bind(key, info);
        const Value current = object->rawField(key, info);
        if (!equal(previous, current)) {
            registry.changed(key, info, previous, current);
        }
    });
}

// The field count is one past the last index and so matches no field's position; it stands for a
// position the caller does not know.
Value ObjectValue::readField(const FieldKey& key, const AggregateInfoPtr& info) const {
    return readField(key, info, info->fields().size());
}

// Reads the same value as readField but reports nothing to observers, which is why fieldChanged
// can call it from its own callback.
Value ObjectValue::rawField(const FieldKey& key, const AggregateInfoPtr& info) const {
    if (const Value* value = configured(key, info)) {
        return *value;
    }
    return viewFor(info)->get(key);
}

// The field is chosen from the creation layout, even if the object has migrated since.
Value ObjectValue::rawField() const {
    if (info_->fields().empty()) {
        throw base::StateError(std::string("object type has no fields: ") + info_->name());
    }
    return rawField(info_->fields().front().key());
}

// A configured field is written in the configuration, because a new value in the cell would stay
// hidden behind the old configured one. That path bypasses the view's put, so checkWrite has to be
// called explicitly first.
void ObjectValue::writeRawField(const FieldKey& key, const Value& value, const AggregateInfoPtr& info) {
    const ViewPtr view = viewFor(info);
    if (configured(key, info) != nullptr) {
        view->checkWrite(key, value);
        configuration_->write().put(key, value);
        return;
    }
    static_cast<void>(view->put(key, value));
}

// Follows the same rule as the overload without a position, but takes the view by reference, so an
// object still on its first view needs no extra reference count.
void ObjectValue::writeRawField(const FieldKey& key, const Value& value, const AggregateInfoPtr& info,
                                std::size_t position) {
    ViewPtr holder;
    RuntimeObjectState::ViewMap& view = viewFor(info, holder);
    if (configured(key, info) != nullptr) {
        view.checkWrite(key, value);
        configuration_->write().put(key, value);
        return;
    }
    view.write(key, position, value);
}

// Keeps a field and an outside copy of it in step. Without a transaction the value is checked,
// then mirrored, then stored, so a refused value never reaches `mirror` and a failing `mirror`
// leaves the field as it was.
void ObjectValue::writeMirroredField(const FieldKey& key, const Value& value, const AggregateInfoPtr& info,
                                     std::size_t position, std::function<void(const Value&)> mirror) {
    if (RuntimeStateTransaction::current() == nullptr) {
        viewFor(info)->checkWrite(key, value);
        mirror(value);
        writeRawField(key, value, info, position);
        return;
    }
    // In a transaction the write comes first and the mirror waits for the commit, so the old value
    // is saved now for the case that the mirror fails.
    const Value previous = rawField(key, info);
    writeRawField(key, value, info, position);
    RuntimeValues::afterStateCommit([self = Ref<ObjectValue>(this), key, value, previous, info,
                                     mirror = std::move(mirror)] {
        try {
            mirror(value);
        } catch (...) {
            // The old value is restored only while the field still holds this very value. If one
            // transaction writes 2 over 1 and then 3, a failing mirror of 2 finds 3 in the field
            // and leaves it alone.
            if (self->rawField(key, info).sameReference(value)) {
                self->writeRawField(key, previous, info);
            }
            throw;
        }
    });
}

// Tells whether the first view's cells can be used directly, with no configuration and no absent
// field. Seeing that view is not enough: the creation layout must also be the one now selected, by
// the execution if there is one, else by the published state. A configuration whose entries have
// all been removed still counts as one here.
bool ObjectValue::selectsInitialCells() const {
    if (!complete_ || configuration_ != nullptr || !seesInitialView()) {
        return false;
    }
    const execution::ExecutionState* execution = RuntimeValueExecution::current();
    return execution != nullptr ? madeUnderLayoutInForce(*execution) : state_->publishedInfo() == info_;
}

std::vector<std::pair<FieldKey, Value>> ObjectValue::rawFields() const {
    if (selectsInitialCells()) [[likely]] {
        const RuntimeObjectState::ViewMap::Cells& cells = initialView_->cells();
        const std::vector<RuntimeObjectState::Schema::Field>& schema = initialView_->schema()->fields();
        std::vector<std::pair<FieldKey, Value>> fields;
        fields.reserve(cells.size());
        // Cells and schema fields run in parallel, so the cell at an index belongs to the schema
        // field at the same index.
        forEachStored(cells, [&fields, &schema](std::size_t index, Value value) {
            fields.emplace_back(schema[index].key, std::move(value));
        });
        return fields;
    }
    const AggregateInfoPtr selected = selectedInfo();
    // An object not read since new layouts were adopted has no view for them
    // yet: it is prepared first, as a read prepares it (under the run's lock).
    if (!stateView(*state_)->schema()->hasLayout(selected.get()) && !state_->hasView(selected, type().shared())) {
        ObjectPreparation::ensure(const_cast<ObjectValue&>(*this), selected);
    }
    const ViewPtr view = viewFor(selected);
    std::vector<std::pair<FieldKey, Value>> fields = view->entrySet();
    // Configured values replace those from the cells in place, so the result keeps one entry per
    // field of the view and gains no keys.
    if (configuration_ != nullptr && !configuration_->view().empty()) {
        for (auto& [key, value] : fields) {
            if (const Value* configuredValue = configured(key, selected)) {
                value = *configuredValue;
            }
        }
    }
    return fields;
}

// Makes one of two forms, told apart by `layoutType`. The quick form sets it and lists bare values
// in layout order, leaving `keys` empty; the other pairs each value with a key.
ObjectValue::CopyPlan ObjectValue::copyPlan() const {
    if (selectsInitialCells()) [[likely]] {
        CopyPlan plan{.info = info_, .type = type_.shared(), .keys = {}, .values = {}, .cellCount = 0,
                      .layoutType = type_};
        const RuntimeObjectState::ViewMap::Cells& cells = initialView_->cells();
        plan.values.reserve(cells.size());
        forEachStored(cells, [&plan](std::size_t /*index*/, Value value) { plan.values.push_back(std::move(value)); });
        plan.cellCount = cells.size();
        return plan;
    }
    const RuntimeObjectState::CopySource source = state_->copySource(selectedInfo(), type().shared());
    CopyPlan plan{.info = source.info, .type = source.type, .keys = {}, .values = {}, .cellCount = 0};
    for (auto& [key, value] : source.values->entrySet()) {
        plan.keys.push_back(key);
        plan.values.push_back(std::move(value));
    }
    // Marks where the cell values end and the configured ones begin. With cells a and b and a
    // configured a, the keys are a, b, a and the count is 2, so fromCopy puts the first two into
    // cells and the third into the configuration.
    plan.cellCount = plan.keys.size();
    if (configuration_ != nullptr) {
        for (const auto& [key, value] : configuration_->view().entries()) {
            // The test uses the layout the copy will have, which comes from the copy source, so
            // that a configured value is carried over only if its field has the same type there.
            if (state_->sameFieldType(info_, source.info, type().shared(), key)) {
                plan.keys.push_back(key);
                plan.values.push_back(value);
            }
        }
    }
    return plan;
}

Ref<ObjectValue> ObjectValue::fromCopy(CopyPlan plan) {
    if (plan.layoutType) [[likely]] {
        std::vector<Value> fields(plan.values.begin(), plan.values.end());
        // `plan.info` is moved into the call, so the lambda takes the layout from `checked` and
        // reads only the type from the plan.
        return withState(
            std::move(plan.info), *plan.layoutType,
            [&plan, &fields](const AggregateInfoPtr& checked, RuntimeObjectState::Lodging& lodging) {
                return RuntimeObjectState::withValues(checked, plan.type, fields, lodging);
            },
            ConfiguredFields(), true);
    }
    RuntimeObjectState::InitialValues cells;
    std::vector<ConfiguredFields::Entry> configured;
    for (std::size_t index = 0; index < plan.keys.size(); ++index) {
        if (index < plan.cellCount) {
            cells.try_emplace(plan.keys[index], plan.values[index]);
        } else {
            configured.emplace_back(plan.keys[index], plan.values[index]);
        }
    }
    return make(std::move(plan.info), plan.type, cells, ConfiguredFields(std::move(configured)));
}

// Attaching the same host again does nothing, and a different one is refused, so this method never
// replaces a host. The layout selected at this moment is recorded with it.
void ObjectValue::attachHost(HostObjectPtr host) {
    base::component::checkPresent(host, "value");
    if (host_ != nullptr) {
        if (host_->host == host) {
            return;
        }
        throw base::StateError(std::string("runtime object already has a host value"));
    }
    host_ = std::make_unique<const HostAttachment>(HostAttachment{.host = std::move(host), .info = selectedInfo()});
    // A host can hold guest values, so the object may now be part of a cycle even if its fields
    // hold no references.
    becomeCyclic();
}

// Returns a reference, so an object without a host needs a lasting null to refer to.
const HostObjectPtr& ObjectValue::host() const noexcept {
    static const HostObjectPtr none;
    return host_ != nullptr ? host_->host : none;
}

// This is the layout recorded by attachHost; a later migration does not change it.
const AggregateInfoPtr& ObjectValue::attachedInfo() const noexcept {
    static const AggregateInfoPtr none;
    return host_ != nullptr ? host_->info : none;
}

// ---- the cycle collector's view

void ObjectValue::ConfigurationFunctions::trace(const ConfiguredFields& stored, ReferenceTracer& tracer) {
    for (const ConfiguredFields::Entry& entry : stored.entries()) {
        tracer(entry.second);
    }
}

// Each cell of the published view holds its value once, and no other object
// shares the cells, so those values are the object's references. Values a
// transaction staged, and the cells of a view a migration replaced, are held
// by the journal and by the old layout's leases, not by the object: they stay
// alive for as long as those holders do. Whoever reads or writes through a
// view holds the object, so nothing reads the cells of an object freed as
// garbage.
const RuntimeObjectState::ViewMap& ObjectValue::publishedView(RuntimeObjectState::ViewPtr& holder) const noexcept {
    // The first view is used without loading the published one, which would cost a lock and a
    // reference count; `holder` then stays empty.
    if (initialView_->isPublishedBy(*state_)) {
        return *initialView_;
    }
    holder = state_->publishedView();
    return *holder;
}

// Works in one direction only: a schema without references does not make the object exempt again.
void ObjectValue::admitSchema(const RuntimeObjectState::Schema& schema) const noexcept {
    if (!schema.holdsNoReferences()) {
        becomeCyclic();
    }
}

// Visits the cells, the configuration and the host's guest values, the same three places that
// clearReferences empties. The two must stay in agreement, or a cycle could be traced through a
// reference that is never dropped.
void ObjectValue::traceReferences(ReferenceTracer& tracer) const {
    RuntimeObjectState::ViewPtr holder;
    for (const RuntimeObjectState::CellPtr& cell : publishedView(holder).cells()) {
        tracer(cell->storedInPlace().value());
    }
    if (configuration_ != nullptr) {
        configuration_->traceStored(tracer);
    }
    if (ownsHostValues()) {
        host_->host->traceGuestValues(tracer);
    }
}

// Drops the references so that a garbage cycle falls apart. The cells are stored to directly,
// without write checks or observer calls, and are absent afterwards.
void ObjectValue::clearReferences() noexcept {
    RuntimeObjectState::ViewPtr holder;
    for (const RuntimeObjectState::CellPtr& cell : publishedView(holder).cells()) {
        cell->store(RuntimeObjectState::CellValue::absent());
    }
    if (configuration_ != nullptr) {
        configuration_->clearStored();
    }
    if (ownsHostValues()) {
        host_->host->clearGuestValues();
    }
}

// The host wrapper is the object's alone (copies of it live only for a call);
// the host object behind it says whether host code holds it too.
bool ObjectValue::ownsHostValues() const noexcept {
    // Both tests are needed: a second wrapper reference, such as a copy held during a call, or a
    // hold by host code means that the guest values can be reached without this object. They are
    // then neither traced nor cleared through it.
    return host_ != nullptr && host_->host.use_count() == 1 && !host_->host->heldByHost();
}

// Unlike ownsHostValues, this ignores the wrapper's reference count and asks only about host code.
bool ObjectValue::heldThroughHost() const noexcept { return host_ != nullptr && host_->host->heldByHost(); }

}  // namespace vesk::truffle::RuntimeValues
