/*
 * Decides whether a value of one static type may be stored where another is expected, with cheap
 * structural checks first and a walk over supertypes last. The constructor sorts the records into
 * three indexes that nothing changes afterwards. A question left open by the direct checks goes to
 * the walk, which expands a queue of types through user parents and built-in conformances, and the
 * instance found is matched against the target. Types taken from a record are made absolute before
 * use, with this object as the resolver.
 */
#include "core/relations/type_relations.hpp"

#include <algorithm>
#include <string>

#include "base/failure.hpp"
#include "core/core_types.hpp"

namespace vesk::core {
namespace {

using SpecialKind = CoreType::SpecialKind;

const CoreType& present(const CoreTypePtr& type) {
    if (!type) {
        throw base::MissingValueError();
    }
    return *type;
}

bool isSpecial(const CoreType& type, SpecialKind kind) noexcept {
    return type.is<CoreType::Special>() && type.as<CoreType::Special>().specialKind() == kind;
}

// A NON_NULL declared built-in type without arguments of the given category.
bool isBuiltin(const CoreType& type, std::string_view name, CoreValueCategory category) {
    if (!type.is<CoreType::Declared>()) {
        return false;
    }
    const auto& declared = type.as<CoreType::Declared>();
    // The order of the operands matters: the constructor's kind is tested before the cast, which
    // is valid for a Builtin alone. A nullable form is refused, so isAssignable strips nullability
    // before it asks.
    return declared.category() == category && declared.nullability() == CoreNullability::NON_NULL &&
           declared.arguments().empty() && declared.constructor()->kind() == CoreTypeConstructor::Kind::Builtin &&
           static_cast<const CoreTypeConstructor::Builtin&>(*declared.constructor()).id().value() == name;
}

bool isNumeric(const CoreType& type) {
    for (const std::string_view name : {"std.core.Integer", "std.core.Long", "std.core.Float", "std.core.Double"}) {
        if (isBuiltin(type, name, CoreValueCategory::VALUE)) {
            return true;
        }
    }
    return false;
}

// Whether two declared types differ in their nullability at most: the
// common question of an assignment check (a field of type `T?` given a `T`).
bool sameButNullability(const CoreType& left, const CoreType& right) {
    if (!left.is<CoreType::Declared>() || !right.is<CoreType::Declared>()) {
        return false;
    }
    const auto& a = left.as<CoreType::Declared>();
    const auto& b = right.as<CoreType::Declared>();
    // The four-iterator form of std::equal also compares the lengths, so argument lists of
    // different size are unequal and neither is read past its end.
    return a.category() == b.category() && *a.constructor() == *b.constructor() &&
           std::equal(a.arguments().begin(), a.arguments().end(), b.arguments().begin(), b.arguments().end(),
                      [](const CoreTypePtr& x, const CoreTypePtr& y) { return *x == *y; });
}

[[noreturn]] void failEndlessWalk(const CoreTypePtr& type, const std::string& bound) {
    throw base::StateError("supertype walk from " + type->toString() + " exceeds " + bound +
                           ": the program's supertypes grow without end");
}

// The pointer test answers for shared types without a deep comparison. Unless both pointers are
// the same, neither may be null, since both are then dereferenced.
bool sameType(const CoreTypePtr& left, const CoreTypePtr& right) noexcept { return left == right || *left == *right; }

// Equal constructors, the same category and the same number of arguments.
bool sameHead(const CoreType::Declared& left, const CoreType::Declared& right) noexcept {
    // Nullability takes no part here; a caller that cares, as matchTemplate does, compares it
    // itself. The equal count lets callers index both argument lists with one counter.
    return *left.constructor() == *right.constructor() && left.category() == right.category() &&
           left.arguments().size() == right.arguments().size();
}

// The id of a user type whose link is absolute, or nullptr.
const DefinitionId* externalId(const CoreType::Declared& declared) noexcept {
    if (declared.constructor()->kind() != CoreTypeConstructor::Kind::User) {
        return nullptr;
    }
    const CoreDefinitionLinkPtr& link =
        static_cast<const CoreTypeConstructor::User&>(*declared.constructor()).definition();
    if (link->kind() != CoreDefinitionLink::Kind::External) {
        return nullptr;
    }
    // The result points into the link object, so it is usable only while the type that holds the
    // link is alive.
    return &static_cast<const DefinitionReference::External&>(*link).definition();
}

// A substitution by position outside the arguments fails with the index failure every list access gives.
CoreTypePtr argumentAt(const std::vector<CoreTypePtr>& arguments, std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= arguments.size()) {
        throw base::IndexError("Index " + std::to_string(index) + " out of bounds for length " +
                               std::to_string(arguments.size()));
    }
    return arguments[static_cast<std::size_t>(index)];
}

}  // namespace

