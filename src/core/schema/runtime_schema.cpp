/*
 * Reduces the type definitions of a program to contracts and uses them to describe and compare the
 * shape of retained state. Derivation takes the runtime form of each type record, turns it into a
 * contract by its kind and stores it under its runtime identity. The contract constructor checks
 * its parts, puts its sets into canonical order and caches a hash, so later comparisons can go
 * component by component. Fingerprinting then walks outwards from one type through the stored
 * contracts and collects those it reaches. The two migration checks are static and work on the
 * types or parameters passed in, without consulting the contracts.
 */
#include "core/schema/runtime_schema.hpp"

#include <algorithm>
#include <deque>
#include <string_view>
#include <utility>

#include "base/failure.hpp"
#include "base/text.hpp"
#include "core/component.hpp"
#include "core/encoding/canonical_writer.hpp"
#include "core/encoding/core_codec.hpp"
#include "core/identity/runtime_identity.hpp"

namespace vesk::core {
namespace {

using Schema = CoreRuntimeSchema;

// The built-in types whose type arguments describe retained contents.
constexpr std::string_view containerTypes[] = {"std.core.List",  "std.core.Map",   "std.core.Set",
                                               "std.core.Array", "std.core.Stack", "std.core.Queue",
                                               "std.core.Deque", "std.core.Pair"};

// Takes and returns the vector by value so that a constructor can check a list inside its
// initializer list and move it straight into the member.
template <typename T>
std::vector<T> present(std::vector<T> elements) {
    base::requireElementsPresent(elements);
    return elements;
}

// A set as a list in ascending order of each element's canonical bytes, each
// element once.
template <typename T, typename KeyOf>
std::vector<T> canonicalSet(std::vector<T> elements, KeyOf&& keyOf) {
    // The check has to come first, because keyOf is then called on every element.
    base::requireElementsPresent(elements);
    std::vector<std::pair<std::vector<std::uint8_t>, T>> keyed;
    keyed.reserve(elements.size());
    for (T& element : elements) {
        // The key is computed while the element is still intact: std::move is only a cast here,
        // and the actual move happens inside emplace_back, after both arguments have been
        // evaluated.
        keyed.emplace_back(keyOf(element), std::move(element));
    }
    // Sorting by canonical bytes makes the result independent of input order and brings elements
    // with the same key together for the duplicate test below.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& left, const auto& right) { return canonicalBytesLess(left.first, right.first); });
    std::vector<T> result;
    result.reserve(keyed.size());
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        // An element is dropped only if both its key and its value match the last one kept, so
        // keys A, A, B with equal A elements give A, B. Elements that share a key but compare
        // unequal both stay. The value is compared with result.back() because keyed[i - 1].second
        // may already have been moved from; the keys are left in place and remain readable.
        if (i == 0 || keyed[i].first != keyed[i - 1].first || !component::equal(keyed[i].second, result.back())) {
            result.push_back(std::move(keyed[i].second));
        }
    }
    return result;
}

// Encodes all four components of a method, so overloads that share a name still get their own
// place in the order. The write sequence decides that order: the name counts first, then type
// parameters, arguments and result. Changing it reorders the methods of every contract.
std::vector<std::uint8_t> methodKey(const Schema::MethodContract& method) {
    const auto& links = CoreCodec::unchangedLinks();
    CanonicalWriter writer;
    writer.writeString(method.name());
    CoreCodec::writeTypeParameters(writer, method.parameters(), links);
    CoreCodec::writeTypes(writer, method.arguments(), links);
    CoreCodec::writeType(writer, method.result(), links);
    return writer.takeBytes();
}

template <typename Value>
std::int32_t mapHash(const std::map<std::string, Value>& map) {
    std::uint32_t hash = 0;  // independent of order, like the host runtime's maps
    for (const auto& [key, value] : map) {
        // Key and value hashes are joined with XOR and the entries are added up, so entries worth
        // 5 and 7 give 12 in either order. The sum is unsigned because it may wrap around, which
        // would be undefined behaviour for a signed integer.
        hash += static_cast<std::uint32_t>(base::stringHash(std::string_view(key)) ^ component::hash(value));
    }
    return static_cast<std::int32_t>(hash);
}

template <typename T>
std::int32_t setHash(const std::vector<T>& elements) {
    // Adds up the element hashes with the same unsigned wraparound as mapHash, so the position of
    // an element does not affect the result.
    std::uint32_t hash = 0;
    for (const T& element : elements) {
        hash += static_cast<std::uint32_t>(component::hash(element));
    }
    return static_cast<std::int32_t>(hash);
}

template <typename Map>
std::string mapText(const Map& map) {
    std::string out = "{";
    for (const auto& [key, value] : map) {
        // A length of 1 means that only the opening brace has been written, so the first entry
        // gets no separator. Two entries come out as {a=x, b=y}, an empty map as {}.
        out += out.size() == 1 ? "" : ", ";
        out += base::textOf(key);
        out += '=';
        out += component::text(value);
    }
    return out + "}";
}

template <typename Map, typename Value>
void putOnce(Map& map, const std::string& key, Value value, std::string_view what) {
    // emplace leaves an existing entry untouched and reports false, so a repeated name ends in an
    // error instead of silently losing one of the two declarations.
    if (!map.emplace(key, std::move(value)).second) {
        throw base::ArgumentError("duplicate " + std::string(what) + " " + key + " in a type contract");
    }
}

Schema::TypeKind kindOf(CoreAggregateKind kind) noexcept {
    switch (kind) {
        case CoreAggregateKind::CLASS: return Schema::TypeKind::CLASS;
        case CoreAggregateKind::VALUE: return Schema::TypeKind::VALUE;
        case CoreAggregateKind::ANNOTATION: return Schema::TypeKind::ANNOTATION;
    }
    // Reached only by a value that matches none of the cases above; it is then treated as a class.
    return Schema::TypeKind::CLASS;
}

// The optional parent becomes a list of zero or one element, which lets aggregates and interfaces
// share one parents component. Variants and methods stay empty for an aggregate.
Schema::TypeContract aggregateContract(const CoreDefinition::Aggregate& aggregate) {
    std::vector<CoreTypePtr> parents;
    if (aggregate.parentType()) {
        parents.push_back(*aggregate.parentType());
    }
    Schema::TypeContract::Fields fields;
    for (const CoreField& field : aggregate.fields()) {
        putOnce(fields, field.name(), Schema::FieldContract({.visibility = field.visibility(), .type = field.type()}),
                "field");
    }
    std::vector<CoreTypePtr> conformances;
    for (const CoreConformance& conformance : aggregate.conformances()) {
        conformances.push_back(conformance.interfaceType());
    }
    return {kindOf(aggregate.kind()), aggregate.valueCategory(), aggregate.typeParameters(), std::move(parents),
            std::move(fields), {}, std::move(conformances), {}};
}

Schema::TypeContract interfaceContract(const CoreRuntimeIdentity& identity, const CoreDefinition::Interface& interface) {
    std::vector<Schema::MethodContract> methods;
    for (const CoreDefinitionLinkPtr& link : interface.declaredMethods()) {
        // Runtime forms link members by their source identities.
        const DefinitionId id = static_cast<const DefinitionReference::External&>(*link).definition();
        // The program is searched by source identity, and the stored definition is checked before
        // its runtime form is requested. A link that resolves to nothing and one that resolves to
        // another kind of definition fail with the same message.
        const CoreDefinitionPtr stored = identity.artifact().program().definition(id);
        if (!stored || stored->kind() != CoreDefinition::Kind::MethodSignature) {
            throw base::ArgumentError("interface method " + id.toString() + " is not a method signature of the program");
        }
        // The contract must hold types in runtime form, so the signature is read from the
        // converted definition and not from the stored one. The local pointer stays in scope while
        // the signature reference into it is used.
        const CoreDefinitionPtr runtime = identity.definition(id, stored);
        const auto& signature = runtime->as<CoreDefinition::MethodSignature>();
        methods.push_back(Schema::MethodContract({.name = signature.name(),
                                                  .parameters = signature.typeParameters(),
                                                  .arguments = signature.parameterTypes(),
                                                  .result = signature.returnType()}));
    }
    // Interfaces have no category of their own to read here, so the contract always records
    // POLYMORPHIC. Fields, variants and conformances stay empty.
    return {Schema::TypeKind::INTERFACE, CoreValueCategory::POLYMORPHIC, interface.typeParameters(),
            interface.directParents(), {}, {}, {}, std::move(methods)};
}

Schema::TypeContract enumContract(const CoreDefinition::Enum& enumeration) {
    Schema::TypeContract::Variants variants;
    for (const CoreEnumVariant& variant : enumeration.variants()) {
        // The payload is a vector, so the order of its fields is part of the contract: swapping
        // two payload fields makes the contracts unequal. Variants go into a map by key, so their
        // declaration order does not count.
        std::vector<Schema::Parameter> payload;
        for (const CoreField& field : variant.fields()) {
            payload.push_back(Schema::Parameter({.name = field.name(), .type = field.type()}));
        }
        putOnce(variants, variant.key(), std::move(payload), "variant");
    }
    return {Schema::TypeKind::ENUM, CoreValueCategory::VALUE, enumeration.typeParameters(), {}, {},
            std::move(variants), {}, {}};
}

// Queues upper bounds only; a parameter without one adds nothing.
void appendBound(std::deque<CoreTypePtr>& queue, const std::vector<CoreTypeParameter>& parameters) {
    for (const CoreTypeParameter& parameter : parameters) {
        if (parameter.upperBound()) {
            queue.push_back(*parameter.upperBound());
        }
    }
}

// Step 2 of the walk for a contract reached the first time.
void appendReached(std::deque<CoreTypePtr>& queue, const Schema::TypeContract& contract) {
    // The order of these appends affects only the order of visits, since the walk collects its
    // results in a map. A new contract component that holds types must be queued here too, or
    // definitions reachable only through it would be left out of the fingerprint.
    appendBound(queue, contract.parameters());
    queue.insert(queue.end(), contract.parents().begin(), contract.parents().end());
    queue.insert(queue.end(), contract.conformances().begin(), contract.conformances().end());
    for (const auto& [name, field] : contract.fields()) {
        queue.push_back(field.type());
    }
    for (const auto& [key, payload] : contract.variants()) {
        for (const Schema::Parameter& parameter : payload) {
            queue.push_back(parameter.type());
        }
    }
    for (const Schema::MethodContract& method : contract.methods()) {
        appendBound(queue, method.parameters());
        queue.insert(queue.end(), method.arguments().begin(), method.arguments().end());
        queue.push_back(method.result());
    }
}

}  // namespace

