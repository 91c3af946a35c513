/*
 * Turns what the runtime holds (type keys, platform failures, host objects, caught C++ exceptions)
 * into guest values of the program's own classes and enums. The constructor indexes the aggregate
 * and enum plans once, by key and by definition; lookups either find a plan or throw a state
 * error, except where a null result is part of the contract. Objects then go through `construct`,
 * which fills the fields directly when the constructor is a plain store of its arguments and calls
 * it otherwise. Exceptions for platform areas are built on top of that from a static description
 * of each area, after checking the class's layout. Exceptions cross the host border in both
 * directions without losing their identity.
 */
#include "truffle/program/guest_value_factory.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "abi/exception_abi.hpp"
#include "base/failure.hpp"
#include "base/text.hpp"
#include "core/body.hpp"
#include "core/expression.hpp"
#include "core/statement.hpp"
#include "execution/execution_state.hpp"
#include "execution/failure_text.hpp"
#include "truffle/annotations/declared_types.hpp"
#include "truffle/nodes/construction_arguments.hpp"
#include "truffle/nodes/type_values.hpp"
#include "truffle/nodes/value_copy.hpp"
#include "truffle/objects/object_value.hpp"
#include "truffle/state/runtime_state_transaction.hpp"
#include "truffle/values/containers.hpp"
#include "truffle/values/enum_value.hpp"
#include "truffle/values/host_values.hpp"
#include "truffle/values/reflection_values.hpp"
#include "truffle/values/scoped_resource.hpp"
#include "truffle/values/string_value.hpp"

