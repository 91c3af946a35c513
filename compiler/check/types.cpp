/*
 * Turns written type names and contract types into core types for the checker, and answers its
 * questions about them: assignability, bounds, inference, iteration and display text. Type
 * parameters travel as bare indices: an owner's parameters come first, a callable's own follow,
 * and those open to inference start at inferenceBase. What can't be resolved becomes the dynamic
 * type, which the comparisons here mostly let through, so one mistake doesn't set off a chain of
 * reports. Bound checks made too early are queued, and checkPendingBounds judges them later, each
 * under the bounds of the context it was written in.
 */
#include <set>

#include "compiler/check/checker_internal.hpp"

namespace vesk::compiler::check::detail {
namespace {

using core::CoreNullability;
using core::CoreValueCategory;

// Converts by number, so both enumerations must keep the same values in the same order. Reordering
// one of them would still compile and silently give types the wrong category.
CoreValueCategory categoryOf(abi::AbiType::Category category) {
    return static_cast<CoreValueCategory>(static_cast<int>(category));
}

}  // namespace

// A null type answers false for each kind, so callers can ask without testing the pointer first.
bool Checker::isSpecial(const CoreTypePtr& type, CoreType::SpecialKind kind) {
    return type && type->is<CoreType::Special>() && type->as<CoreType::Special>().specialKind() == kind;
}

// Gives the part of the builtin's identity after its last dot, so "a.b.List" yields "List" and an
// identity without a dot comes back whole. Null, user-declared and undeclared kinds of type give
// an empty string.
std::string Checker::builtinName(const CoreTypePtr& type) {
    if (!type || !type->is<CoreType::Declared>()) {
        return {};
    }
    const auto& constructor = type->as<CoreType::Declared>().constructor();
    if (constructor->kind() != core::CoreTypeConstructor::Kind::Builtin) {
        return {};
    }
    const std::string& id = static_cast<const core::CoreTypeConstructor::Builtin&>(*constructor).id().value();
    const std::size_t dot = id.rfind('.');
    return dot == std::string::npos ? id : id.substr(dot + 1);
}

// Ask only with a non-empty name: an empty one would match every type that is not a builtin, since
// builtinName answers those with an empty string.
bool Checker::isBuiltin(const CoreTypePtr& type, std::string_view name) { return builtinName(type) == name; }

// Finds the index into program_.types by way of the definition id. The answer is -1 for null,
// builtins, links that are not external and ids absent from declarationById_, so callers must test
// the sign before indexing with it.
std::int32_t Checker::declarationOf(const CoreTypePtr& type) const {
    if (!type || !type->is<CoreType::Declared>()) {
        return -1;
    }
    const auto& constructor = type->as<CoreType::Declared>().constructor();
    if (constructor->kind() != core::CoreTypeConstructor::Kind::User) {
        return -1;
    }
    const auto& link = static_cast<const core::CoreTypeConstructor::User&>(*constructor).definition();
    if (link->kind() != core::CoreDefinitionLink::Kind::External) {
        return -1;
    }
    const auto found = declarationById_.find(static_cast<const core::DefinitionReference::External&>(*link).definition());
    return found == declarationById_.end() ? -1 : found->second;
}

// A name the contracts don't know gives the dynamic type with no report. The number of arguments
// is not checked here; resolveType does that before calling.
CoreTypePtr Checker::builtinType(std::string_view name, std::vector<CoreTypePtr> arguments) {
    const auto* definition = contracts_.type(name);
    if (definition == nullptr) {
        return dynamicType();
    }
    // The first request for a name leaves an empty entry that is filled just below; later requests
    // reuse that constructor object.
    auto& constructor = builtinConstructors_[std::string(name)];
    if (!constructor) {
        constructor = core::CoreTypeConstructor::Builtin::make(core::BuiltinTypeId(definition->symbol().type().identity()));
    }
    return CoreType::Declared::make(constructor, std::move(arguments), categoryOf(definition->symbol().type().category()),
                                    CoreNullability::NON_NULL);
}

// The index must be valid, as it is not range-checked, and the argument count is taken as given.
// The result is non-null; a caller that read a nullable mark adds it afterwards.
CoreTypePtr Checker::declaredType(std::int32_t declaration, std::vector<CoreTypePtr> arguments) {
    const TypeDeclaration& info = program_.types[static_cast<std::size_t>(declaration)];
    CoreValueCategory category = CoreValueCategory::IDENTITY;
    switch (info.kind) {
        case DeclarationKind::Class:
        case DeclarationKind::Annotation: category = CoreValueCategory::IDENTITY; break;
        case DeclarationKind::Struct:
        case DeclarationKind::Enum: category = CoreValueCategory::VALUE; break;
        case DeclarationKind::Interface: category = CoreValueCategory::POLYMORPHIC; break;
    }
    return CoreType::Declared::make(
        core::CoreTypeConstructor::User::make(core::DefinitionReference::External::make(info.id)), std::move(arguments),
        category, CoreNullability::NON_NULL);
}

// The type as seen from inside its own declaration, with each parameter passed as its own
// argument: a declaration with two parameters yields arguments Parameter 0 and Parameter 1.
// boundsOf numbers a declaration's parameters from 0 in the same way.
CoreTypePtr Checker::selfType(std::int32_t declaration) {
    std::vector<CoreTypePtr> arguments;
    const auto count = program_.types[static_cast<std::size_t>(declaration)].typeParameters.size();
    for (std::size_t i = 0; i < count; ++i) {
        arguments.push_back(CoreType::Parameter::make(static_cast<std::int32_t>(i), CoreNullability::NON_NULL));
    }
    return declaredType(declaration, std::move(arguments));
}

// Tries the meanings of a name in a fixed order: the special Function forms, type parameters in
// scope, Void, user types, then builtins. An earlier meaning hides a later one, so changing the
// order changes what existing names refer to. Failures found here are reported once and give the
// dynamic type; a node that is not a TypeName gives it without a report.
CoreTypePtr Checker::resolveType(std::size_t file, NodeId node, const TypeScope& scope) {
    const SyntaxTree& syntax = tree(file);
    const Node& type = syntax.node(node);
    if (type.kind != NodeKind::TypeName) {
        return dynamicType();
    }
    const ShownNames names(*this, &scope);
    const bool nullable = type.has(Nullable);
    // Applies the nullable mark last, once the base type is known. Void and the dynamic type are
    // returned unmarked.
    const auto finish = [&](CoreTypePtr result) {
        if (nullable && !isVoid(result) && !isDynamic(result)) {
            return result->asNullable();
        }
        return result;
    };
    const NodeId nameNode = syntax.child(node, slot(NodeKind::TypeName, "name"));
    const std::string name = dotted(file, nameNode);
    const auto children = syntax.children(node);
    // The first child is the name and the rest are type arguments, so argumentNodes[i] is the node
    // from which arguments[i] is resolved.
    const auto argumentNodes = children.subspan(1);
    // A function of any signature: the core's function type with an existential result and no parameters.
    if (name == "Function" && argumentNodes.size() == 1 && syntax.node(argumentNodes[0]).kind == NodeKind::WildcardType) {
        return CoreType::Function::make(CoreType::Special::make(CoreType::SpecialKind::EXISTENTIAL), {},
                                        nullable ? CoreNullability::NULLABLE : CoreNullability::NON_NULL);
    }
    if (name == "Function" && argumentNodes.size() == 1 &&
        syntax.node(argumentNodes[0]).kind == NodeKind::SignatureType) {
        const NodeId signature = argumentNodes[0];
        // The first part is the result and the others are the parameters: Function<A(B, C)>
        // becomes result A with parameters B and C.
        const auto parts = syntax.children(signature);
        CoreTypePtr result = resolveType(file, parts[0], scope);
        std::vector<CoreTypePtr> parameters;
        for (std::size_t i = 1; i < parts.size(); ++i) {
            parameters.push_back(resolveType(file, parts[i], scope));
        }
        return CoreType::Function::make(std::move(result), std::move(parameters),
                                        nullable ? CoreNullability::NULLABLE : CoreNullability::NON_NULL);
    }
    std::vector<CoreTypePtr> arguments;
    for (const NodeId argument : argumentNodes) {
        // The valid use of a signature has already returned above, so one met here belongs to
        // another type or stands beside further arguments.
        if (syntax.node(argument).kind == NodeKind::SignatureType) {
            report(file, argument, DiagnosticCode::UnknownType, "a signature is a type argument of Function only");
            return dynamicType();
        }
        arguments.push_back(syntax.node(argument).kind == NodeKind::WildcardType
                                ? CoreType::Special::make(CoreType::SpecialKind::EXISTENTIAL)
                                : resolveType(file, argument, scope));
    }
    // Reports against the whole type node and returns false; the callers then give up with the
    // dynamic type instead of building a type with the wrong number of arguments.
    const auto checkCount = [&](std::size_t expected, std::string_view what) {
        if (arguments.size() != expected) {
            report(file, node, DiagnosticCode::TypeArgumentCount,
                   std::string(what) + " takes " + std::to_string(expected) + " type argument" +
                       (expected == 1 ? "" : "s") + ", found " + std::to_string(arguments.size()));
            return false;
        }
        return true;
    };
    // A type parameter takes no arguments of its own, and it hides a user type or builtin of the
    // same name.
    if (const auto parameter = scope.find(name)) {
        if (!checkCount(0, "a type parameter")) {
            return dynamicType();
        }
        return finish(CoreType::Parameter::make(*parameter, CoreNullability::NON_NULL));
    }
    if (name == "Void") {
        return CoreType::Special::make(CoreType::SpecialKind::VOID);
    }
    // A user type: simple names through the file's scope, dotted ones by package.
    const std::vector<Symbol>* symbols = nullptr;
    // Splits at the last dot, so "a.b.C" looks for C in package "a.b".
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        symbols = lookupTopLevel(file, name);
    } else {
        symbols = lookupInPackage(name.substr(0, dot), name.substr(dot + 1));
    }
    if (symbols != nullptr) {
        for (const Symbol& symbol : *symbols) {
            // Symbols of another kind or out of view are passed over silently, which leaves the
            // name free to match a builtin below or to be reported as unknown.
            if (symbol.kind != Symbol::Kind::Type || !visibleIn(symbol, file)) {
                continue;
            }
            // Only dotted names are tested against the module's requirements. The first visible
            // type settles the search either way; later symbols are not tried.
            if (dot != std::string::npos && !reaches(set_.files[file].module, moduleOf(symbol))) {
                report(file, nameNode, DiagnosticCode::MissingDependency,
                       "'" + name + "' belongs to a module this module's manifest does not require");
                return dynamicType();
            }
            const TypeDeclaration& declaration = program_.types[static_cast<std::size_t>(symbol.index)];
            const std::size_t expected = declaration.typeParameters.size();
            // Trailing parameters with defaults may be left out.
            while (arguments.size() < expected && declaration.typeParameters[arguments.size()].defaultType) {
                // Each default is filled in from the arguments gathered so far, including earlier
                // defaults. For P<A, B = A> written P<X>, the list is [X], the default Parameter 0
                // becomes X, and the result is [X, X]. The loop stops at the first parameter
                // without a default, leaving the list short for checkCount to report.
                arguments.push_back(substituteArguments(declaration.typeParameters[arguments.size()].defaultType,
                                                        arguments));
            }
            if (!checkCount(expected, "'" + declaration.name + "'")) {
                return dynamicType();
            }
            for (std::size_t i = 0; i < expected; ++i) {
                // A bound may mention other parameters of the same declaration, so it is
                // substituted with the full argument list, which is why this runs only after
                // defaults are filled in and the count is right.
                const CoreTypePtr& bound = declaration.typeParameters[i].bound;
                if (bound) {
                    // An argument that came from a default has no node of its own, so its error
                    // points at the whole type.
                    requireWithinBound(file, argumentNodes.size() > i ? argumentNodes[i] : node,
                                       substituteArguments(bound, arguments), arguments[i],
                                       show(arguments[i]) + " is not within the bound " +
                                           show(substituteArguments(bound, arguments)));
                }
            }
            return finish(declaredType(symbol.index, std::move(arguments)));
        }
    }
    const std::string simple = dot == std::string::npos ? name : name.substr(dot + 1);
    // Builtins come after user types and answer to their simple name or to that name under
    // std.core; any other package prefix goes on to the unknown-type report.
    if ((dot == std::string::npos || name.substr(0, dot) == "std.core") && contracts_.type(simple) != nullptr) {
        const auto* definition = contracts_.type(simple);
        // Reports but carries on, so the code around it is still checked against the real type.
        if (definition->hidden() && !mayUseIntrinsics(file)) {
            report(file, node, DiagnosticCode::IntrinsicNotAllowed,
                   "'" + simple + "' is used only by the standard library and binding modules");
        }
        // Defaults are not filled in for builtins, so the count must match exactly.
        if (!checkCount(definition->symbol().typeParameters().size(), "'" + simple + "'")) {
            return dynamicType();
        }
        return finish(builtinType(simple, std::move(arguments)));
    }
    reportUnknown(file, nameNode, DiagnosticCode::UnknownType, "unknown type", name, typeNamesInScope(file, scope));
    return dynamicType();
}

