/*
 * Builds, compares, rewrites and prints immutable type expressions and the constructors that head
 * declared types. The make() factories check their input, and the hash and, for types, the nesting
 * depth are derived from values the components already store, so neither needs a walk of the whole
 * tree. The other operations switch on the stored kind and cast to the matching member class
 * instead of using virtual calls, so a new kind needs a case in each switch. Substitution recurses
 * down to the parameters and rebuilds the levels above through the same factories, which puts
 * every rebuilt type through the same checks.
 */
#include "core/core_type.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "base/hash.hpp"
#include "base/record_text.hpp"
#include "core/component.hpp"

namespace vesk::core {
namespace {

using Builtin = CoreTypeConstructor::Builtin;
using User = CoreTypeConstructor::User;
using Declared = CoreType::Declared;
using Function = CoreType::Function;
using Parameter = CoreType::Parameter;
using Reference = CoreType::Reference;
using Special = CoreType::Special;

// Seeds each member's hash with its kind, so members with alike components differ.
template <typename Kind>
constexpr std::int32_t seed(Kind kind) noexcept {
    // Kinds count from 0, so Declared seeds with 1, Function with 2, Parameter with 3, Reference
    // with 4 and Special with 5. Reordering the kind lists therefore changes the hashes.
    return static_cast<std::int32_t>(kind) + 1;
}

bool isConcrete(CoreValueCategory category) noexcept {
    switch (category) {
        case CoreValueCategory::VALUE:
        case CoreValueCategory::IDENTITY:
        case CoreValueCategory::POLYMORPHIC:
            return true;
        case CoreValueCategory::DYNAMIC:
        case CoreValueCategory::VOID:
            return false;
    }
    // Reached only by a value outside the enumeration, which then counts as not concrete and is
    // refused by Declared::make.
    return false;
}

// Turns a null answer from the callback into an error at the point of lookup, so substitute can
// dereference the replacement. The parameter's own nullability is left to the caller.
CoreTypePtr requireSubstitution(const CoreType::Substitutions& substitutions, std::int32_t index) {
    CoreTypePtr replacement = substitutions(index);
    if (!replacement) {
        throw base::MissingValueError(std::string("type parameter substitution"));
    }
    return replacement;
}

// Keeps length and order, which matter because arguments and parameter types are matched by
// position. The first element that fails ends the whole substitution by exception.
std::vector<CoreTypePtr> substituteAll(const std::vector<CoreTypePtr>& types,
                                       const CoreType::Substitutions& substitutions) {
    std::vector<CoreTypePtr> result;
    result.reserve(types.size());
    for (const auto& type : types) {
        result.push_back(type->substitute(substitutions));
    }
    return result;
}

}  // namespace

// The table expands from the same macro list as the enumeration, so the two stay in step. The
// subscript is unchecked and needs a declared enumerator.
std::string_view name(CoreType::Kind kind) noexcept {
    constexpr std::array names{VESK_CORE_TYPE_KINDS(VESK_CONSTANT_NAME)};
    return names[static_cast<std::size_t>(kind)];
}

// Takes the text paired with each constant rather than its identifier, which is how NULL_ comes
// out as "NULL".
std::string_view name(CoreType::SpecialKind kind) noexcept {
    constexpr std::array names{VESK_CORE_SPECIAL_KINDS(VESK_CONSTANT_TEXT)};
    return names[static_cast<std::size_t>(kind)];
}

std::string_view name(CoreTypeConstructor::Kind kind) noexcept {
    constexpr std::array names{VESK_CORE_TYPE_CONSTRUCTOR_KINDS(VESK_CONSTANT_NAME)};
    return names[static_cast<std::size_t>(kind)];
}


// --- CoreTypeConstructor ---------------------------------------------------

bool CoreTypeConstructor::operator==(const CoreTypeConstructor& other) const noexcept {
    if (this == &other) {
        return true;
    }
    // Different hashes prove a difference at once. Equal hashes prove nothing, since two values
    // may collide, so the components are still compared below.
    if (kind_ != other.kind_ || hash_ != other.hash_) {
        return false;
    }
    switch (kind_) {
        case Kind::Builtin:
            return static_cast<const Builtin&>(*this).id() == static_cast<const Builtin&>(other).id();
        case Kind::User:
            // Compares the links by value, so two User constructors holding separate but equal
            // link objects are equal.
            return component::equal(static_cast<const User&>(*this).definition(),
                                    static_cast<const User&>(other).definition());
    }
    return false;
}

std::string CoreTypeConstructor::toString() const {
    // The kind's name heads the record text, and the one field that follows depends on the kind.
    base::RecordText text(name(kind_));
    switch (kind_) {
        case Kind::Builtin:
            text.field("id", static_cast<const Builtin&>(*this).id());
            break;
        case Kind::User:
            text.field("definition", static_cast<const User&>(*this).definition());
            break;
    }
    return text.str();
}

// The base class is initialised before id_, so the id is hashed before it is moved from.
Builtin::Builtin(Token, BuiltinTypeId id)
    : CoreTypeConstructor(Kind::Builtin, base::hashCombine(seed(Kind::Builtin), id.hashCode())), id_(std::move(id)) {}

std::shared_ptr<const Builtin> Builtin::make(BuiltinTypeId id) {
    // make_shared needs a public constructor. The protected Token keeps outside code from calling
    // it, so instances come from make() and are owned by a shared_ptr.
    return std::make_shared<const Builtin>(Token{}, std::move(id));
}

// Dereferences the link for its hash, so it must not be null; make() checks that first. The move
// into definition_ happens after the hash is taken.
User::User(Token, CoreDefinitionLinkPtr definition)
    : CoreTypeConstructor(Kind::User, base::hashCombine(seed(Kind::User), definition->hashCode())),
      definition_(std::move(definition)) {}

std::shared_ptr<const User> User::make(CoreDefinitionLinkPtr definition) {
    component::checkPresent(definition, "definition");
    return std::make_shared<const User>(Token{}, std::move(definition));
}

// --- CoreType --------------------------------------------------------------

bool CoreType::isNullable() const noexcept {
    // Only three kinds store a nullability. The other two have no such field and answer with a
    // constant.
    switch (kind_) {
        case Kind::Declared:
            return static_cast<const Declared&>(*this).nullability() == CoreNullability::NULLABLE;
        case Kind::Function:
            return static_cast<const Function&>(*this).nullability() == CoreNullability::NULLABLE;
        case Kind::Parameter:
            return static_cast<const Parameter&>(*this).nullability() == CoreNullability::NULLABLE;
        case Kind::Reference:
        case Kind::Special:
            return false;
    }
    return false;
}

CoreTypePtr CoreType::asNullable() const {
    switch (kind_) {
        case Kind::Declared: {
            const auto& declared = static_cast<const Declared&>(*this);
            if (declared.nullability() == CoreNullability::NULLABLE) {
                // shared_from_this needs an object already owned by a shared_ptr, which holds for
                // types created by the factories.
                return shared_from_this();
            }
            // Nullability is part of the hash and types are immutable, so the nullable form is a
            // new object. Its constructor and argument pointers are shared with this one.
            return Declared::make(declared.constructor(), declared.arguments(), declared.category(),
                                  CoreNullability::NULLABLE);
        }
        case Kind::Function: {
            const auto& function = static_cast<const Function&>(*this);
            if (function.nullability() == CoreNullability::NULLABLE) {
                return shared_from_this();
            }
            return Function::make(function.returnType(), function.parameterTypes(), CoreNullability::NULLABLE);
        }
        case Kind::Parameter: {
            const auto& parameter = static_cast<const Parameter&>(*this);
            if (parameter.nullability() == CoreNullability::NULLABLE) {
                return shared_from_this();
            }
            return Parameter::make(parameter.index(), CoreNullability::NULLABLE);
        }
        case Kind::Reference:
            // Also reached through substitute, when a nullable parameter is replaced by a
            // reference type.
            throw base::StateError(std::string("reference types cannot be nullable"));
        case Kind::Special:
            return shared_from_this();
    }
    return shared_from_this();
}

CoreTypePtr CoreType::substitute(const Substitutions& substitutions) const {
    // Checked before the switch, so an empty function fails even for a type that contains no
    // parameter. Nested calls repeat the check.
    component::checkPresent(substitutions, "substitutions");
    switch (kind_) {
        case Kind::Declared: {
            const auto& declared = static_cast<const Declared&>(*this);
            // Going through make() recomputes hash and depth for the new arguments. Category and
            // nullability are carried over unchanged.
            return Declared::make(declared.constructor(), substituteAll(declared.arguments(), substitutions),
                                  declared.category(), declared.nullability());
        }
        case Kind::Function: {
            const auto& function = static_cast<const Function&>(*this);
            // The return type goes first, so its error is the one reported when a parameter type
            // would fail as well.
            CoreTypePtr returnType = function.returnType()->substitute(substitutions);
            return Function::make(std::move(returnType), substituteAll(function.parameterTypes(), substitutions),
                                  function.nullability());
        }
        case Kind::Parameter: {
            const auto& parameter = static_cast<const Parameter&>(*this);
            CoreTypePtr replacement = requireSubstitution(substitutions, parameter.index());
            // Nullability only adds up: a NULLABLE parameter replaced by a NON_NULL type gives the
            // nullable form, while a NON_NULL parameter replaced by a nullable type leaves it
            // nullable. The replacement is not substituted again, so parameters inside it stay as
            // they are and a replacement that mentions its own index cannot loop.
            return parameter.nullability() == CoreNullability::NULLABLE ? replacement->asNullable() : replacement;
        }
        case Kind::Reference:
            // make() checks the new target again, so a target parameter replaced by a nullable or
            // reference type fails with its argument error.
            return Reference::make(static_cast<const Reference&>(*this).target()->substitute(substitutions));
        case Kind::Special:
            return shared_from_this();
    }
    return shared_from_this();
}

bool CoreType::operator==(const CoreType& other) const noexcept {
    if (this == &other) {
        return true;
    }
    // Runs again at each nested type, so unequal subtrees are usually dismissed by their stored
    // hashes without descending. Depth is not compared, because it follows from the components.
    if (kind_ != other.kind_ || hash_ != other.hash_) {
        return false;
    }
    switch (kind_) {
        case Kind::Declared: {
            const auto& left = static_cast<const Declared&>(*this);
            const auto& right = static_cast<const Declared&>(other);
            // The two enumeration comparisons come first, as they are cheap and may spare the
            // recursive comparison of constructor and arguments.
            return left.category() == right.category() && left.nullability() == right.nullability() &&
                   component::equal(left.constructor(), right.constructor()) &&
                   component::equal(left.arguments(), right.arguments());
        }
        case Kind::Function: {
            const auto& left = static_cast<const Function&>(*this);
            const auto& right = static_cast<const Function&>(other);
            return left.nullability() == right.nullability() &&
                   component::equal(left.returnType(), right.returnType()) &&
                   component::equal(left.parameterTypes(), right.parameterTypes());
        }
        case Kind::Parameter: {
            const auto& left = static_cast<const Parameter&>(*this);
            const auto& right = static_cast<const Parameter&>(other);
            return left.index() == right.index() && left.nullability() == right.nullability();
        }
        case Kind::Reference:
            return component::equal(static_cast<const Reference&>(*this).target(),
                                    static_cast<const Reference&>(other).target());
        case Kind::Special:
            return static_cast<const Special&>(*this).specialKind() == static_cast<const Special&>(other).specialKind();
    }
    return false;
}

std::string CoreType::toString() const {
    // Component types print themselves in turn as fields, so the text grows with the whole tree,
    // unlike hash and depth, which are stored.
    base::RecordText text(name(kind_));
    switch (kind_) {
        case Kind::Declared: {
            const auto& declared = static_cast<const Declared&>(*this);
            text.field("constructor", declared.constructor())
                .field("arguments", declared.arguments())
                .field("category", declared.category())
                .field("nullability", declared.nullability());
            break;
        }
        case Kind::Function: {
            const auto& function = static_cast<const Function&>(*this);
            text.field("returnType", function.returnType())
                .field("parameterTypes", function.parameterTypes())
                .field("nullability", function.nullability());
            break;
        }
        case Kind::Parameter: {
            const auto& parameter = static_cast<const Parameter&>(*this);
            text.field("index", parameter.index()).field("nullability", parameter.nullability());
            break;
        }
        case Kind::Reference:
            text.field("target", static_cast<const Reference&>(*this).target());
            break;
        case Kind::Special:
            text.field("kind", static_cast<const Special&>(*this).specialKind());
            break;
    }
    return text.str();
}

// --- Members ---------------------------------------------------------------

namespace {

// The depth of the deepest of `types`; 0 for none.
std::size_t deepest(const std::vector<CoreTypePtr>& types) noexcept {
    // Reads only the stored depth of each direct element. The constructors add 1 for their own
    // level, so a Declared without arguments has depth 1, and one whose arguments have depths 1
    // and 2 has depth 3.
    std::size_t depth = 0;
    for (const CoreTypePtr& type : types) {
        depth = std::max(depth, type->depth());
    }
    return depth;
}

}  // namespace

// The base initialiser reads the arguments for their depth before arguments_ takes them over by
// move. The hash arrives ready-made from make(), which is the place where the components are
// checked.
Declared::Declared(Token, CoreTypeConstructorPtr constructor, std::vector<CoreTypePtr> arguments,
                   CoreValueCategory category, CoreNullability nullability, std::int32_t hash)
    : CoreType(Kind::Declared, hash, 1 + deepest(arguments)),
      constructor_(std::move(constructor)),
      arguments_(std::move(arguments)),
      category_(category),
      nullability_(nullability) {}

std::shared_ptr<const Declared> Declared::make(CoreTypeConstructorPtr constructor, std::vector<CoreTypePtr> arguments,
                                               CoreValueCategory category, CoreNullability nullability) {
    component::checkPresent(constructor, "constructor");
    // Must come before the hashing and before the constructor, since deepest() dereferences each
    // argument.
    base::requireElementsPresent(arguments);
    if (!isConcrete(category)) {
        throw base::ArgumentError(std::string("declared core types require a concrete value category"));
    }
    // Folds every component that operator== compares, so equal types get equal hashes. All of it
    // has to happen before the moves in the return statement, which leave the local pointers
    // empty.
    std::int32_t hash = base::hashCombine(seed(Kind::Declared), constructor->hashCode());
    hash = base::hashCombine(hash, component::hash(arguments));
    hash = base::hashCombine(hash, component::hash(category));
    hash = base::hashCombine(hash, component::hash(nullability));
    return std::make_shared<const Declared>(Token{}, std::move(constructor), std::move(arguments), category,
                                            nullability, hash);
}

// The return type counts towards the depth like any parameter type: a return type of depth 2 with
// parameters of depth 1 gives 3. Both are read before the members take them over.
Function::Function(Token, CoreTypePtr returnType, std::vector<CoreTypePtr> parameterTypes,
                   CoreNullability nullability, std::int32_t hash)
    : CoreType(Kind::Function, hash, 1 + std::max(returnType->depth(), deepest(parameterTypes))),
      returnType_(std::move(returnType)),
      parameterTypes_(std::move(parameterTypes)),
      nullability_(nullability) {}

std::shared_ptr<const Function> Function::make(CoreTypePtr returnType, std::vector<CoreTypePtr> parameterTypes,
                                               CoreNullability nullability) {
    // These checks protect the dereferences that follow, of the return type for its hash and of
    // every component for its depth. An empty parameter list is accepted.
    component::checkPresent(returnType, "returnType");
    base::requireElementsPresent(parameterTypes);
    std::int32_t hash = base::hashCombine(seed(Kind::Function), returnType->hashCode());
    hash = base::hashCombine(hash, component::hash(parameterTypes));
    hash = base::hashCombine(hash, component::hash(nullability));
    return std::make_shared<const Function>(Token{}, std::move(returnType), std::move(parameterTypes), nullability,
                                            hash);
}

Parameter::Parameter(Token, std::int32_t index, CoreNullability nullability, std::int32_t hash) noexcept
    : CoreType(Kind::Parameter, hash, 1), index_(index), nullability_(nullability) {}

std::shared_ptr<const Parameter> Parameter::make(std::int32_t index, CoreNullability nullability) {
    // Index 0 is the first valid one. There is no upper limit here, because a parameter does not
    // know how many its declaration has; an index without a replacement shows up in substitute.
    if (index < 0) {
        throw base::ArgumentError(std::string("type parameter index must not be negative"));
    }
    const std::int32_t hash =
        base::hashCombine(base::hashCombine(seed(Kind::Parameter), index), component::hash(nullability));
    return std::make_shared<const Parameter>(Token{}, index, nullability, hash);
}

// Dereferences the target for its depth before moving it, so the null check in make() has to come
// first.
Reference::Reference(Token, CoreTypePtr target, std::int32_t hash)
    : CoreType(Kind::Reference, hash, 1 + target->depth()), target_(std::move(target)) {}

std::shared_ptr<const Reference> Reference::make(CoreTypePtr target) {
    component::checkPresent(target, "target");
    // Together the two conditions keep references from nesting and from pointing at nullable
    // types. A Special target passes, since isNullable() is false for each of them.
    if (target->kind() == Kind::Reference || target->isNullable()) {
        throw base::ArgumentError(std::string("reference target must be non-reference and non-nullable"));
    }
    const std::int32_t hash = base::hashCombine(seed(Kind::Reference), target->hashCode());
    return std::make_shared<const Reference>(Token{}, std::move(target), hash);
}

Special::Special(Token, SpecialKind kind, std::int32_t hash) noexcept
    : CoreType(Kind::Special, hash, 1), specialKind_(kind) {}

std::shared_ptr<const Special> Special::make(SpecialKind kind) {
    // Built once, on the first call, and then shared by all callers; the language makes that
    // initialisation thread-safe. The size 4 must match the number of SpecialKind constants, as it
    // bounds the loop that fills the table.
    static const std::array<std::shared_ptr<const Special>, 4> instances = [] {
        std::array<std::shared_ptr<const Special>, 4> all;
        for (std::size_t i = 0; i < all.size(); ++i) {
            const auto each = static_cast<SpecialKind>(i);
            // The position serves as both kind and hash input. With the factor 31 of hashCombine,
            // DYNAMIC at position 2 hashes to 31 * 5 + 2 = 157.
            all[i] = std::make_shared<const Special>(
                Token{}, each, base::hashCombine(seed(Kind::Special), static_cast<std::int32_t>(i)));
        }
        return all;
    }();
    // The kind is the subscript and must be a declared constant. Since each kind has one instance
    // here, comparing two equal special types ends at the address test in operator==.
    return instances[static_cast<std::size_t>(kind)];
}

}  // namespace vesk::core