// --- TypeContract ------------------------------------------------------------

CoreRuntimeSchema::TypeContract::TypeContract(TypeKind kind, CoreValueCategory category,
                                              std::vector<CoreTypeParameter> parameters,
                                              std::vector<CoreTypePtr> parents, Fields fields, Variants variants,
                                              std::vector<CoreTypePtr> conformances,
                                              std::vector<MethodContract> methods)
    : kind_(kind),
      category_(category),
      parameters_(std::move(parameters)),
      parents_(present(std::move(parents))),
      fields_(std::move(fields)),
      variants_(std::move(variants)),
      conformances_(canonicalSet(std::move(conformances),
                                 [](const CoreTypePtr& type) {
                                     return CoreCodec::typeKey(type, CoreCodec::unchangedLinks());
                                 })),
      methods_(canonicalSet(std::move(methods), methodKey)),
      hash_(0) {
    // Fields and variants arrive as finished maps, so their values are checked here, before
    // anything is hashed.
    for (const auto& entry : fields_) {
        if (!entry.second) {
            throw base::MissingValueError();
        }
    }
    for (const auto& entry : variants_) {
        base::requireElementsPresent(entry.second);
    }
    // The hash is taken after the sets have been put into canonical form and is then cached. Each
    // component hashed here is also compared by the equality operator, which must stay so: equal
    // contracts have to produce equal hashes.
    std::int32_t hash = base::hashCombine(component::hash(kind_), component::hash(category_));
    hash = base::hashCombine(hash, component::hash(parameters_));
    hash = base::hashCombine(hash, component::hash(parents_));
    hash = base::hashCombine(hash, mapHash(fields_));
    hash = base::hashCombine(hash, mapHash(variants_));
    hash = base::hashCombine(hash, setHash(conformances_));
    hash_ = base::hashCombine(hash, setHash(methods_));
}