// Translates a contract's type, replacing its type parameters through the names map, which is
// keyed by parameter identity. A parameter missing from the map becomes dynamic.
CoreTypePtr Checker::fromAbi(const abi::AbiType& type, const std::map<std::string, CoreTypePtr>& names) {
    CoreTypePtr result;
    switch (type.kind()) {
        case abi::AbiType::Kind::DECLARED: {
            std::vector<CoreTypePtr> arguments;
            for (const abi::AbiType& argument : type.arguments()) {
                arguments.push_back(fromAbi(argument, names));
            }
            // `Function<?>` of a contract is the function of any signature, as the written type is.
            if (type.name() == "Function" && arguments.size() == 1 && isSpecial(arguments[0], CoreType::SpecialKind::EXISTENTIAL)) {
                result = CoreType::Function::make(arguments[0], {}, core::CoreNullability::NON_NULL);
                break;
            }
            result = builtinType(type.name(), std::move(arguments));
            break;
        }
        case abi::AbiType::Kind::TYPE_PARAMETER: {
            const auto found = names.find(type.identity());
            result = found == names.end() ? dynamicType() : found->second;
            break;
        }
        // This kind and those below return at once, so a nullable mark on them is not applied;
        // only declared types and parameters reach the last line.
        case abi::AbiType::Kind::VOID: return CoreType::Special::make(CoreType::SpecialKind::VOID);
        case abi::AbiType::Kind::NULL_TYPE: return CoreType::Special::make(CoreType::SpecialKind::NULL_);
        case abi::AbiType::Kind::EXISTENTIAL: return CoreType::Special::make(CoreType::SpecialKind::EXISTENTIAL);
        case abi::AbiType::Kind::REFERENCE:
        case abi::AbiType::Kind::ERROR: return dynamicType();
    }
    return type.nullable() && !isDynamic(result) ? result->asNullable() : result;
}