CoreTypeRelations::CoreTypeRelations(const std::vector<CoreDefinitionRecord>& records) {
    for (const CoreDefinitionRecord& record : records) {
        // Ids of every kind of record are kept, enums and callables included, because resolve also
        // has to know definitions that have no supertypes.
        knownIds_.insert(record.id());
        switch (record.definition()->kind()) {
            case CoreDefinition::Kind::Aggregate:
            case CoreDefinition::Kind::Interface:
                definitions_.insert_or_assign(record.id(), record.definition());
                break;
            // The whole record is kept, not just the definition: its id is the owner against which
            // the conformance's links are made absolute later.
            case CoreDefinition::Kind::BuiltinConformance: builtinConformances_.push_back(record); break;
            case CoreDefinition::Kind::Enum:
            case CoreDefinition::Kind::MethodSignature:
            case CoreDefinition::Kind::Callable: break;
        }
    }
}

CoreTypePtr CoreTypeRelations::nonNullable(const CoreTypePtr& type) {
    const CoreType& value = present(type);
    // A type that is not nullable comes back as the same pointer; a new value is made for nullable
    // declared, function and parameter types.
    if (!value.isNullable()) {
        return type;
    }
    switch (value.kind()) {
        case CoreType::Kind::Declared: {
            const auto& declared = value.as<CoreType::Declared>();
            return CoreType::Declared::make(declared.constructor(), declared.arguments(), declared.category(),
                                            CoreNullability::NON_NULL);
        }
        case CoreType::Kind::Function: {
            const auto& function = value.as<CoreType::Function>();
            return CoreType::Function::make(function.returnType(), function.parameterTypes(),
                                            CoreNullability::NON_NULL);
        }
        case CoreType::Kind::Parameter:
            return CoreType::Parameter::make(value.as<CoreType::Parameter>().index(), CoreNullability::NON_NULL);
        case CoreType::Kind::Reference:
        case CoreType::Kind::Special: return type;
    }
    return type;
}

bool CoreTypeRelations::matches(const CoreTypePtr& expected, const CoreTypePtr& actual) {
    const CoreType& wanted = present(expected);
    const CoreType& given = present(actual);
    if (wanted == given) {
        return true;
    }
    // An expected function type with an existential return and no parameters stands for every
    // function type, whatever the nullability of either side. Any other pair of unequal function
    // types fails here.
    if (wanted.is<CoreType::Function>() && given.is<CoreType::Function>()) {
        const auto& function = wanted.as<CoreType::Function>();
        return isSpecial(*function.returnType(), SpecialKind::EXISTENTIAL) && function.parameterTypes().empty();
    }
    if (wanted.is<CoreType::Declared>() && given.is<CoreType::Declared>()) {
        const auto& left = wanted.as<CoreType::Declared>();
        const auto& right = given.as<CoreType::Declared>();
        if (!sameHead(left, right)) {
            return false;
        }
        for (std::size_t i = 0; i < left.arguments().size(); ++i) {
            const CoreTypePtr& argument = left.arguments()[i];
            // Arguments must be equal, with no subtyping between them; an existential on the
            // expected side accepts whatever stands there. Expected (existential, A) takes (B, A)
            // but not (B, C). An existential nested deeper inside an argument is no wildcard, as
            // that argument is compared whole.
            if (!isSpecial(*argument, SpecialKind::EXISTENTIAL) && !sameType(argument, right.arguments()[i])) {
                return false;
            }
        }
        return true;
    }
    return false;
}