bool CoreRuntimeSchema::TypeContract::operator==(const TypeContract& other) const noexcept {
    // Different hashes settle the matter without visiting the components. Equal hashes prove
    // nothing, as they can collide, so the full comparison still follows. Conformances and methods
    // can be compared by position because the constructor sorted them.
    return hash_ == other.hash_ && kind_ == other.kind_ && category_ == other.category_ &&
           component::equal(parameters_, other.parameters_) && component::equal(parents_, other.parents_) &&
           fields_ == other.fields_ && variants_ == other.variants_ &&
           component::equal(conformances_, other.conformances_) && component::equal(methods_, other.methods_);
}

std::string CoreRuntimeSchema::TypeContract::toString() const {
    return base::RecordText("TypeContract")
        .field("kind", component::text(kind_))
        .field("category", component::text(category_))
        .field("parameters", component::text(parameters_))
        .field("parents", component::text(parents_))
        .field("fields", mapText(fields_))
        .field("variants", mapText(variants_))
        .field("conformances", component::text(conformances_))
        .field("methods", component::text(methods_))
        .str();
}

// --- TypeFingerprint ---------------------------------------------------------

CoreRuntimeSchema::TypeFingerprint::TypeFingerprint(CoreTypePtr type, Contracts contracts)
    : type_(base::requirePresent(std::move(type), "type")), contracts_(std::move(contracts)), hash_(0) {
    // Each contract hash is tied to its id by XOR before being added, and the unsigned sum may
    // wrap around.
    std::uint32_t contractsHash = 0;
    for (const auto& [id, contract] : contracts_) {
        contractsHash += static_cast<std::uint32_t>(id.hashCode() ^ contract.hashCode());
    }
    // The initializer list has already rejected an absent type, so type_ can be dereferenced here.
    hash_ = base::hashCombine(type_->hashCode(), static_cast<std::int32_t>(contractsHash));
}