// Settles the cases that need the checker's own knowledge, in order, and leaves the rest to the
// core relation. A missing type on either side is accepted, so that an earlier failure isn't
// reported again as a mismatch.
bool Checker::assignable(const CoreTypePtr& target, const CoreTypePtr& source) const {
    if (!target || !source) {
        return true;
    }
    // Void fits only Void. This stands before the dynamic cases, so they don't loosen it.
    if (isVoid(target) || isVoid(source)) {
        return isVoid(target) && isVoid(source);
    }
    // What a wildcard stands for is some type not known here (`c.item = ...` on a `Cell<?>`), which may be
    // non-null: no value fits every type it may be, not even null.
    if (isSpecial(target, CoreType::SpecialKind::EXISTENTIAL)) {
        return isDynamic(source);
    }
    // A type parameter stands for every type within its bound: it is assignable
    // where the bound (or Any) is, which the core relation does not know.
    if (source->is<CoreType::Parameter>() && !(target->is<CoreType::Parameter>())) {
        // Tested before the bound is consulted: a nullable parameter never fits a non-null target,
        // whatever its bound allows.
        if (source->isNullable() && !target->isNullable()) {
            return false;
        }
        // bounds_ must hold the bounds of the context being checked, since a parameter index means
        // nothing outside it. The bound takes the parameter's place with its nullability carried
        // over: for T bounded by Shape, a T? is judged as Shape?. The call recurses because a
        // bound may itself be a parameter.
        const auto bound = bounds_.find(source->as<CoreType::Parameter>().index());
        if (bound != bounds_.end()) {
            return assignable(target, source->isNullable() ? bound->second->asNullable() : bound->second);
        }
        // Unbounded, it admits nullable arguments too.
        return isBuiltin(nonNull(target), "Any") && target->is<CoreType::Declared>() && target->isNullable();
    }
    if (source->is<CoreType::Function>() && target->is<CoreType::Function>()) {
        if (source->isNullable() && !target->isNullable()) {
            return false;
        }
        const auto& want = target->as<CoreType::Function>();
        const auto& have = source->as<CoreType::Function>();
        if (isSpecial(want.returnType(), CoreType::SpecialKind::EXISTENTIAL) && want.parameterTypes().empty()) {
            return true;  // Function<?>
        }
        if (want.parameterTypes().size() != have.parameterTypes().size()) {
            return false;
        }
        for (std::size_t i = 0; i < want.parameterTypes().size(); ++i) {
            // Parameter types must be equal, not merely assignable, unless one side is dynamic;
            // the result type below follows the same rule. Function<Any()> therefore does not
            // accept a Function<A()>, even where Any accepts A.
            if (!(*want.parameterTypes()[i] == *have.parameterTypes()[i]) && !isDynamic(want.parameterTypes()[i]) &&
                !isDynamic(have.parameterTypes()[i])) {
                return false;
            }
        }
        return isDynamic(want.returnType()) || isDynamic(have.returnType()) ||
               *want.returnType() == *have.returnType();
    }
    return program_.relations->isAssignable(target, source);
}

