/*
 * Carries retained guest values over to the types of the program version now in force, inside one
 * state transaction. `checkRoots` walks the graph below the given roots without changing it and
 * refuses the update while an active iterator depends on an evolving type. `Transform` then does
 * the recursive work: `value` dispatches on the kind of value, and the visitor leads back into
 * `value` for nested ones with the target type each position calls for. A memo keyed by heap
 * address is shared by the whole walk, so a value reached twice gives one result and shared
 * references stay shared. Containers, pairs and enums are rebuilt only when something in them
 * changed, while objects are prepared through the transaction and have their fields staged or
 * written.
 */
#include "truffle/state/state_transform.hpp"

#include <algorithm>
#include <deque>
#include <string>
#include <unordered_set>

#include "base/failure.hpp"
#include "base/text.hpp"
#include "core/relations/type_relations.hpp"
#include "execution/execution_state.hpp"
#include "truffle/objects/aggregate_info.hpp"
#include "truffle/objects/object_value.hpp"
#include "truffle/state/enum_migration_context.hpp"
#include "truffle/state/migration_policy.hpp"
#include "truffle/state/object_journal.hpp"
#include "truffle/state/object_preparation.hpp"
#include "truffle/state/state_migration_failure.hpp"
#include "truffle/state/state_migration_services.hpp"
#include "truffle/values/closure_value.hpp"
#include "truffle/values/containers.hpp"
#include "truffle/values/enum_value.hpp"
#include "truffle/values/host_values.hpp"
#include "truffle/values/runtime_values.hpp"