// Fills the bindings while it descends and does not undo them on failure, so a caller needs a
// fresh map for each attempt.
bool CoreTypeRelations::matchTemplate(const CoreTypePtr& templateType, const CoreTypePtr& actual, Bindings& bindings) {
    const CoreType& pattern = present(templateType);
    const CoreType& given = present(actual);
    if (pattern.is<CoreType::Parameter>()) {
        const auto& parameter = pattern.as<CoreType::Parameter>();
        // A nullable parameter binds the non-null form: T? against X? binds T to X, because the
        // template already states the nullability.
        const CoreTypePtr bound = parameter.nullability() == CoreNullability::NULLABLE ? nonNullable(actual) : actual;
        // try_emplace keeps the first binding, and a later use of the same parameter must agree
        // with it. A template with the parameters (0, 0) as arguments against (A, B) binds 0 to A
        // and then fails on B.
        const auto [entry, inserted] = bindings.try_emplace(parameter.index(), bound);
        return inserted || sameType(entry->second, bound);
    }
    if (pattern.is<CoreType::Declared>() && given.is<CoreType::Declared>()) {
        const auto& left = pattern.as<CoreType::Declared>();
        const auto& right = given.as<CoreType::Declared>();
        if (sameHead(left, right) && left.nullability() == right.nullability()) {
            for (std::size_t i = 0; i < left.arguments().size(); ++i) {
                if (!matchTemplate(left.arguments()[i], right.arguments()[i], bindings)) {
                    return false;
                }
            }
            return true;
        }
    }
    // Functions and references are compared whole, without a descent that could bind parameters
    // inside them.
    return pattern == given;
}

CoreTypePtr CoreTypeRelations::view(const CoreTypePtr& type, const DefinitionId& definition) const {
    std::vector<CoreTypePtr> queue{nonNullable(type)};
    // The caller's type may be as deep as it is; the bound is on how much
    // deeper the supertypes the walk builds from it grow.
    const std::size_t deepestWalked = queue.front()->depth() + maxWalkedTypeDepth;
    std::unordered_set<CoreTypePtr, CoreTypeHash, CoreTypeEqual> visited;
    for (std::size_t next = 0; next < queue.size(); ++next) {
        // Held by copy because the append calls below push into the queue, and a reallocation
        // would invalidate a reference to an element. The loop uses an index for the same reason.
        const CoreTypePtr entry = queue[next];
        if (!visited.insert(entry).second || !entry->is<CoreType::Declared>()) {
            continue;
        }
        // Instances are counted as they leave the queue, non-declared ones too. The 10,000th is
        // still expanded, while a declared 10,001st fails even if it is the definition sought.
        if (visited.size() > maxWalkedTypes) {
            failEndlessWalk(type, std::to_string(maxWalkedTypes) + " type instances");
        }
        // With a start type of depth 3, the deepest type allowed has depth 3 + 256 = 259.
        if (entry->depth() > deepestWalked) {
            failEndlessWalk(type, std::to_string(maxWalkedTypeDepth) + " levels of type nesting");
        }
        const auto& declared = entry->as<CoreType::Declared>();
        switch (declared.constructor()->kind()) {
            case CoreTypeConstructor::Kind::User:
                // The id is tested before the parents are added, so a type can be a view of
                // itself. A user type whose link is not absolute is a dead end.
                if (const DefinitionId* owner = externalId(declared)) {
                    if (*owner == definition) {
                        return entry;
                    }
                    appendParents(*owner, declared, queue);
                }
                break;
            case CoreTypeConstructor::Kind::Builtin: appendBuiltinConformances(entry, queue); break;
        }
    }
    return nullptr;
}