// Judges a bound at once only when the relations exist and no declaration, extension or callable
// is the current context. Otherwise assignable would lack either the relation or the bounds of the
// parameters in scope, so the check is queued with a copy of its context.
void Checker::requireWithinBound(std::size_t file, NodeId node, CoreTypePtr bound, CoreTypePtr argument,
                                 std::string message) {
    if (!program_.relations || boundContext_.declaration >= 0 ||
        boundContext_.extension >= 0 || boundContext_.callable >= 0) {
        // The message is already finished text, so it keeps the parameter names that were in view
        // when the type was resolved.
        pendingBounds_.push_back({file, node, std::move(bound), std::move(argument), std::move(message), boundContext_});
        return;
    }
    if (!assignable(bound, argument)) {
        report(file, node, DiagnosticCode::TypeArgumentBound, std::move(message));
    }
}

// Call this once program_.relations is set, because assignable uses it without a test.
void Checker::checkPendingBounds() {
    for (const PendingBound& pending : pendingBounds_) {
        // Replaced for every entry: index 0 in one context and index 0 in the next are different
        // parameters.
        bounds_ = boundsOf(pending.context);
        if (!assignable(pending.bound, pending.argument)) {
            report(pending.file, pending.node, DiagnosticCode::TypeArgumentBound, pending.message);
        }
    }
    pendingBounds_.clear();
    // Leaves no bounds behind, so a later check can't read those of the last queued context.
    bounds_.clear();
}