bool CoreRuntimeSchema::TypeFingerprint::operator==(const TypeFingerprint& other) const noexcept {
    // Comparing an object with itself ends at once. Otherwise the types are compared by value, so
    // two separately built but equal types match.
    return this == &other || (hash_ == other.hash_ && contracts_ == other.contracts_ && *type_ == *other.type_);
}

std::string CoreRuntimeSchema::TypeFingerprint::toString() const {
    std::string contracts = "{";
    for (const auto& [id, contract] : contracts_) {
        contracts += contracts.size() == 1 ? "" : ", ";
        contracts += id.toString() + "=" + contract.toString();
    }
    return base::RecordText("TypeFingerprint").field("type", type_->toString()).field("contracts", contracts + "}").str();
}

// --- The schema --------------------------------------------------------------

CoreRuntimeSchema CoreRuntimeSchema::derive(const CoreRuntimeIdentity& identity) {
    Contracts contracts;
    for (const CoreDefinitionRecord& record : identity.artifact().program().records()) {
        if (!CoreRuntimeIdentity::isType(*record.definition())) {
            continue;
        }
        const CoreDefinitionPtr runtime = identity.definition(record.id(), record.definition());
        // A lambda lets each kind return its contract directly. The kinds that break out describe
        // no type, so one that passes the isType filter ends in the match error below.
        const auto contract = [&]() -> TypeContract {
            switch (runtime->kind()) {
                case CoreDefinition::Kind::Aggregate: return aggregateContract(runtime->as<CoreDefinition::Aggregate>());
                case CoreDefinition::Kind::Interface:
                    return interfaceContract(identity, runtime->as<CoreDefinition::Interface>());
                case CoreDefinition::Kind::Enum: return enumContract(runtime->as<CoreDefinition::Enum>());
                case CoreDefinition::Kind::MethodSignature:
                case CoreDefinition::Kind::Callable:
                case CoreDefinition::Kind::BuiltinConformance:
                    break;
            }
            throw base::MatchError();
        };
        // The key is the runtime identity, the same form that links inside contracts carry, which
        // is what allows typeFingerprint to look them up. If two records had the same runtime
        // identity, emplace would keep the first contract.
        contracts.emplace(identity.id(record.id()), contract());
    }
    return CoreRuntimeSchema(std::move(contracts));
}