void CoreTypeRelations::appendParents(const DefinitionId& owner, const CoreType::Declared& entry,
                                      std::vector<CoreTypePtr>& queue) const {
    const auto found = definitions_.find(owner);
    if (found == definitions_.end()) {
        return;
    }
    // Links are made absolute against the owner first, since the parent type comes from its
    // definition; the parent's parameters are then replaced by the entry's arguments. If the
    // entry's only argument is A, parameter 0 in the parent becomes A.
    const auto substituteAll = [&](const CoreTypePtr& parent) {
        queue.push_back(CoreTypes::absolute(parent, owner, *this)->substitute([&](std::int32_t index) {
            return argumentAt(entry.arguments(), index);
        }));
    };
    const CoreDefinition& holder = *found->second;
    switch (holder.kind()) {
        case CoreDefinition::Kind::Aggregate: {
            const auto& aggregate = holder.as<CoreDefinition::Aggregate>();
            // The parent is queued before the conformances; this order decides which instance view
            // meets first when a definition can be reached twice.
            if (aggregate.parentType()) {
                substituteAll(*aggregate.parentType());
            }
            for (const CoreConformance& conformance : aggregate.conformances()) {
                substituteAll(conformance.interfaceType());
            }
            return;
        }
        case CoreDefinition::Kind::Interface:
            for (const CoreTypePtr& parent : holder.as<CoreDefinition::Interface>().directParents()) {
                substituteAll(parent);
            }
            return;
        case CoreDefinition::Kind::Enum:
        case CoreDefinition::Kind::MethodSignature:
        case CoreDefinition::Kind::Callable:
        case CoreDefinition::Kind::BuiltinConformance: return;
    }
}

void CoreTypeRelations::appendBuiltinConformances(const CoreTypePtr& entry, std::vector<CoreTypePtr>& queue) const {
    for (const CoreDefinitionRecord& record : builtinConformances_) {
        const auto& conformance = record.definition()->as<CoreDefinition::BuiltinConformance>();
        // Fresh for each record, since a failed match can leave bindings behind.
        Bindings bindings;
        if (!matchTemplate(CoreTypes::absolute(conformance.concreteBuiltinType(), record.id(), *this), entry,
                           bindings)) {
            continue;
        }
        queue.push_back(CoreTypes::absolute(conformance.interfaceType(), record.id(), *this)
                            ->substitute([&](std::int32_t index) -> CoreTypePtr {
                                const auto bound = bindings.find(index);
                                return bound == bindings.end() ? nullptr : bound->second;
                            }));
    }
}

bool CoreTypeRelations::isAssignable(const CoreTypePtr& target, const CoreTypePtr& source) const {
    const CoreType& wanted = present(target);
    const CoreType& given = present(source);
    // Dynamic is tested before existential, so a dynamic type and an existential one are
    // assignable in both directions.
    if (isSpecial(wanted, SpecialKind::DYNAMIC) || isSpecial(given, SpecialKind::DYNAMIC)) {
        return true;
    }
    if (isSpecial(wanted, SpecialKind::EXISTENTIAL) || isSpecial(given, SpecialKind::EXISTENTIAL)) {
        return wanted == given;
    }
    if (isSpecial(given, SpecialKind::NULL_)) {
        return wanted.isNullable();
    }
    // This has to come before the shortcut below, which ignores nullability and would accept a T?
    // for a T.
    if (given.isNullable() && !wanted.isNullable()) {
        return false;
    }
    if (sameButNullability(wanted, given)) {
        return true;  // what `matches` answers first, without making the non-null forms
    }
    const CoreTypePtr t = nonNullable(target);
    const CoreTypePtr u = nonNullable(source);
    if (isBuiltin(*t, "std.core.Any", CoreValueCategory::POLYMORPHIC) || matches(t, u)) {
        return true;
    }
    // Number needs no conformance record here: the non-null Integer, Long, Float and Double value
    // types qualify by name.
    if (isBuiltin(*t, "std.core.Number", CoreValueCategory::POLYMORPHIC) && isNumeric(*u)) {
        return true;
    }
    if (t->is<CoreType::Declared>()) {
        if (const DefinitionId* id = externalId(t->as<CoreType::Declared>())) {
            // Just the first instance found is compared. If its arguments are not the ones the
            // target wants, the answer is no, without a search for a second instance.
            const CoreTypePtr seen = view(u, *id);
            return seen && matches(t, seen);
        }
    }
    return false;
}

DefinitionId CoreTypeRelations::resolve(const DefinitionId& owner, const DefinitionReference& reference) const {
    return reference.resolve(owner, [this](const DefinitionId& id) { return knownIds_.contains(id); });
}

}  // namespace vesk::core