// Collects bounds under the same indices that scopeOfCallable gives to names. In a type with two
// parameters, a method's first own parameter has index 2. Parameters without a bound get no entry,
// which assignable reads as unbounded.
std::unordered_map<std::int32_t, CoreTypePtr> Checker::boundsOf(const BoundContext& context) const {
    std::unordered_map<std::int32_t, CoreTypePtr> bounds;
    const auto add = [&](const std::vector<TypeParameterInfo>& parameters, std::int32_t first) {
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            if (parameters[i].bound) {
                bounds[first + static_cast<std::int32_t>(i)] = parameters[i].bound;
            }
        }
    };
    std::int32_t declaration = context.declaration;
    std::int32_t extension = context.extension;
    if (context.callable >= 0) {
        const CallableInfo& callable = program_.callables[static_cast<std::size_t>(context.callable)];
        // A callable brings its own owner and extension, which replace whatever the context named.
        declaration = callable.owner;
        extension = callable.extension;
        add(callable.typeParameters, callable.ownerTypeParameterCount);
    }
    // An owning declaration takes precedence over an extension; only one of them can hold the
    // indices that start at 0.
    if (declaration >= 0) {
        add(program_.types[static_cast<std::size_t>(declaration)].typeParameters, 0);
    } else if (extension >= 0) {
        add(program_.extensions[static_cast<std::size_t>(extension)].typeParameters, 0);
    }
    return bounds;
}

CoreTypePtr Checker::nonNull(const CoreTypePtr& type) {
    if (!type || !type->isNullable()) {
        return type;
    }
    return core::CoreTypeRelations::nonNullable(type);
}

// Replaces parameters by index from the bindings. An index with no binding stays a parameter, so a
// partly inferred type can be substituted before all its bindings are known.
CoreTypePtr Checker::substituteAll(const CoreTypePtr& type, const Bindings& bindings) {
    if (!type) {
        return type;
    }
    return type->substitute([&](std::int32_t index) -> CoreTypePtr {
        const auto found = bindings.find(index);
        if (found != bindings.end()) {
            return found->second;
        }
        return CoreType::Parameter::make(index, CoreNullability::NON_NULL);
    });
}