CoreRuntimeSchema::TypeFingerprint CoreRuntimeSchema::typeFingerprint(const CoreTypePtr& type) const {
    if (!type) {
        throw base::MissingValueError();
    }
    // A worklist replaces recursion, and seen serves both as result and as visited mark, so cyclic
    // types terminate. For a class Node with one field List<Node>, Node adds its contract and
    // queues List<Node>, which queues Node again; that second visit finds Node in seen and queues
    // nothing. The result holds one contract.
    std::deque<CoreTypePtr> queue{type};
    TypeFingerprint::Contracts seen;
    while (!queue.empty()) {
        // The type is moved out before pop_front destroys its slot, and next keeps it available
        // while its parts are appended to the queue.
        const CoreTypePtr next = std::move(queue.front());
        queue.pop_front();
        switch (next->kind()) {
            case CoreType::Kind::Declared: {
                const auto& declared = next->as<CoreType::Declared>();
                // Arguments are queued before the head is examined, so a built-in such as List
                // still leads to its element type although it has no contract of its own.
                queue.insert(queue.end(), declared.arguments().begin(), declared.arguments().end());
                const CoreTypeConstructor& head = *declared.constructor();
                if (head.kind() != CoreTypeConstructor::Kind::User) {
                    break;
                }
                const CoreDefinitionLink& link = *static_cast<const CoreTypeConstructor::User&>(head).definition();
                if (link.kind() != CoreDefinitionLink::Kind::External) {
                    break;
                }
                const DefinitionId& id = static_cast<const DefinitionReference::External&>(link).definition();
                const auto found = contracts_.find(id);
                // The lookup must be tested first, since found is dereferenced for the insertion.
                // Insertion succeeds only on the first visit, and only then are the parts of the
                // contract queued.
                if (found != contracts_.end() && seen.emplace(id, found->second).second) {
                    appendReached(queue, found->second);
                }
                break;
            }
            case CoreType::Kind::Function: {
                const auto& function = next->as<CoreType::Function>();
                queue.push_back(function.returnType());
                queue.insert(queue.end(), function.parameterTypes().begin(), function.parameterTypes().end());
                break;
            }
            case CoreType::Kind::Reference:
                queue.push_back(next->as<CoreType::Reference>().target());
                break;
            // These have nothing further to follow. The bound of a type parameter enters the walk
            // through appendBound, from the contract or method that declares the parameter.
            case CoreType::Kind::Parameter:
            case CoreType::Kind::Special:
                break;
        }
    }
    return {type, std::move(seen)};
}

bool CoreRuntimeSchema::migratableFieldType(const CoreTypePtr& retained, const CoreTypePtr& candidate) {
    if (!retained) {
        throw base::MissingValueError();
    }
    if (component::equal(retained, candidate)) {
        return true;
    }
    // Function, reference, parameter and special types end here unless they are equal, because
    // only declared types can differ and still be migratable. The candidate is tested for absence
    // before its kind is read.
    if (!retained->is<CoreType::Declared>() || !candidate || !candidate->is<CoreType::Declared>()) {
        return false;
    }
    const auto& from = retained->as<CoreType::Declared>();
    const auto& to = candidate->as<CoreType::Declared>();
    // The recursion below repeats this test at every level, so a changed nullability of a list's
    // element type is refused just like one of the list itself.
    if (!(*from.constructor() == *to.constructor()) || from.category() != to.category() ||
        from.nullability() != to.nullability()) {
        return false;
    }
    switch (from.constructor()->kind()) {
        case CoreTypeConstructor::Kind::User:
            return true;  // a retained object carries and migrates its own state
        case CoreTypeConstructor::Kind::Builtin:
            break;
    }
    const std::string& id = static_cast<const CoreTypeConstructor::Builtin&>(*from.constructor()).id().value();
    // A built-in outside the container list was acceptable only if equal, which has been handled
    // above. The size comparison also keeps the index into the candidate's arguments within range.
    if (std::find(std::begin(containerTypes), std::end(containerTypes), id) == std::end(containerTypes) ||
        from.arguments().size() != to.arguments().size()) {
        return false;
    }
    for (std::size_t i = 0; i < from.arguments().size(); ++i) {
        // With a user type Box, List<Box<X>> to List<Box<Y>> passes: the list heads match, and the
        // recursion accepts the shared user head Box. List<X> to List<Y> with two different user
        // types fails, because the recursion finds different heads.
        if (!migratableFieldType(from.arguments()[i], to.arguments()[i])) {
            return false;
        }
    }
    return true;
}

bool CoreRuntimeSchema::requiresTypeParameterMigration(const std::vector<CoreTypeParameter>& retained,
                                                       const std::vector<CoreTypeParameter>& candidate) {
    // Besides deciding the answer, this keeps retained[i] within range in the loop below.
    if (retained.size() != candidate.size()) {
        return true;
    }
    for (std::size_t i = 0; i < candidate.size(); ++i) {
        const auto& bound = candidate[i].upperBound();
        // Parameters are matched by position and only their bounds are read, so renaming one has
        // no effect. Going from an unbounded T to T with bound A requires migration; going from
        // bound A to no bound does not, because the missing candidate bound skips the comparison.
        if (bound && !component::equal(retained[i].upperBound(), bound)) {
            return true;
        }
    }
    return false;
}

}  // namespace vesk::core