namespace vesk::truffle::StateTransform {

namespace {

using core::CoreType;
using core::CoreTypePtr;
using RuntimeValues::AggregateInfoPtr;
using RuntimeValues::ObjectValue;
using RuntimeValues::RuntimeType;
using RuntimeValues::StateMigrationFailure;
using RuntimeValues::StateMigrationPending;
using RuntimeValues::Value;
using RuntimeValues::ValueKind;

// Used as a target, this type means no constraint: `validateType` accepts whatever is bound to it,
// and it matches no declared constructor, so a container keeps its old type arguments.
CoreTypePtr dynamicType() { return CoreType::Special::make(CoreType::SpecialKind::DYNAMIC); }

bool isSpecial(const CoreType& type, CoreType::SpecialKind kind) {
    return type.is<CoreType::Special>() && type.as<CoreType::Special>().specialKind() == kind;
}

// Compares the constructors by value and ignores arguments and nullability, so two instantiations
// of one generic type match. Types that are not declared never match, not even with themselves.
bool sameConstructor(const CoreType& left, const CoreType& right) {
    return left.is<CoreType::Declared>() && right.is<CoreType::Declared>() &&
           *left.as<CoreType::Declared>().constructor() == *right.as<CoreType::Declared>().constructor();
}

// The annotation runtime the run was started with.
std::shared_ptr<const execution::AnnotationRuntime> startedProgram(const execution::ExecutionState* execution) {
    // Without a run there is no program to ask. A null result ends up as a null `program_`, with
    // which `validateType` skips the assignability test.
    if (execution == nullptr) {
        return nullptr;
    }
    // The run's annotation state may not implement the source interface; the cast then gives null,
    // treated the same as having no run.
    const auto* source = dynamic_cast<const AnnotationExecutionSource*>(&execution->annotationExecution());
    return source == nullptr ? nullptr : source->annotationRuntime();
}

// The layout the object is retained under in this transaction's run.
AggregateInfoPtr layoutInForce(const RuntimeStateTransaction& transaction, const ObjectValue& object) {
    // Without a run there is nothing to look a layout up by, so the layout the object itself has
    // selected stands in.
    return transaction.execution() != nullptr ? object.info(*transaction.execution()) : object.selectedInfo();
}

// The guest values directly reachable from a value, in walk order. An opaque
// value's owner is host state, never a guest value.
struct ChildrenOf : RuntimeValues::ValueVisitor<ChildrenOf> {
    static void visitValue(const Value&, std::vector<Value>&) {}
    static void visitSequence(const Value& value, std::vector<Value>& children) {
        append(value.as<RuntimeValues::ListBackedValue>().list().elements(), children);
    }
    static void visitDequeBacked(const Value& value, std::vector<Value>& children) {
        append(value.as<RuntimeValues::DequeBackedContainer>().deque().elements(), children);
    }
    // Pushes key and value alternately, so keys land on even positions and values on odd ones.
    // `Transform::map` relies on this layout when it picks a target type by index parity.
    static void visitMap(const Value& value, std::vector<Value>& children) {
        const RuntimeCollections::ValueMap& table = value.as<RuntimeValues::MapValue>().map().table();
        // The table can have slots that are not live, so the loop steps with `nextLive` rather
        // than by one.
        for (std::size_t at = table.nextLive(0); at < table.end(); at = table.nextLive(at + 1)) {
            children.push_back(table.at(at).key);
            children.push_back(table.at(at).value);
        }
    }
    // Pushes one value per element, in table order. `Transform::set` uses this list as the
    // elements to transform.
    static void visitSet(const Value& value, std::vector<Value>& children) {
        const RuntimeCollections::ValueSet& table = value.as<RuntimeValues::SetValue>().set().table();
        for (std::size_t at = table.nextLive(0); at < table.end(); at = table.nextLive(at + 1)) {
            children.push_back(table.at(at).key);
        }
    }
    static void visitPair(const Value& value, std::vector<Value>& children) {
        const auto& pair = value.as<RuntimeValues::PairValue>();
        children.push_back(pair.first());
        children.push_back(pair.second());
    }
    static void visitClosure(const Value& value, std::vector<Value>& children) {
        const auto& closure = value.as<RuntimeValues::ClosureValue>();
        // The receiver goes in without a test; `checkRoots` drops empty values when it takes them
        // off its work list.
        children.push_back(closure.receiver());
        append(closure.captures(), children);
    }
    static void visitEnum(const Value& value, std::vector<Value>& children) {
        append(value.as<RuntimeValues::EnumValue>().payload(), children);
    }
    static void visitObject(const Value& value, std::vector<Value>& children) {
        const auto& object = value.as<ObjectValue>();
        for (auto& [key, field] : RuntimeValues::stateView(*object.state())->entrySet()) {
            children.push_back(std::move(field));
        }
        // Configured values are kept apart from the state's own entries, so walking the state
        // alone would miss guest values that only the configuration refers to.
        for (auto& [key, configured] : object.configurationFor(object.selectedInfo())) {
            children.push_back(std::move(configured));
        }
    }

private:
    template <typename Elements>
    static void append(const Elements& elements, std::vector<Value>& children) {
        children.insert(children.end(), elements.begin(), elements.end());
    }
};

void appendChildren(const Value& value, std::vector<Value>& children) { ChildrenOf().visit(value, children); }

}  // namespace

// Depth-first walk with an explicit work list, so deeply nested state does not use up the call
// stack. It gathers two things on the way: constructors of value objects whose shape changes, and
// native iterators. The iterators are judged only after the walk, because an evolving type may
// turn up later than the iterator that depends on it.
void checkRoots(const RuntimeStateTransaction& transaction, std::span<const Value> roots) {
    std::vector<Value> work(roots.begin(), roots.end());
    std::unordered_set<const void*> visited;
    std::vector<core::CoreTypeConstructorPtr> evolving;
    std::vector<Value> iterators;
    while (!work.empty()) {
        const Value value = std::move(work.back());
        work.pop_back();
        // The insert both tests and marks: a heap value seen before is skipped, which ends cycles
        // and avoids repeated work on shared values. The empty and non-heap tests come first, so
        // only heap addresses enter the set.
        if (value.isEmpty() || !value.isHeap() || !visited.insert(value.heap()).second) {
            continue;
        }
        if (value.kind() == ValueKind::NativeIterator) {
            iterators.push_back(value);
        } else if (value.kind() == ValueKind::Object) {
            const auto& object = value.as<ObjectValue>();
            const CoreTypePtr type = object.type().shared();
            // Only value objects count as evolving here. The shape is compared between the layout
            // in force and the object's own type, and the constructor is recorded once per such
            // object, so the list may hold duplicates, which do no harm to the search in
            // `typeUses`.
            if (object.isValueObject() && object.state()->shapeChanges(layoutInForce(transaction, object), type)) {
                evolving.push_back(type->as<CoreType::Declared>().constructor());
            }
        }
        // Remembers where this value's children start, so that only they are reversed. Children a,
        // b, c are stored as c, b, a, and popping from the back then yields a, b, c.
        const std::size_t first = work.size();
        appendChildren(value, work);
        // Children in their order: the work list is taken from its back.
        std::reverse(work.begin() + static_cast<std::ptrdiff_t>(first), work.end());
    }
    for (const Value& value : iterators) {
        const auto& iterator = value.as<RuntimeValues::NativeIteratorValue>();
        // An inactive iterator does not block the update. For an active one the first type
        // argument is searched, and an iterator type without arguments counts as dynamic, which
        // uses no constructor. The exception is the pending kind, as the same update can succeed
        // once the iterator is done.
        if (iterator.active() && typeUses(*containerArgument(iterator.type().type(), 0), evolving)) {
            throw StateMigrationPending(
                std::string("State update awaits an active iterator with an evolving element contract"));
        }
    }
}

// Searches the type at any depth. With Foo in the list, List<Map<String, Foo>> is found by
// descending from List to Map to its second argument. Nullability plays no part, and an empty list
// of constructors gives false for any type.
bool typeUses(const CoreType& type, std::span<const core::CoreTypeConstructorPtr> constructors) {
    switch (type.kind()) {
        case CoreType::Kind::Declared: {
            const auto& declared = type.as<CoreType::Declared>();
            for (const core::CoreTypeConstructorPtr& constructor : constructors) {
                if (*constructor == *declared.constructor()) {
                    return true;
                }
            }
            for (const CoreTypePtr& argument : declared.arguments()) {
                if (typeUses(*argument, constructors)) {
                    return true;
                }
            }
            return false;
        }
        case CoreType::Kind::Reference:
            return typeUses(*type.as<CoreType::Reference>().target(), constructors);
        // A function type uses a constructor through its return type as well as through its
        // parameters, so both are searched.
        case CoreType::Kind::Function: {
            const auto& function = type.as<CoreType::Function>();
            if (typeUses(*function.returnType(), constructors)) {
                return true;
            }
            for (const CoreTypePtr& parameter : function.parameterTypes()) {
                if (typeUses(*parameter, constructors)) {
                    return true;
                }
            }
            return false;
        }
        // These kinds have no nested types to descend into and no constructor to compare.
        case CoreType::Kind::Parameter:
        case CoreType::Kind::Special:
            return false;
    }
    return false;
}

// Chooses the type a rebuilt container gets. The target wins only when it has the same
// constructor: an old List<A> with target List<B>? becomes List<B>, whereas with a dynamic target
// or a different constructor it stays List<A>. The result of a declared type is non-null, being
// the type of an existing instance.
CoreTypePtr containerType(const CoreTypePtr& old, const CoreTypePtr& target) {
    if (!old->is<CoreType::Declared>()) {
        return old;
    }
    return instanceType(sameConstructor(*old, *target) ? target : old);
}

// Falls back to the dynamic type for a missing argument, so raw or non-generic container types
// leave their elements unconstrained instead of reading past the end of the arguments.
CoreTypePtr containerArgument(const CoreType& type, std::size_t index) {
    if (!type.is<CoreType::Declared>()) {
        return dynamicType();
    }
    const auto& arguments = type.as<CoreType::Declared>().arguments();
    return index < arguments.size() ? arguments[index] : dynamicType();
}

// Strips nullability, which belongs to the place a value is held in and not to the instance.
// Otherwise a List<A> bound to a List<A>? field would seem to have changed type and be rebuilt,
// losing its identity. The argument must be a declared type; one already non-null is returned as
// the same pointer.
CoreTypePtr instanceType(const CoreTypePtr& declared) {
    const auto& type = declared->as<CoreType::Declared>();
    if (type.nullability() == core::CoreNullability::NON_NULL) {
        return declared;
    }
    return CoreType::Declared::make(type.constructor(), type.arguments(), type.category(),
                                    core::CoreNullability::NON_NULL);
}

// ---- the transformation

Transform::Transform(RuntimeStateTransaction& transaction)
    : transaction_(transaction), started_(startedProgram(transaction.execution())), program_(started_.get()) {
    // The run keeps every version it adopted, with its runtime.
    if (const execution::ExecutionState* run = transaction.execution(); run != nullptr) {
        // A layout version adopted by the run takes precedence over the runtime it was started
        // with, so the type relations and enum declarations consulted below are those of the
        // adopted version. Without one, `program_` keeps pointing at the runtime that `started_`
        // holds.
        const execution::AnnotationRuntime* version = run->annotationExecution().layoutVersion();
        if (version != nullptr) {
            program_ = version;
        }
    }
}

void Transform::root(const Value& root) {
    // A root object is transformed in place, even a value object: the result is discarded here, so
    // a copy would never reach whoever holds the root. One already reached through an earlier root
    // is left alone.
    if (root.kind() == ValueKind::Object) {
        if (memoized(root) == nullptr) {
            static_cast<void>(object(root, dynamicType(), true));
        }
        return;
    }
    static_cast<void>(value(root, dynamicType()));
}

// The entry point for nested values. The memo is looked up by value alone, without the target: the
// first target to reach a shared value decides its result, and later ones only check that it fits.
// A list transformed as List<A> and met again where List<B> is required therefore throws, unless
// the program holds the two assignable.
Value Transform::value(const Value& value, const CoreTypePtr& target) {
    if (value.isEmpty()) {
        return value;
    }
    if (const Value* done = memoized(value); done != nullptr) {
        const Value result = *done;
        validateType(target, result);
        return result;
    }
    const Value result = transformed(value, target);
    // The result is also entered under its own address, mapped to itself. If the walk meets it
    // again through a part already updated, it is taken as done and not transformed a second time.
    if (value.isHeap()) {
        memoize(value, result);
        memoize(result, result);
    }
    validateType(target, result);
    return result;
}

void Transform::validateType(const CoreTypePtr& target, const Value& value) const {
    // These two targets accept anything, null included, so they are let through before the
    // nullability test.
    if (isSpecial(*target, CoreType::SpecialKind::DYNAMIC) || isSpecial(*target, CoreType::SpecialKind::EXISTENTIAL)) {
        return;
    }
    // Null is judged by the target's nullability alone, as it has no declared type to compare.
    // Other values need the program's type relations, and pass when there is no program to ask.
    const bool fits = value.kind() == ValueKind::Null
                          ? target->isNullable()
                          : program_ == nullptr || program_->typeRelations().isAssignable(
                                                       target, RuntimeValues::runtimeType(value).shared());
    if (fits) {
        return;
    }
    throw StateMigrationPending("State update cannot bind retained value to target type: " + target->toString());
}

// Gives a pointer into the memo, or null for values off the heap and those not met yet. Non-heap
// values have no address to serve as a key.
const Value* Transform::memoized(const Value& value) const {
    if (!value.isHeap()) {
        return nullptr;
    }
    const auto found = memo_.find(value.heap());
    return found == memo_.end() ? nullptr : &found->second.second;
}

// Replaces an existing entry. That matters for enums, where `enumeration` enters a provisional
// result first and `value` overwrites it with the final one. The value must be on the heap, since
// its address is the key.
void Transform::memoize(const Value& value, const Value& result) {
    memo_.insert_or_assign(value.heap(), std::pair{value, result});
}

// Containers, pairs, enums and objects are rebuilt for the target; a
// closure's captures are the closure's own, and the other kinds hold no
// guest value.
struct Transform::Kinds : RuntimeValues::ValueVisitor<Kinds, Value> {
    static Value visitValue(const Value& value, Transform&, const CoreTypePtr&) { return value; }
    static Value visitObject(const Value& value, Transform& transform, const CoreTypePtr& target) {
        return transform.object(value, target, false);
    }
    static Value visitEnum(const Value& value, Transform& transform, const CoreTypePtr&) {
        return transform.enumeration(value);
    }
    static Value visitSequence(const Value& value, Transform& transform, const CoreTypePtr& target) {
        return transform.sequence(value, target);
    }
    static Value visitDequeBacked(const Value& value, Transform& transform, const CoreTypePtr& target) {
        return transform.dequeBacked(value, target);
    }
    static Value visitSet(const Value& value, Transform& transform, const CoreTypePtr& target) {
        return transform.set(value, target);
    }
    static Value visitMap(const Value& value, Transform& transform, const CoreTypePtr& target) {
        return transform.map(value, target);
    }
    static Value visitPair(const Value& value, Transform& transform, const CoreTypePtr& target) {
        return transform.pair(value, target);
    }
    static Value visitBuilder(const Value& value, Transform&, const CoreTypePtr&) { return value; }
};

Value Transform::transformed(const Value& value, const CoreTypePtr& target) {
    return Kinds().visit(value, *this, target);
}

// Prepares the object for its layout, then transforms its fields one by one. A value object is
// copied unless it is a root, so other holders of the original do not see the change; other
// objects keep their identity and are changed through the transaction.
Value Transform::object(const Value& value, const CoreTypePtr& target, bool inPlace) {
    const Value result = !inPlace && value.as<ObjectValue>().isValueObject() ? RuntimeValues::copy(value) : value;
    // Memoized before its fields are walked, so a cycle back to it ends here.
    memoize(value, result);
    // The copy is entered too, so that a field leading to the copy itself finds it finished.
    memoize(result, result);
    auto& object = result.as<ObjectValue>();
    const AggregateInfoPtr info = layoutInForce(transaction_, object);
    // The target's type arguments are passed on only if it names the same constructor. For a
    // supertype or a dynamic target they would not describe this object, so preparation goes by
    // the layout alone.
    if (sameConstructor(*target, object.type().type())) {
        ObjectPreparation::prepare(transaction_, object, info, instanceType(target));
    } else {
        ObjectPreparation::prepare(transaction_, object, info);
    }
    // Set only if the journal holds a migration staged for this very state. It decides below
    // whether changed fields go to that migration or straight into the object. It is looked up
    // after `prepare`, which may be what stages it.
    RuntimeObjectState::MigrationContext* context = nullptr;
    if (const RuntimeStateTransaction::ObjectJournal* journal = transaction_.objectJournal(); journal != nullptr) {
        if (const auto* staged = journal->ownMigration(*object.state()); staged != nullptr) {
            context = staged->get();
        }
    }
    // Read after preparation, so that the field types used as targets are those of the prepared
    // state.
    const RuntimeObjectState::SchemaPtr schema = RuntimeValues::stateView(*object.state())->schema();
    for (const RuntimeObjectState::Schema::Field& field : schema->fields()) {
        // The view is fetched anew for each field, because writing a field or transforming a
        // nested value that leads back here can change the state during the loop.
        const RuntimeObjectState::ViewPtr view = RuntimeValues::stateView(*object.state());
        if (!view->containsKey(field.key)) {
            continue;
        }
        const Value before = view->get(field.key);
        const Value after = this->value(before, field.type);
        // An untouched field is neither staged nor written, so an object whose fields all come
        // back the same gains no writes from this loop.
        if (after.sameReference(before)) {
            continue;
        }
        if (context != nullptr) {
            context->stageTransform(field.key, after);
        } else {
            object.writeRawField(field.key, after, info);
        }
    }
    if (context != nullptr) {
        // Runs after the loop, when all changed fields have been staged; earlier, the context
        // would be judged on an incomplete set.
        context->validateCoverage();
    }
    return result;
}

// First carries the enum value itself over, then transforms its payload against the field types of
// its declared variant. Without migration services the payload is transformed with dynamic
// targets. With them, a missing declaration or variant is a state error, not a pending migration.
Value Transform::enumeration(const Value& value) {
    const Value carried =
        transaction_.execution() != nullptr ? MigrationPolicy::migrateValue(value, *transaction_.execution()) : value;
    // A provisional entry made before the payload is walked, so a payload that leads back to this
    // enum ends here instead of recursing.
    memoize(value, carried);
    const auto& source = carried.as<RuntimeValues::EnumValue>();
    if (source.payload().empty()) {
        return carried;
    }
    const StateMigrationServices* services = migrationServices(program_);
    const core::CoreEnumVariant* variant = nullptr;
    if (services != nullptr) {
        const std::shared_ptr<const core::CoreDefinition::Enum> declaration =
            services->enumDeclaration(source.definition());
        if (declaration == nullptr) {
            throw base::StateError("runtime enum declaration is absent: " + source.definition().toString());
        }
        for (const core::CoreEnumVariant& each : declaration->variants()) {
            // Declared keys are UTF-8 and the value's key is UTF-16, so the declared one is
            // converted before comparing.
            if (base::utf8ToUtf16(each.key()) == source.variantKey()) {
                variant = &each;
            }
        }
        if (variant == nullptr) {
            throw base::StateError("runtime enum variant is absent: " + base::utf16ToUtf8Lossy(source.variantKey()));
        }
    }
    std::vector<Value> payload;
    payload.reserve(source.payload().size());
    bool changed = false;
    for (std::size_t index = 0; index < source.payload().size(); ++index) {
        // A payload position beyond the variant's declared fields gets the dynamic type: with two
        // declared fields and three payload values, index 2 is unconstrained.
        const CoreTypePtr type =
            variant != nullptr && index < variant->fields().size()
                ? enumPayloadType(*variant, index, source.definition(), source.type().type(), *services)
                : dynamicType();
        payload.push_back(this->value(source.payload()[index], type));
        changed = changed || !payload.back().sameReference(source.payload()[index]);
    }
    // With an unchanged payload the carried value is returned as it is, keeping its identity.
    if (!changed) {
        return carried;
    }
    return RuntimeValues::EnumValue::ofCopies(source.definition(), source.type().shared(), source.enumName(),
                                              source.variantKey(), RuntimeValues::ValueArray(std::move(payload)),
                                              source.annotations());
}

namespace {

// The elements transformed with `target`; whether any came back changed.
template <typename Elements, typename Transformer>
bool transformAll(const Elements& elements, Transformer&& transform, std::vector<Value>& results) {
    bool changed = false;
    results.reserve(elements.size());
    for (const Value& element : elements) {
        // The transformation runs for each element whatever `changed` already says; only the
        // comparison after it is cut short.
        results.push_back(transform(element));
        changed = changed || !results.back().sameReference(element);
    }
    return changed;
}

}  // namespace

// An unchanged container keeps its identity (and its observers); a changed
// one is rebuilt, new and private until the commit applies it.
Value Transform::sequence(const Value& value, const CoreTypePtr& target) {
    const auto& old = value.as<RuntimeValues::ListBackedValue>();
    const RuntimeType type = RuntimeType::of(containerType(old.type().shared(), target));
    const CoreTypePtr element = containerArgument(type.type(), 0);
    std::vector<Value> elements;
    const bool changed =
        transformAll(old.list().elements(), [&](const Value& each) { return this->value(each, element); }, elements);
    // Both conditions are needed. An empty List<A> bound to List<B> has no changed element, yet
    // its type differs, so it is rebuilt as an empty List<B>.
    if (!changed && type == old.type()) {
        return value;
    }
    if (value.kind() == ValueKind::Array) {
        return RuntimeValues::ArrayValue::make(type, std::move(elements));
    }
    return RuntimeValues::ListValue::make(type, std::move(elements));
}

// Shared by stacks, queues and deques: the elements are transformed in storage order, and the kind
// of the old value picks the container that is made.
Value Transform::dequeBacked(const Value& value, const CoreTypePtr& target) {
    const auto& old = value.as<RuntimeValues::DequeBackedContainer>();
    const RuntimeType type = RuntimeType::of(containerType(old.type().shared(), target));
    const CoreTypePtr element = containerArgument(type.type(), 0);
    std::vector<Value> elements;
    const bool changed =
        transformAll(old.deque().elements(), [&](const Value& each) { return this->value(each, element); }, elements);
    if (!changed && type == old.type()) {
        return value;
    }
    std::deque<Value> inOrder(std::make_move_iterator(elements.begin()), std::make_move_iterator(elements.end()));
    if (value.kind() == ValueKind::Stack) {
        return RuntimeValues::StackValue::make(type, std::move(inOrder));
    }
    if (value.kind() == ValueKind::Queue) {
        return RuntimeValues::QueueValue::make(type, std::move(inOrder));
    }
    return RuntimeValues::DequeValue::make(type, std::move(inOrder));
}

Value Transform::set(const Value& value, const CoreTypePtr& target) {
    const auto& old = value.as<RuntimeValues::SetValue>();
    const RuntimeType type = RuntimeType::of(containerType(old.type().shared(), target));
    const CoreTypePtr element = containerArgument(type.type(), 0);
    std::vector<Value> keys;
    std::vector<Value> elements;
    // Flattens the live elements into a plain list first, so that the old set's table is not being
    // iterated while nested values are transformed.
    appendChildren(value, keys);
    const bool changed = transformAll(keys, [&](const Value& each) { return this->value(each, element); }, elements);
    if (!changed && type == old.type()) {
        return value;
    }
    const auto rebuilt = RuntimeValues::SetValue::make(type);
    for (const Value& each : elements) {
        // Distinct elements can become equal once transformed. If a and b both turn into x, adding
        // the second x is refused, and the migration fails for good instead of silently dropping
        // an element.
        if (!RuntimeValues::setAdd(*rebuilt, each)) {
            throw StateMigrationFailure(std::string("State migration produces duplicate set keys"));
        }
    }
    return rebuilt;
}

Value Transform::map(const Value& value, const CoreTypePtr& target) {
    const auto& old = value.as<RuntimeValues::MapValue>();
    const RuntimeType type = RuntimeType::of(containerType(old.type().shared(), target));
    const CoreTypePtr keyType = containerArgument(type.type(), 0);
    const CoreTypePtr valueType = containerArgument(type.type(), 1);
    std::vector<Value> entries;  // key, value, key, value, ...
    appendChildren(value, entries);
    bool changed = false;
    for (std::size_t at = 0; at < entries.size(); ++at) {
        // Even positions hold keys and odd ones values, as `visitMap` pushed them. The result
        // overwrites its slot only after the comparison with the old value.
        const Value result = this->value(entries[at], at % 2 == 0 ? keyType : valueType);
        changed = changed || !result.sameReference(entries[at]);
        entries[at] = result;
    }
    if (!changed && type == old.type()) {
        return value;
    }
    const auto rebuilt = RuntimeValues::MapValue::make(type);
    for (std::size_t at = 0; at + 1 < entries.size(); at += 2) {
        // Tested before the put, so two keys that became equal raise a failure and no entry is
        // lost without notice.
        if (RuntimeValues::mapContains(*rebuilt, entries[at])) {
            throw StateMigrationFailure(std::string("State migration produces duplicate map keys"));
        }
        static_cast<void>(RuntimeValues::mapPut(*rebuilt, entries[at], entries[at + 1]));
    }
    return rebuilt;
}

Value Transform::pair(const Value& value, const CoreTypePtr& target) {
    const auto& old = value.as<RuntimeValues::PairValue>();
    const RuntimeType type = RuntimeType::of(containerType(old.type().shared(), target));
    Value first = this->value(old.first(), containerArgument(type.type(), 0));
    Value second = this->value(old.second(), containerArgument(type.type(), 1));
    // The pair is kept only if both halves and the type are unchanged; otherwise a new one takes
    // over both halves, including one that did not change.
    if (first.sameReference(old.first()) && second.sameReference(old.second()) && type == old.type()) {
        return value;
    }
    return RuntimeValues::PairValue::make(type, std::move(first), std::move(second));
}

}  // namespace vesk::truffle::StateTransform