// The same by position: index i takes arguments[i], and an index past the end stays a parameter.
// Filling in defaults relies on this, since the list is still growing then.
CoreTypePtr Checker::substituteArguments(const CoreTypePtr& type, const std::vector<CoreTypePtr>& arguments) {
    if (!type) {
        return type;
    }
    return type->substitute([&](std::int32_t index) -> CoreTypePtr {
        if (index >= 0 && static_cast<std::size_t>(index) < arguments.size()) {
            return arguments[static_cast<std::size_t>(index)];
        }
        return CoreType::Parameter::make(index, CoreNullability::NON_NULL);
    });
}

// Tells whether a parameter still open to inference occurs at any depth. Indices below
// inferenceBase are ordinary declared parameters and don't count.
bool Checker::mentionsInference(const CoreTypePtr& type) {
    if (!type) {
        return false;
    }
    switch (type->kind()) {
        case CoreType::Kind::Parameter: return type->as<CoreType::Parameter>().index() >= inferenceBase;
        case CoreType::Kind::Declared:
            for (const CoreTypePtr& argument : type->as<CoreType::Declared>().arguments()) {
                if (mentionsInference(argument)) {
                    return true;
                }
            }
            return false;
        case CoreType::Kind::Function: {
            const auto& function = type->as<CoreType::Function>();
            if (mentionsInference(function.returnType())) {
                return true;
            }
            for (const CoreTypePtr& parameter : function.parameterTypes()) {
                if (mentionsInference(parameter)) {
                    return true;
                }
            }
            return false;
        }
        case CoreType::Kind::Reference: return mentionsInference(type->as<CoreType::Reference>().target());
        case CoreType::Kind::Special: return false;
    }
    return false;
}

// Views a type as one of its supertypes, with arguments as that supertype sees them. The callers
// here take an empty result to mean there is no such supertype. When the declaration already
// matches, the answer is the type itself without its nullable mark, and the relations aren't
// needed.
CoreTypePtr Checker::supertypeOf(const CoreTypePtr& type, std::int32_t declaration) const {
    if (declarationOf(type) == declaration) {
        return nonNull(type);
    }
    return program_.relations->view(type, program_.types[static_cast<std::size_t>(declaration)].id);
}

// Walks breadth first, appending parents to the list it is reading. Each declaration is visited
// once, with the arguments of the first path that reached it, so shared or circular ancestors
// don't repeat or loop. A visitor returning false ends the walk; builtins in the queue are
// skipped.
void Checker::walkSupertypes(std::vector<CoreTypePtr> queue,
                             const std::function<bool(std::int32_t, const std::vector<CoreTypePtr>&)>& visit) const {
    std::set<std::int32_t> visited;
    for (std::size_t next = 0; next < queue.size(); ++next) {
        // Copied on purpose: the push_back calls below may move the queue's storage, and both a
        // reference to the element and the arguments read through it must outlive that.
        const CoreTypePtr type = queue[next];
        const std::int32_t index = declarationOf(type);
        if (index < 0 || !visited.insert(index).second) {
            continue;
        }
        const auto& arguments = type->as<CoreType::Declared>().arguments();
        if (!visit(index, arguments)) {
            return;
        }
        const TypeDeclaration& declaration = program_.types[static_cast<std::size_t>(index)];
        if (declaration.parent) {
            // A parent is written in terms of its child's parameters: if B's parent is A<Parameter
            // 0>, then B<X> queues A<X>.
            queue.push_back(substituteArguments(declaration.parent, arguments));
        }
        for (const CoreTypePtr& parent : declaration.interfaces) {
            queue.push_back(substituteArguments(parent, arguments));
        }
    }
}