namespace vesk::truffle {
namespace {

using Value = RuntimeValues::Value;
using Key = GuestValueFactory::Key;

// Every key made here names version 1 of the module `std`, so a program that carries another
// version does not match and the lookups that require the type fail.
Key standard(std::string packageName, std::string name) {
    return Key{"std", 1, std::move(packageName), std::move(name)};
}

// Guest strings hold UTF-16 while the runtime's own messages and codes are UTF-8, so runtime text
// has to pass through here before it becomes an argument.
Value text(std::string_view value) { return RuntimeValues::string(base::utf8ToUtf16(value)); }

// A field the runtime relies on: its ordinal and name in the exception's layout.
struct FieldContract {
    // Index into the layout's field list; `requireField` compares the name found at this place.
    std::int32_t ordinal;
    std::string_view name;
};

// The order is that of the layout, not of the constructor: the builders pass the code before the
// message, while the message is field 0 here. `exceptionText` also relies on the message coming
// first, because it reads the first field of an exception. The clock's exceptions use only the
// first four entries.
constexpr std::array<FieldContract, 5> transportFields{
    {{0, "message"}, {1, "code"}, {2, "operation"}, {3, "reason"}, {4, "path"}}};
// Differs from `transportFields` only in the last field, whose subject is an address and not a
// path.
constexpr std::array<FieldContract, 5> remoteFields{
    {{0, "message"}, {1, "code"}, {2, "operation"}, {3, "reason"}, {4, "uri"}}};
constexpr std::array<FieldContract, 6> dataFields{
    {{0, "message"}, {1, "code"}, {2, "path"}, {3, "offset"}, {4, "line"}, {5, "column"}}};

// Checks the exception class's layout against the fields the runtime fills;
// repeated on every build, so a changed standard library is met at once.
const GuestValueFactory::AggregatePlan& checkedPlan(const GuestValueFactory& factory, const Key& key,
                                                    std::span<const FieldContract> fields) {
    // A missing class fails here with the lookup's own state error, before a field is compared.
    const GuestValueFactory::AggregatePlan& plan = factory.requireAggregate(key);
    for (const FieldContract& field : fields) {
        // Only the check matters here, so the field plan it returns is dropped.
        static_cast<void>(GuestValueFactory::requireField(plan, field.ordinal, field.name));
    }
    return plan;
}

// The variant and code of a kind, and the variant of an operation, of one area.
template <typename Abi>
std::pair<std::string_view, std::string_view> failureOf(std::string_view kind) {
    // Being a template over the ABI class, this gives each area a function of one signature, which
    // `TransportFamily` can hold as a plain function pointer.
    const auto& failure = Abi::failure(kind);
    return {failure.variant(), failure.code()};
}

}  // namespace

// One platform area: its exception class and enums, the fields it relies on,
// the type of its subject (none for the clock) and its exception ABI.
struct GuestValueFactory::TransportFamily {
    Key exception;
    Key operations;
    Key failures;
    // A view of one of the constant arrays above, which live as long as the program, so a static
    // family can hold it.
    std::span<const FieldContract> fields;
    // When set, the subject text is wrapped in an object of this type and becomes the fifth
    // constructor argument; when empty, the exception class needs a constructor with four
    // parameters.
    std::optional<Key> subject;
    // Returns the variant first and the code second. Both are string views, so swapping them would
    // still compile.
    std::pair<std::string_view, std::string_view> (*failure)(std::string_view kind);
    std::string_view (*operation)(std::string_view operation);
};

// All four parts of the key take part. The factors 31 and 961 (31 * 31) make the place of a string
// count, so a key whose package and type names are exchanged usually lands elsewhere.
std::size_t GuestValueFactory::KeyHash::operator()(const Key& key) const noexcept {
    const std::hash<std::string> hash;
    return hash(key.module) ^ (hash(key.packageName) * 31) ^ (hash(key.name) * 961) ^
           static_cast<std::size_t>(key.version);
}

// Null means either that no constructor fits or that more than one does; callers that must tell
// them apart cannot do so from the result.
const GuestValueFactory::Initializer* GuestValueFactory::AggregatePlan::findInitializer(
    std::int32_t count) const noexcept {
    const Initializer* found = nullptr;
    for (const Initializer& candidate : initializers) {
        // A constructor fits by its full parameter count, or for a count of 0 when all its
        // parameters have defaults. With two parameters, both defaulted, it fits 2 and 0 but not
        // 1. A class that also has a constructor without parameters then has two candidates for 0,
        // and the search gives null.
        const bool fits = candidate.parameters.count() == count ||
                          (count == 0 && std::cmp_equal(candidate.parameters.defaulted().size(),
                                                        candidate.parameters.count()));
        if (!fits) {
            continue;
        }
        // A second match makes the choice ambiguous, so the search ends at once and does not
        // prefer the earlier one.
        if (found != nullptr) {
            return nullptr;
        }
        found = &candidate;
    }
    return found;
}

// The throwing form of `findInitializer`: no match and an ambiguous match give the same state
// error.
const GuestValueFactory::Initializer& GuestValueFactory::AggregatePlan::initializer(std::int32_t count) const {
    const Initializer* found = findInitializer(count);
    if (found == nullptr) {
        throw base::StateError("runtime aggregate constructor is not uniquely identified by parameter count");
    }
    return *found;
}

// The binary search needs the variants in ascending order, which `sortedVariants` sets up before
// the plans are stored.
bool GuestValueFactory::EnumPlan::lists(std::string_view variant) const {
    return std::binary_search(variants.begin(), variants.end(), variant);
}

namespace {

// Takes the plans by value so that the member can be initialised already sorted. The order in
// which the variants were given is lost, so an index into `variants` must not be used as a
// variant's ordinal.
std::vector<GuestValueFactory::EnumPlan> sortedVariants(std::vector<GuestValueFactory::EnumPlan> enums) {
    for (GuestValueFactory::EnumPlan& plan : enums) {
        std::sort(plan.variants.begin(), plan.variants.end());
    }
    return enums;
}

}  // namespace

// The lookup tables keep pointers to elements of `aggregates_` and `enums_`. Both vectors are
// complete before the body runs and must not grow, shrink or be reordered afterwards, or those
// pointers would dangle or name other plans.
GuestValueFactory::GuestValueFactory(std::vector<AggregatePlan> aggregates, std::vector<EnumPlan> enums,
                                     std::shared_ptr<const execution::AnnotationRuntime> annotations)
    : annotations_(std::move(annotations)), aggregates_(std::move(aggregates)), enums_(sortedVariants(std::move(enums))) {
    const auto keyOf = [](const core::CoreNominalTypeKey& nominal) {
        return Key{nominal.module().name(), nominal.module().version(), nominal.packageName(), nominal.name()};
    };
    // Private types of two files may share a key: the first keeps it, the
    // definition tables hold both.
    for (const AggregatePlan& plan : aggregates_) {
        aggregatesByKey_.try_emplace(keyOf(plan.nominal), &plan);
        aggregatesByDefinition_.emplace(plan.info->definition(), &plan);
        // One info is made for each definition and shared by the opaque values of that type, which
        // get it through `requireHostObjectInfo`.
        hostObjectInfos_.emplace(plan.info->definition(), std::make_shared<const RuntimeValues::HostObjectInfo>(plan.info));
    }
    for (const EnumPlan& plan : enums_) {
        enumsByKey_.try_emplace(keyOf(plan.nominal), &plan);
        enumsByDefinition_.emplace(plan.definition, &plan);
    }
}

// ---- lookup

const GuestValueFactory::AggregatePlan& GuestValueFactory::requireAggregate(const Key& key) const {
    // The message names the package and the type but not the module or version, so a key that
    // differs only in its version fails with the same text as a type that does not exist.
    const auto found = aggregatesByKey_.find(key);
    if (found == aggregatesByKey_.end()) {
        throw base::StateError("runtime nominal type is absent: " + key.packageName + "." + key.name);
    }
    return *found->second;
}

// Searches the enums alone: the key of a class fails here as absent, with the same text as in the
// lookup of aggregates.
const GuestValueFactory::EnumPlan& GuestValueFactory::requireEnum(const Key& key) const {
    const auto found = enumsByKey_.find(key);
    if (found == enumsByKey_.end()) {
        throw base::StateError("runtime nominal type is absent: " + key.packageName + "." + key.name);
    }
    return *found->second;
}

namespace {

// The definition a declared type's constructor names by an external
// reference, or null.
const core::DefinitionId* userDefinition(const core::CoreType& type) {
    // Three tests have to pass: the type is declared, its constructor is a user one and not a
    // builtin, and the link to the definition is external. The pointer returned leads into the
    // type's own structure, so it must not be used after the type is gone.
    if (type.kind() != core::CoreType::Kind::Declared) {
        return nullptr;
    }
    const auto& constructor = *type.as<core::CoreType::Declared>().constructor();
    if (constructor.kind() != core::CoreTypeConstructor::Kind::User) {
        return nullptr;
    }
    const auto& link = *static_cast<const core::CoreTypeConstructor::User&>(constructor).definition();
    if (link.kind() != core::CoreDefinitionLink::Kind::External) {
        return nullptr;
    }
    return &static_cast<const core::DefinitionReference::External&>(link).definition();
}

// Serves the aggregate lookup by type as well as the host types, so the error about an opaque type
// can also come from constructing an ordinary object.
const core::DefinitionId& requireNominal(const core::CoreType& type) {
    const core::DefinitionId* definition = userDefinition(type);
    if (definition == nullptr) {
        throw base::StateError("runtime opaque type is not an external nominal type");
    }
    return *definition;
}

// A declared, function or type-parameter type made non-null (always a new
// type); reference and special types unchanged.
core::CoreTypePtr nonNullable(const core::CoreType& type) {
    // Only the outermost nullability changes. The type arguments, parameter types and return type
    // are taken over as they are, so a list of nullable elements keeps its nullable elements.
    switch (type.kind()) {
        case core::CoreType::Kind::Declared: {
            const auto& declared = type.as<core::CoreType::Declared>();
            return core::CoreType::Declared::make(declared.constructor(), declared.arguments(), declared.category(),
                                                  core::CoreNullability::NON_NULL);
        }
        case core::CoreType::Kind::Function: {
            const auto& function = type.as<core::CoreType::Function>();
            return core::CoreType::Function::make(function.returnType(), function.parameterTypes(),
                                                  core::CoreNullability::NON_NULL);
        }
        case core::CoreType::Kind::Parameter: {
            const auto& parameter = type.as<core::CoreType::Parameter>();
            return core::CoreType::Parameter::make(parameter.index(), core::CoreNullability::NON_NULL);
        }
        // Returning the type itself needs it to be owned by a shared pointer already.
        case core::CoreType::Kind::Reference:
        case core::CoreType::Kind::Special: return type.shared_from_this();
    }
    internalFailure("unknown core type kind");
}

// The builtin `std.core.Any` as the opaque form of an untyped host object.
bool isAny(const core::CoreType& type) {
    if (type.kind() != core::CoreType::Kind::Declared) {
        return false;
    }
    const auto& declared = type.as<core::CoreType::Declared>();
    const auto& constructor = *declared.constructor();
    // Nullability is not part of the test. The callers pass a type that `nonNullable` has already
    // treated, so a nullable `Any` is recognised too.
    return constructor.kind() == core::CoreTypeConstructor::Kind::Builtin &&
           static_cast<const core::CoreTypeConstructor::Builtin&>(constructor).id().value() == "std.core.Any" &&
           declared.arguments().empty() && declared.category() == core::CoreValueCategory::POLYMORPHIC;
}

}  // namespace

// Looks up by definition and not by key, so it also finds a private type whose key was taken by
// another file's type. Type arguments and nullability play no part in the search.
const GuestValueFactory::AggregatePlan& GuestValueFactory::requireAggregate(const core::CoreType& type) const {
    const core::DefinitionId& definition = requireNominal(type);
    const auto found = aggregatesByDefinition_.find(definition);
    if (found == aggregatesByDefinition_.end()) {
        throw base::StateError("runtime aggregate is absent: " + definition.toString());
    }
    return *found->second;
}

// The lookup for callers that can go on without a layout: a type that is not a user type and a
// definition without a plan both give a null pointer instead of an error.
const RuntimeValues::AggregateInfoPtr& GuestValueFactory::findLayout(const core::CoreType& type) const {
    // The result is a reference, so the null pointer needs an object that outlives the call.
    static const RuntimeValues::AggregateInfoPtr none;
    const core::DefinitionId* definition = userDefinition(type);
    if (definition == nullptr) {
        return none;
    }
    const auto found = aggregatesByDefinition_.find(*definition);
    return found == aggregatesByDefinition_.end() ? none : found->second->info;
}

// The table is filled from the aggregates only, so an enum type fails here even though its
// definition is known to the factory.
const std::shared_ptr<const RuntimeValues::HostObjectInfo>& GuestValueFactory::requireHostObjectInfo(
    const core::CoreType& type) const {
    const core::DefinitionId& definition = requireNominal(type);
    const auto found = hostObjectInfos_.find(definition);
    if (found == hostObjectInfos_.end()) {
        throw base::StateError("runtime host type is absent: " + definition.toString());
    }
    return found->second;
}

const RuntimeValues::FieldPlan& GuestValueFactory::requireField(const AggregatePlan& plan, std::int32_t ordinal,
                                                                std::string_view name) {
    const std::vector<RuntimeValues::FieldPlan>& fields = plan.info->fields();
    // The range is tested before the element is read, and the signed ordinal is compared by value
    // with the unsigned size. In a layout of five fields, ordinal 5 fails the range test and
    // ordinal 4 goes on to the name test. The field's type is not looked at.
    if (ordinal < 0 || std::cmp_greater_equal(ordinal, fields.size()) ||
        fields[static_cast<std::size_t>(ordinal)].name() != name) {
        throw base::StateError("runtime aggregate field ABI is inconsistent: " + plan.nominal.toString() + "." +
                               std::string(name));
    }
    return fields[static_cast<std::size_t>(ordinal)];
}

// ---- application services

RuntimeValues::Value GuestValueFactory::providers(const core::CoreType& service, const core::CoreType& listType,
                                                  execution::ExecutionState& state) const {
    // Lists the classes of the program that can serve as implementations of `service`. They are
    // described and not instantiated: each list element is an object of the list's element type,
    // built from a class's qualified name and its class value.
    if (listType.kind() != core::CoreType::Kind::Declared ||
        listType.as<core::CoreType::Declared>().arguments().empty()) {
        throw base::StateError("provider list type has no element type");
    }
    const core::CoreType& elementType = *listType.as<core::CoreType::Declared>().arguments().front();
    std::vector<std::pair<std::string, const AggregatePlan*>> offered;
    // A service that is not a user type has no descendants to look for, so the result is an empty
    // list and not an error.
    if (const std::optional<core::DefinitionId> definition = DeclaredTypes::userDefinition(service)) {
        for (const AggregatePlan& plan : aggregates_) {
            // A class is offered only if it can be made later with nothing but its class value: it
            // is public, has no reified type arguments and has exactly one constructor that can be
            // called without arguments. Classes that miss a condition are left out silently,
            // including those where two constructors fit a call without arguments.
            if (plan.info->hasAncestor(*definition) && plan.nominal.visibility() == core::CoreVisibility::PUBLIC &&
                plan.reifiedTypeCount == 0 && plan.findInitializer(0) != nullptr) {
                offered.emplace_back(plan.nominal.packageName() + "." + plan.nominal.name(), &plan);
            }
        }
    }
    // Orders the result by the plans' declaration value. Plans with equal values stay in the order
    // in which the factory holds them.
    std::ranges::stable_sort(offered, {}, [](const auto& entry) { return entry.second->declaration; });
    std::vector<RuntimeValues::Value> made;
    made.reserve(offered.size());
    for (const auto& [qualifiedName, plan] : offered) {
        const core::CoreTypePtr classType =
            RuntimeValues::RuntimeTypes::builtin("std.core.Class", {plan->type}, core::CoreValueCategory::VALUE,
                                                 core::CoreNullability::NON_NULL)
                .shared();
        // The element type needs a single constructor with two parameters that takes the name and
        // then the class. It is looked up only when a class is offered, so an empty result does
        // not check it.
        const RuntimeValues::Value arguments[] = {
            RuntimeValues::string(base::utf8ToUtf16(qualifiedName)),
            RuntimeValues::Value(RuntimeValues::ClassValue::ofAnnotations(classType, plan->type, annotations_)),
        };
        made.push_back(construct(elementType, state, arguments));
    }
    return RuntimeValues::ListValue::make(RuntimeValues::RuntimeType::of(listType.shared_from_this()),
                                          std::move(made));
}

// ---- objects

namespace {

// Types of the other kinds carry no arguments and count as 0, so they fit only a plan without
// reified type arguments.
std::size_t typeArgumentCount(const core::CoreType& type) {
    return type.kind() == core::CoreType::Kind::Declared ? type.as<core::CoreType::Declared>().arguments().size() : 0;
}

// Each construction path calls this before it makes an object. A plan with two reified type
// arguments rejects a type that carries one, because the constructor would otherwise receive too
// few type values.
void requireTypeArguments(const GuestValueFactory::AggregatePlan& plan, const core::CoreType& type) {
    if (!std::cmp_equal(typeArgumentCount(type), plan.reifiedTypeCount)) {
        throw base::StateError("runtime aggregate type argument count is inconsistent");
    }
}

// An object filled without its constructor's stores, checked as those stores
// would check each value against its field.
Value checkedFields(RuntimeValues::Ref<RuntimeValues::ObjectValue> object) {
    // The check runs after the object is filled, which is harmless because nobody else holds the
    // object yet: when a value does not fit, the error leaves this function and the object is
    // dropped.
    const RuntimeObjectState::ViewPtr cells = object->cells();
    for (const RuntimeValues::FieldPlan& field : object->creationInfo()->fields()) {
        cells->checkWrite(field.key(), object->rawField(field.key()));
    }
    return Value(std::move(object));
}

}  // namespace

// No constructor runs. The object comes out with all its fields present and holding the empty
// reference, so the caller has to fill it before guest code relies on its fields.
Value GuestValueFactory::allocate(const core::CoreType& type) const {
    const AggregatePlan& plan = requireAggregate(type);
    requireTypeArguments(plan, type);
    return RuntimeValues::ObjectValue::make(plan.info, type.shared_from_this());
}

Value GuestValueFactory::construct(const core::CoreType& type, execution::ExecutionState& state,
                                   std::span<const Value> arguments) const {
    return construct(requireAggregate(type), type, state, arguments);
}

// Uses the type recorded in the plan, since a key cannot carry type arguments.
Value GuestValueFactory::construct(const Key& key, execution::ExecutionState& state,
                                   std::span<const Value> arguments) const {
    const AggregatePlan& plan = requireAggregate(key);
    return construct(plan, *plan.type, state, arguments);
}

// Decides whether calling the constructor amounts to filling field i with parameter i and nothing
// more. A body that stores its first parameter to field 0 and its second to field 1 passes. With
// the two stores exchanged it fails, because the first statement then targets field 1. The answer
// is conservative: anything unusual gives false and leaves the work to the call.
bool GuestValueFactory::storesEachParameter(const core::CoreDefinition& constructor,
                                            const RuntimeValues::AggregateInfo& layout) {
    if (constructor.kind() != core::CoreDefinition::Kind::Callable) {
        return false;
    }
    const auto& callable = constructor.as<core::CoreDefinition::Callable>();
    const std::vector<core::CoreCallableParameter>& parameters = callable.parameters();
    // Equal numbers of parameters, fields and statements mean that no field is left unset and that
    // there is no room for a statement other than the stores. Interceptors on the callable would
    // be skipped by a direct fill, so they rule it out.
    if (!callable.receiverType() || !callable.interceptors().empty() || callable.body() == nullptr ||
        parameters.size() != layout.fields().size() || callable.body()->statements().size() != parameters.size()) {
        return false;
    }
    const auto readsLocal = [](const core::CoreExpression& expression, std::int32_t local) {
        return expression.kind() == core::CoreExpression::Kind::LocalRead &&
               expression.as<core::CoreExpression::LocalRead>().localIndex() == local;
    };
    for (std::size_t index = 0; index < parameters.size(); ++index) {
        const core::CoreStatement& statement = *callable.body()->statements()[index];
        if (!parameters[index].interceptors().empty() ||
            statement.kind() != core::CoreStatement::Kind::FieldAssignment) {
            return false;
        }
        const auto& store = statement.as<core::CoreStatement::FieldAssignment>();
        // The receiver is local 0 (the callable ABI).
        if (!readsLocal(*store.receiver(), 0) || !std::cmp_equal(store.field().ordinal(), index) ||
            !readsLocal(*store.value(), parameters[index].localIndex())) {
            return false;
        }
    }
    // A key given twice is one field of the object's state: the stores would
    // not fill one field each. A field with interceptors keeps its write.
    const std::vector<RuntimeValues::FieldPlan>& fields = layout.fields();
    for (std::size_t index = 0; index < fields.size(); ++index) {
        if (!fields[index].interceptors().empty()) {
            return false;
        }
        // Comparing with the earlier fields is enough, since each pair is then met once.
        for (std::size_t other = 0; other < index; ++other) {
            if (fields[other].key() == fields[index].key()) {
                return false;
            }
        }
    }
    return true;
}

// The form for callers that can give their arguments away. On the direct path the copies are
// written over the arguments, and the vector itself becomes the object's field list.
Value GuestValueFactory::construct(const AggregatePlan& plan, const core::CoreType& type,
                                   execution::ExecutionState& state, std::vector<Value>&& arguments) const {
    requireTypeArguments(plan, type);
    // The lookup throws when the number of arguments does not identify a constructor, so both
    // paths reject such a call before an object exists.
    if (!storesDirectly(plan.initializer(static_cast<std::int32_t>(arguments.size())), arguments.size())) {
        return construct(plan, type, state, std::span<const Value>(arguments));
    }
    for (Value& argument : arguments) {
        // Passing an argument to a constructor copies it by the guest's rules, and the direct fill
        // must do the same, or the new object would share a value object with the caller.
        argument = copyValue(std::move(argument));
    }
    return checkedFields(RuntimeValues::ObjectValue::make(plan.info, type.shared_from_this(), std::move(arguments)));
}

// The count is compared again because a constructor with only defaulted parameters is also found
// for 0 arguments. With two such parameters, 0 does not equal 2, so the constructor is called and
// its defaults are worked out.
bool GuestValueFactory::storesDirectly(const Initializer& init, std::size_t count) {
    // Inside a state transaction the constructor's stores would be staged in
    // it (and undone with it): only the call does that.
    return init.storesParameters && std::cmp_equal(count, init.parameters.count()) &&
           RuntimeStateTransaction::current() == nullptr;
}

// The general form, which leaves the caller's arguments untouched. It tries the direct fill first
// and otherwise allocates the object and runs the constructor on it.
Value GuestValueFactory::construct(const AggregatePlan& plan, const core::CoreType& type,
                                   execution::ExecutionState& state, std::span<const Value> arguments) const {
    requireTypeArguments(plan, type);
    const auto count = static_cast<std::int32_t>(arguments.size());
    if (storesDirectly(plan.initializer(count), arguments.size())) {
        std::vector<Value> fields;
        fields.reserve(arguments.size());
        for (const Value& argument : arguments) {
            fields.push_back(copyValue(argument));
        }
        return checkedFields(RuntimeValues::ObjectValue::make(plan.info, type.shared_from_this(), std::move(fields)));
    }
    // The object exists before its constructor runs and is passed as the receiver. The value holds
    // a reference, so the constructor's stores reach the object that is returned.
    const Value object = RuntimeValues::ObjectValue::make(plan.info, type.shared_from_this());
    const Initializer& init = plan.initializer(count);
    // Argument i goes to parameter i. Without arguments the list is empty, and the parameters, if
    // there are any, are left to their defaults.
    std::vector<std::int32_t> positions(arguments.size());
    for (std::int32_t index = 0; index < count; ++index) {
        positions[static_cast<std::size_t>(index)] = index;
    }
    // A constructor of a generic class gets its type arguments as run-time values, in the order in
    // which the type lists them.
    std::vector<Value> typeArguments;
    if (type.kind() == core::CoreType::Kind::Declared) {
        for (const core::CoreTypePtr& argument : type.as<core::CoreType::Declared>().arguments()) {
            typeArguments.push_back(TypeValues::of(argument));
        }
    }
    const ConstructionArguments construction =
        ConstructionArguments::supplied(init.parameters.count(), positions, arguments, typeArguments);
    // The call's result is not needed, as the object is already at hand. When the constructor
    // throws, the exception passes through and the partly filled object is not returned.
    static_cast<void>(init.target->target().call(CallArguments{&state, {&object, 1}, &construction, nullptr}));
    return object;
}

// ---- enum values

Value GuestValueFactory::enumValue(const Key& key, std::string_view variant, execution::ExecutionState& state) const {
    // For enums the runtime knows by name: the value has no payload and takes its type from the
    // plan.
    const EnumPlan& plan = requireEnum(key);
    if (!plan.lists(variant)) {
        throw base::StateError("runtime enum variant is absent: " + key.name + "." + std::string(variant));
    }
    return RuntimeValues::EnumValue::make(plan.definition, plan.type, base::utf8ToUtf16(key.name),
                                          base::utf8ToUtf16(variant), {}, state.annotationExecutionPointer());
}

Value GuestValueFactory::enumValue(const core::CoreType& type, std::string_view variant, std::vector<Value> payload,
                                   execution::ExecutionState& state) const {
    // An existing enum value is not null, so a nullable declared type must not become the type of
    // the value. The new type is kept in a local because `definition` points into it.
    const core::CoreTypePtr nonNull = nonNullable(type);
    const core::DefinitionId* definition = userDefinition(*nonNull);
    if (definition == nullptr) {
        throw base::StateError("enum result is not a user enum type");
    }
    const auto found = enumsByDefinition_.find(*definition);
    // An enum without a plan and a variant the enum does not list fail with the same message. Only
    // the variant's name is checked here, so the caller has to supply a payload that suits it.
    if (found == enumsByDefinition_.end() || !found->second->lists(variant)) {
        throw base::StateError("enum variant is unavailable: " + std::string(variant));
    }
    const EnumPlan& plan = *found->second;
    return RuntimeValues::EnumValue::make(plan.definition, nonNull, base::utf8ToUtf16(plan.nominal.name()),
                                          base::utf8ToUtf16(variant), std::move(payload),
                                          state.annotationExecutionPointer());
}

// ---- host objects and resources

Value GuestValueFactory::opaque(const core::CoreType& type, RuntimeValues::HostObjectPtr value,
                                std::u16string displayName) const {
    // Host objects are stored under the non-null type, as a declared type may be nullable while
    // the object in hand is not.
    const core::CoreTypePtr nonNull = nonNullable(type);
    if (isAny(*nonNull)) {
        // No layout serves an untyped host object; the program's annotations own it.
        return RuntimeValues::OpaqueValue::make(RuntimeValues::RuntimeType::of(nonNull), std::move(value),
                                                std::move(displayName), nullptr, annotations_);
    }
    return RuntimeValues::OpaqueValue::make(RuntimeValues::RuntimeType::of(nonNull), std::move(value),
                                            std::move(displayName), requireHostObjectInfo(*nonNull));
}

Value GuestValueFactory::borrowedOpaque(const core::CoreType& type, RuntimeValues::HostObjectPtr value,
                                        std::u16string displayName, RuntimeValues::OpaqueOwner owner) const {
    // There is no branch for `Any` as in `opaque`: the type has to be an aggregate the factory
    // knows, otherwise the lookup of its host info throws.
    const core::CoreTypePtr nonNull = nonNullable(type);
    return RuntimeValues::OpaqueValue::make(RuntimeValues::RuntimeType::of(nonNull), std::move(value),
                                            std::move(displayName), requireHostObjectInfo(*nonNull), std::move(owner));
}

Value GuestValueFactory::resource(const core::CoreType& type, std::shared_ptr<RuntimeValues::ScopedHost> value,
                                  std::u16string displayName, execution::ExecutionState& state) const {
    const core::CoreTypePtr nonNull = nonNullable(type);
    const std::shared_ptr<const RuntimeValues::HostObjectInfo>& info = requireHostObjectInfo(*nonNull);
    std::shared_ptr<execution::ManagedResource> handle;
    try {
        // The host is passed without being moved, because it is still needed afterwards, either to
        // close it in the handler or to hand it to the scoped resource.
        handle = state.resources().registerResource(base::utf16ToUtf8Lossy(displayName), value);
    } catch (base::Failure& failure) {
        // Nobody else will close it.
        try {
            value->close();
        } catch (...) {
            // A failure while closing is attached to the first one and does not replace it, so the
            // reason the registration failed is what the caller sees.
            failure.addSuppressed(std::current_exception());
        }
        // Rethrows the caught object itself, so the suppressed failure added above travels with
        // it.
        throw;
    }
    auto resource = std::make_shared<RuntimeValues::ScopedResource>(std::move(handle), std::move(value));
    // The value shares ownership of the run's resource registry, so the registry lives at least as
    // long as the value refers to it.
    return RuntimeValues::OpaqueResource::make(RuntimeValues::RuntimeType::of(nonNull), std::move(resource),
                                               std::move(displayName), info, state.resources().shared_from_this());
}

Value GuestValueFactory::borrowedResource(const core::CoreType& type,
                                          std::shared_ptr<RuntimeValues::ScopedHost> value,
                                          std::u16string displayName, RuntimeValues::OpaqueOwner owner,
                                          execution::ExecutionState& state) const {
    const core::CoreTypePtr nonNull = nonNullable(type);
    // Borrowing needs `value` and `owner` while both are still whole; they are moved into the
    // resource and the opaque value only after this call. A failure does not close the host here,
    // since it is borrowed and not handed over.
    std::shared_ptr<execution::ManagedResource> handle =
        state.resources().borrow(base::utf16ToUtf8Lossy(displayName), value, owner);
    auto resource = std::make_shared<RuntimeValues::ScopedResource>(std::move(handle), std::move(value));
    return RuntimeValues::OpaqueResource::make(RuntimeValues::RuntimeType::of(nonNull), std::move(resource),
                                               std::move(displayName), requireHostObjectInfo(*nonNull),
                                               std::move(owner));
}

Value GuestValueFactory::bytes(RuntimeValues::HostObjectPtr sequence) const {
    const AggregatePlan& plan = requireAggregate(standard("std.io", "BytesValue"));
    // The entry is certain to exist: the constructor adds a host info for the definition of every
    // aggregate, and the plan was just found among them.
    return RuntimeValues::OpaqueValue::make(RuntimeValues::RuntimeType::of(plan.type), std::move(sequence), u"Bytes",
                                            hostObjectInfos_.at(plan.info->definition()));
}

// ---- values crossing into host calls

std::optional<std::string> GuestValueFactory::exceptionText(const Value& value) const {
    // Gives a text only for objects that descend from the guest's exception class. The class is
    // searched for and not required, so in a program without it no value counts as an exception
    // and nothing is thrown.
    const RuntimeValues::ObjectValue* object = RuntimeValues::asObject(value);
    const auto exception = aggregatesByKey_.find(standard("std.core", "Exception"));
    if (object == nullptr || exception == aggregatesByKey_.end() ||
        !object->creationInfo()->ancestors().contains(exception->second->info->definition())) {
        return std::nullopt;
    }
    // The first field is taken to be the message. When it holds something other than a string,
    // such as the empty reference, the class name stands in for it, so an exception always yields
    // some text.
    const Value message = object->rawField();
    return message.kind() == RuntimeValues::ValueKind::String
               ? base::utf16ToUtf8Lossy(message.as<RuntimeValues::StringValue>().text())
               : object->creationInfo()->name();
}

// Finds what a host call receives for a guest object: the host object attached to it, or for an
// exception a host failure that carries the guest value. Other values give null, which tells the
// caller that there is no host form.
RuntimeValues::HostObjectPtr GuestValueFactory::hostArgument(const Value& value) const {
    RuntimeValues::ObjectValue* object = RuntimeValues::asObject(value);
    if (object == nullptr) {
        return nullptr;
    }
    auto* link = dynamic_cast<RuntimeValues::HostFailureLink*>(object->host().get());
    // A host that is not a failure link is the object's real counterpart and is passed as it is,
    // even when the object is an exception.
    if (link == nullptr && object->host() != nullptr) {
        return object->host();
    }
    // Worked out before a link is attached, so an ordinary object does not end up with a host it
    // has no use for.
    std::optional<std::string> text = exceptionText(value);
    if (!text) {
        return nullptr;
    }
    if (link == nullptr) {
        auto made = std::make_shared<RuntimeValues::HostFailureLink>();
        // The raw pointer stays valid after the move below, because the object then owns the link.
        link = made.get();
        object->attachHost(std::move(made));
    }
    // The failure carries the guest value itself, so `hostExceptionValue` can return the same
    // object if the exception comes back. The function moves the text out and must therefore not
    // run more than once for a call.
    return link->share([&] {
        return std::make_shared<RuntimeValues::HostFailure>(
            std::make_exception_ptr(VeskHostException(std::move(*text), value)));
    });
}

// ---- host exceptions

Value GuestValueFactory::hostExceptionValue(const std::exception_ptr& failure, execution::ExecutionState& state) const {
    // Rethrowing is how the type of a stored exception is found. A guest exception that travelled
    // through host code comes back as the value it was, with its identity, and not wrapped a
    // second time.
    try {
        std::rethrow_exception(failure);
    } catch (const VeskHostException& returning) {
        return returning.exception();
    } catch (...) {
    }
    const execution::FailureFacts facts = execution::factsOf(failure);
    // A failure without a message is described by the name of its type, so the guest exception has
    // a text in either case.
    const Value message = text(facts.message.value_or(facts.typeName));
    const Value object = construct(standard("std.core", "Exception"), state, {&message, 1});
    // Keeps the original failure with the guest object, so a later host call that is given the
    // object can receive that failure again through `hostArgument`.
    RuntimeValues::asObject(object)->attachHost(std::make_shared<RuntimeValues::HostFailure>(failure));
    return object;
}

VeskThrownException GuestValueFactory::hostException(const std::exception_ptr& failure,
                                                     execution::ExecutionState& state, const Node* location) const {
    return VeskThrownException(hostExceptionValue(failure, state), location);
}

// Failures the runtime detects itself take the same route as exceptions thrown by host code, so
// guest code meets a `std.core.Exception` in both cases. The C++ exception is created without
// being thrown.
VeskThrownException GuestValueFactory::wrap(HostFailureKind kind, const std::string& message,
                                            execution::ExecutionState& state, const Node* location) const {
    switch (kind) {
        case HostFailureKind::NullReference:
            return hostException(std::make_exception_ptr(NullReferenceError(message)), state, location);
        case HostFailureKind::IllegalState:
            return hostException(std::make_exception_ptr(base::StateError(message)), state, location);
    }
    internalFailure("unknown host failure kind");
}

// ---- standard exceptions

VeskThrownException GuestValueFactory::transportException(const TransportFamily& family,
                                                          const PlatformFailure& failure,
                                                          execution::ExecutionState& state,
                                                          const Node* location) const {
    // The layout is checked before an argument is made, so a mismatch shows up as a state error
    // and not as an exception object with values in the wrong fields.
    static_cast<void>(checkedPlan(*this, family.exception, family.fields));
    const auto [reasonVariant, code] = family.failure(failure.kind);
    const std::string_view operationVariant = family.operation(failure.operation);
    // The order must match the constructor: code, message, operation, failure and then the
    // subject. The constructor is found by the number of arguments alone, so the class needs
    // exactly one with five parameters, or with four when there is no subject.
    std::vector<Value> arguments;
    arguments.push_back(text(code));
    arguments.push_back(text(failure.message));
    arguments.push_back(enumValue(family.operations, operationVariant, state));
    arguments.push_back(enumValue(family.failures, reasonVariant, state));
    if (family.subject) {
        const Value subject = text(failure.subject);
        // The subject is an object of the area's own type, so its constructor runs first, and a
        // failure there replaces the exception that was being built.
        arguments.push_back(construct(*family.subject, state, {&subject, 1}));
    }
    return VeskThrownException(construct(family.exception, state, arguments), location);
}

VeskThrownException GuestValueFactory::fileException(const PlatformFailure& failure, execution::ExecutionState& state,
                                                     const Node* location) const {
    // Built on the first call and then shared by all factories and runs, which works because it
    // holds only keys, constant field lists and functions and nothing of a run.
    static const TransportFamily family{standard("std.filesystem", "FileException"),
                                        standard("std.filesystem", "FileOperation"),
                                        standard("std.filesystem", "FileFailure"),
                                        transportFields,
                                        standard("std.filesystem", "Path"),
                                        failureOf<abi::FileExceptionAbi>,
                                        abi::FileExceptionAbi::operationVariant};
    return transportException(family, failure, state, location);
}

VeskThrownException GuestValueFactory::httpException(const PlatformFailure& failure, execution::ExecutionState& state,
                                                     const Node* location) const {
    static const TransportFamily family{standard("std.http", "HttpException"),
                                        standard("std.http", "HttpOperation"),
                                        standard("std.http", "HttpFailure"),
                                        remoteFields,
                                        standard("std.http", "Uri"),
                                        failureOf<abi::HttpExceptionAbi>,
                                        abi::HttpExceptionAbi::operationVariant};
    return transportException(family, failure, state, location);
}

VeskThrownException GuestValueFactory::webSocketException(const PlatformFailure& failure,
                                                          execution::ExecutionState& state,
                                                          const Node* location) const {
    // The URI is the HTTP module's: a WebSocket address is an HTTP one upgraded.
    static const TransportFamily family{standard("std.websocket", "WebSocketException"),
                                        standard("std.websocket", "WebSocketOperation"),
                                        standard("std.websocket", "WebSocketFailure"),
                                        remoteFields,
                                        standard("std.http", "Uri"),
                                        failureOf<abi::WebSocketExceptionAbi>,
                                        abi::WebSocketExceptionAbi::operationVariant};
    return transportException(family, failure, state, location);
}

VeskThrownException GuestValueFactory::timeException(const PlatformFailure& failure, execution::ExecutionState& state,
                                                     const Node* location) const {
    // The clock has no subject, so the fifth field is cut from the contract and the subject type
    // stays empty. Both must change together, as one governs the layout check and the other the
    // number of arguments.
    static const TransportFamily family{standard("std.time", "TimeException"),
                                        standard("std.time", "TimeOperation"),
                                        standard("std.time", "TimeFailure"),
                                        std::span<const FieldContract>(transportFields).first(4),
                                        std::nullopt,
                                        failureOf<abi::TimeExceptionAbi>,
                                        abi::TimeExceptionAbi::operationVariant};
    return transportException(family, failure, state, location);
}

VeskThrownException GuestValueFactory::dataException(DataFormat format, const DataFailure& failure,
                                                     execution::ExecutionState& state, const Node* location) const {
    // Choosing the key in a function called on the spot lets it be constant, and a value outside
    // the enumeration ends in an internal failure instead of an empty key.
    const Key key = [format] {
        switch (format) {
            case DataFormat::Json: return standard("std.json", "JsonException");
            case DataFormat::Xml: return standard("std.xml", "XmlException");
            case DataFormat::Yaml: return standard("std.yaml", "YamlException");
        }
        internalFailure("unknown data format");
    }();
    static_cast<void>(checkedPlan(*this, key, dataFields));
    // The arguments follow the constructor, with the code before the message, while `dataFields`
    // lists the message first as the layout does. Offset, line and column are passed on as the
    // parser's failure gives them.
    const std::array<Value, 6> arguments{text(failure.code),
                                         text(failure.message),
                                         text(failure.path),
                                         Value::ofInteger(failure.offset),
                                         Value::ofInteger(failure.line),
                                         Value::ofInteger(failure.column)};
    return VeskThrownException(construct(key, state, arguments), location);
}

}  // namespace vesk::truffle