// Matches a template against an actual type and records what the open parameters must be. Shapes
// that don't fit are skipped without a report, and dynamic or null actuals teach nothing, so a
// parameter may be left without a binding.
void Checker::infer(const CoreTypePtr& templateType, const CoreTypePtr& actual, Bindings& bindings) {
    if (!templateType || !actual || isDynamic(actual) || isSpecial(actual, CoreType::SpecialKind::NULL_)) {
        return;
    }
    switch (templateType->kind()) {
        case CoreType::Kind::Parameter: {
            const auto& parameter = templateType->as<CoreType::Parameter>();
            if (parameter.index() < inferenceBase) {
                return;
            }
            // The template's own mark accounts for the null: T? against X? binds T to X, while a
            // plain T against X? binds X?.
            CoreTypePtr bound = parameter.nullability() == CoreNullability::NULLABLE ? nonNull(actual) : actual;
            // The first binding wins and later ones are ignored, so the order of the calls
            // matters: T matched with A and then with B stays A.
            bindings.try_emplace(parameter.index(), std::move(bound));
            return;
        }
        case CoreType::Kind::Declared: {
            CoreTypePtr seen = actual;
            const std::int32_t declaration = declarationOf(templateType);
            // For a user type the actual is first viewed as the template's declaration, so a
            // subtype can supply its supertype's arguments. Builtins must have the same name.
            if (declaration >= 0) {
                seen = supertypeOf(actual, declaration);
            } else if (builtinName(templateType) != builtinName(actual)) {
                return;
            }
            if (!seen || !seen->is<CoreType::Declared>()) {
                return;
            }
            const auto& want = templateType->as<CoreType::Declared>().arguments();
            const auto& have = seen->as<CoreType::Declared>().arguments();
            for (std::size_t i = 0; i < want.size() && i < have.size(); ++i) {
                infer(want[i], have[i], bindings);
            }
            return;
        }
        case CoreType::Kind::Function: {
            if (!actual->is<CoreType::Function>()) {
                return;
            }
            const auto& want = templateType->as<CoreType::Function>();
            const auto& have = actual->as<CoreType::Function>();
            infer(want.returnType(), have.returnType(), bindings);
            for (std::size_t i = 0; i < want.parameterTypes().size() && i < have.parameterTypes().size(); ++i) {
                infer(want.parameterTypes()[i], have.parameterTypes()[i], bindings);
            }
            return;
        }
        case CoreType::Kind::Reference:
        case CoreType::Kind::Special: return;
    }
}

// Returns the element type and fills in how for the chosen form of iteration. When the type can't
// be iterated the result is nullptr and how is left untouched.
CoreTypePtr Checker::iterableElement(const CoreTypePtr& type, Resolution& how) {
    const std::string name = builtinName(type);
    if (!name.empty()) {
        const auto* definition = contracts_.type(name);
        if (definition != nullptr && definition->iterable()) {
            // Ties the contract's parameter identities to the actual arguments so that fromAbi can
            // work out the element: a contract with parameter E and element type E, used with
            // argument X, gives X.
            std::map<std::string, CoreTypePtr> names;
            const auto& parameters = definition->symbol().typeParameters();
            const auto& arguments = type->as<CoreType::Declared>().arguments();
            for (std::size_t i = 0; i < parameters.size() && i < arguments.size(); ++i) {
                names[parameters[i].type().identity()] = arguments[i];
            }
            how = {.kind = TargetKind::Iteration, .builtinType = name, .intrinsic = definition->iterable()->intrinsic()};
            return fromAbi(definition->iterable()->elementType(), names);
        }
    }
    // Everything else through std.core.Iterable.
    const auto* iterable = lookupInPackage("std.core", "Iterable");
    if (iterable != nullptr) {
        for (const Symbol& symbol : *iterable) {
            if (symbol.kind == Symbol::Kind::Type) {
                if (const CoreTypePtr seen = supertypeOf(type, symbol.index)) {
                    // Relies on Iterable having at least one type argument, its first being the
                    // element; at() throws if there are none.
                    const CoreTypePtr element = seen->as<CoreType::Declared>().arguments().at(0);
                    how = {.kind = TargetKind::Iteration, .declaration = symbol.index, .typeArguments = {element}};
                    return element;
                }
            }
        }
    }
    return nullptr;
}

// Renders a type much as it is written in source. Parameters hold only indices, so their names
// come from shownInference_ and shownScope_; without a matching entry they print as an underscore.
std::string Checker::show(const CoreTypePtr& type) const {
    if (!type) {
        return "_";
    }
    const auto suffix = [&] { return type->isNullable() ? std::string("?") : std::string(); };
    switch (type->kind()) {
        case CoreType::Kind::Special:
            switch (type->as<CoreType::Special>().specialKind()) {
                case CoreType::SpecialKind::VOID: return "Void";
                case CoreType::SpecialKind::NULL_: return "null";
                case CoreType::SpecialKind::DYNAMIC: return "_";  // not known here (it failed, or is left open)
                case CoreType::SpecialKind::EXISTENTIAL: return "?";  // as a wildcard argument is written
            }
            return "_";
        case CoreType::Kind::Parameter: {
            const std::int32_t index = type->as<CoreType::Parameter>().index();
            std::string name = "_";
            if (index >= inferenceBase) {
                // Inference parameters are named by their distance from inferenceBase: the one at
                // inferenceBase + 1 takes the second entry of shownInference_.
                const auto own = static_cast<std::size_t>(index - inferenceBase);
                if (shownInference_ != nullptr && own < shownInference_->size()) {
                    name = (*shownInference_)[own].name;
                }
            } else if (shownScope_ != nullptr) {
                // Searched from the end, so if two entries share an index the one added last gives
                // the name.
                for (auto it = shownScope_->names.rbegin(); it != shownScope_->names.rend(); ++it) {
                    if (it->second == index) {
                        name = it->first;
                        break;
                    }
                }
            }
            return name + suffix();
        }
        case CoreType::Kind::Reference: return "&" + show(type->as<CoreType::Reference>().target());
        case CoreType::Kind::Function: {
            const auto& function = type->as<CoreType::Function>();
            std::string text = "Function<" + show(function.returnType()) + "(";
            for (std::size_t i = 0; i < function.parameterTypes().size(); ++i) {
                text += (i == 0 ? "" : ", ") + show(function.parameterTypes()[i]);
            }
            return text + ")>" + suffix();
        }
        case CoreType::Kind::Declared: {
            const auto& declared = type->as<CoreType::Declared>();
            const std::int32_t declaration = declarationOf(type);
            std::string text = declaration >= 0 ? program_.types[static_cast<std::size_t>(declaration)].name
                                                : builtinName(type);
            if (!declared.arguments().empty()) {
                text += "<";
                for (std::size_t i = 0; i < declared.arguments().size(); ++i) {
                    text += (i == 0 ? "" : ", ") + show(declared.arguments()[i]);
                }
                text += ">";
            }
            return text + suffix();
        }
    }
    return "?";
}

// Text for use within a sentence: "an Int", "a String", "a nullable String", or plain "null". The
// nullable mark is removed before printing so that it isn't shown twice. Only capital vowels take
// "an".
std::string Checker::described(const CoreTypePtr& type) const {
    if (isSpecial(type, CoreType::SpecialKind::NULL_)) {
        return "null";
    }
    if (type && type->isNullable()) {
        return "a nullable " + show(nonNull(type));
    }
    const std::string text = show(type);
    const bool vowel = !text.empty() && std::string_view("AEIOU").find(text.front()) != std::string_view::npos;
    return (vowel ? "an " : "a ") + text;
}

// Starts from a copy of the owner's or extension's scope and appends the callable's own
// parameters, numbered after the owner's. A callable with neither starts from an empty scope.
TypeScope Checker::scopeOfCallable(std::int32_t index) const {
    const CallableInfo& callable = program_.callables[static_cast<std::size_t>(index)];
    TypeScope scope;
    if (callable.owner >= 0) {
        scope = declarationScopes_[static_cast<std::size_t>(callable.owner)];
    } else if (callable.extension >= 0) {
        scope = extensionScopes_[static_cast<std::size_t>(callable.extension)];
    }
    for (std::size_t i = 0; i < callable.typeParameters.size(); ++i) {
        scope.names.emplace_back(callable.typeParameters[i].name,
                                 callable.ownerTypeParameterCount + static_cast<std::int32_t>(i));
    }
    return scope;
}

std::string Checker::signatureText(std::int32_t index) {
    const CallableInfo& callable = program_.callables[static_cast<std::size_t>(index)];
    // The scope is a named local declared before names because names is given its address, and the
    // show calls below need the parameter names it holds.
    const TypeScope scope = scopeOfCallable(index);
    const ShownNames names(*this, &scope);
    std::string text = "fun " + callable.name;
    if (!callable.typeParameters.empty()) {
        text += "<";
        for (std::size_t i = 0; i < callable.typeParameters.size(); ++i) {
            text += (i == 0 ? "" : ", ") + callable.typeParameters[i].name;
        }
        text += ">";
    }
    text += "(";
    for (std::size_t i = 0; i < callable.parameters.size(); ++i) {
        text += (i == 0 ? "" : ", ") + callable.parameters[i].name + ": " + show(callable.parameters[i].type);
    }
    text += ")";
    // A Void result is left out, so the text ends at the parameter list; otherwise it reads like
    // "fun map<R>(f: Function<R(T)>): List<R>".
    if (!isVoid(callable.result)) {
        text += ": " + show(callable.result);
    }
    return text;
}

}  // namespace vesk::compiler::check::detail
