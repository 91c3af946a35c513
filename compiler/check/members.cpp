/*
 * Resolves names and calls against types: first which member a receiver offers, then the signature
 * that one call sees. A found member carries owner arguments, the types that stand for its owner's
 * type parameters, and the signature builders take such a list to turn declared types into the
 * types of the call. A callable's own type parameters become inference parameters instead.
 * Function and constructor lookup return one signature per candidate and leave the choice to the
 * caller. Lookups on user types share memberCache_, which is indexed like program_.types, so the
 * list of types has to be complete before the first lookup.
 */
#include <algorithm>
#include <set>

#include "compiler/check/checker_internal.hpp"

// Members of types (user, built-in, extensions, type parameters), the
// signatures of callables as one call sees them, functions by name and
// constructors.
namespace vesk::compiler::check::detail {

// The order of the search is the precedence: user declarations, then the built-in contract, then
// extensions, and the first hit is returned. An extension therefore cannot shadow a member the
// type already has. A null or dynamic receiver gives Kind::None, as does a name found nowhere, and
// no diagnostic is made here.
Checker::FoundMember Checker::findMember(const CoreTypePtr& receiverType, std::string_view name) {
    FoundMember found;
    // Nullability is stripped before the search, so the result does not tell a nullable receiver
    // from a plain one.
    const CoreTypePtr receiver = nonNull(receiverType);
    if (!receiver || isDynamic(receiver)) {
        return found;
    }
    // A type parameter has the members of its bound.
    if (receiver->is<CoreType::Parameter>()) {
        // Going through findMember again, rather than looking at the bound directly, also covers a
        // bound that is itself a type parameter. A parameter without a bound is treated as `Any`.
        const auto bound = bounds_.find(receiver->as<CoreType::Parameter>().index());
        return bound == bounds_.end() ? findMember(builtinType("Any", {}), name) : findMember(bound->second, name);
    }
    // User types: the type, then its parent and interfaces, breadth first; the answer per declaration and
    // name is kept over its own type parameters, so a deep chain is walked once per name.
    if (const std::int32_t declaration = declarationOf(receiver); declaration >= 0) {
        found = declaredMember(declaration, name);
        const auto& arguments = receiver->as<CoreType::Declared>().arguments();
        // The answer is phrased over the declaration's own parameters and is made concrete here.
        // For a `Box<T>` and a receiver `Box<Int>`, the list [T] becomes [Int]. `found` is a copy,
        // so the cached answer stays generic and serves other receivers too.
        for (CoreTypePtr& argument : found.ownerArguments) {
            argument = substituteArguments(argument, arguments);
        }
        // A miss does not end the search: an extension may still add the name to a user type.
        if (found.kind != FoundMember::Kind::None) {
            return found;
        }
    }
    // A function type has the members of the built-in `Function<Signature>`, its signature the type itself.
    const bool function = receiver->is<CoreType::Function>();
    const std::string builtin = function ? std::string("Function") : builtinName(receiver);
    if (!builtin.empty()) {
        const auto* definition = contracts_.type(builtin);
        const auto& members = definition->members();
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (members[i].symbol().name() == name) {
                found.kind = members[i].symbol().kind() == abi::BuiltinContracts::SymbolKind::FIELD
                                 ? FoundMember::Kind::BuiltinField
                                 : FoundMember::Kind::BuiltinMethod;
                // The index is the position in the contract's member list, and the first member of
                // that name is taken.
                found.index = static_cast<std::int32_t>(i);
                found.builtinType = builtin;
                found.ownerArguments =
                    function ? std::vector<CoreTypePtr>{receiver} : receiver->as<CoreType::Declared>().arguments();
                return found;
            }
        }
    }
    // Extensions whose target the receiver matches.
    for (std::size_t index = 0; index < program_.extensions.size(); ++index) {
        const ExtensionDeclaration& extension = program_.extensions[index];
        core::CoreTypeRelations::Bindings bindings;
        // An extension with no target or a dynamic one is skipped before matching, so it
        // contributes members to no receiver.
        if (!extension.target || isDynamic(extension.target) ||
            !core::CoreTypeRelations::matchTemplate(extension.target, receiver, bindings)) {
            continue;
        }
        std::vector<CoreTypePtr> arguments;
        // Bindings are keyed by parameter number and become a list in declaration order. A
        // parameter the target did not bind gets the dynamic type, so that later positions stay
        // aligned: with two parameters and only number 0 bound to `Int`, the list is [Int,
        // dynamic].
        for (std::size_t i = 0; i < extension.typeParameters.size(); ++i) {
            const auto bound = bindings.find(static_cast<std::int32_t>(i));
            arguments.push_back(bound == bindings.end() ? dynamicType() : bound->second);
        }
        for (std::size_t i = 0; i < extension.properties.size(); ++i) {
            if (extension.properties[i].name == name) {
                // The declaration is -1 because the member belongs to no user type; the last value
                // names the extension instead. Properties are tried before methods, so a property
                // hides methods of the same name in this extension.
                return {FoundMember::Kind::Property, -1, static_cast<std::int32_t>(i), {}, arguments, {},
                        static_cast<std::int32_t>(index)};
            }
        }
        std::vector<std::int32_t> methods;
        for (const std::int32_t method : extension.methods) {
            if (program_.callables[static_cast<std::size_t>(method)].name == name) {
                methods.push_back(method);
            }
        }
        // All overloads of the name in this extension are returned together. Extensions further
        // down the list are not consulted, so overloads are not merged across extensions.
        if (!methods.empty()) {
            return {FoundMember::Kind::Method, -1, -1, std::move(methods), arguments, {}, static_cast<std::int32_t>(index)};
        }
    }
    return found;
}

// Returns the member as seen from `declaration`, with owner arguments over that declaration's own
// type parameters. The upward loop stops at a cached answer or at the first declaration that needs
// a full walk, and the downward loop translates that answer for each child passed on the way.
Checker::FoundMember Checker::declaredMember(std::int32_t declaration, std::string_view name) {
    // The cache gets one slot per user type on first use and is not resized afterwards, so a type
    // added later would have no slot.
    if (memberCache_.empty()) {
        memberCache_.resize(program_.types.size());
    }
    // Up the parent chain while a declaration has only a parent (its search is then its own names, then
    // its parent's search) and neither declares nor has the answer; then back down, filling the cache.
    std::vector<std::int32_t> chain;
    std::int32_t at = declaration;
    FoundMember found;
    for (;;) {
        auto& cache = memberCache_[static_cast<std::size_t>(at)];
        // Misses are cached as well, as Kind::None, so an unknown name is also searched once per
        // declaration.
        if (const auto known = cache.find(name); known != cache.end()) {
            found = known->second;
            break;
        }
        const TypeDeclaration& info = program_.types[static_cast<std::size_t>(at)];
        const std::int32_t parent = declarationOf(info.parent);
        // A type with interfaces needs the breadth-first walk, since the parent's answer alone
        // could miss or misorder a member. The size test ends the climb when the parents form a
        // cycle: with two types extending each other, the chain stops growing at three entries.
        if (!info.interfaces.empty() || parent < 0 || declaredName(at, name) != nullptr ||
            chain.size() > program_.types.size()) {
            walkSupertypes({selfType(at)}, [&](std::int32_t index, const std::vector<CoreTypePtr>& arguments) {
                const DeclaredName* declared = declaredName(index, name);
                // Returning true keeps the walk going, and false stops it at the nearest supertype
                // that has the name.
                if (declared == nullptr) {
                    return true;
                }
                // Within one declaration a field wins over a property, and a property over
                // methods. The arguments given by the walk express this supertype's parameters in
                // terms of `at`.
                if (declared->field >= 0) {
                    found = {FoundMember::Kind::Field, index, declared->field, {}, arguments, {}, -1};
                } else if (declared->property >= 0) {
                    found = {FoundMember::Kind::Property, index, declared->property, {}, arguments, {}, -1};
                } else if (!declared->methods.empty()) {
                    found = {FoundMember::Kind::Method, index, -1, declared->methods, arguments, {}, -1};
                }
                return found.kind == FoundMember::Kind::None;
            });
            cache.emplace(std::string(name), found);
            break;
        }
        chain.push_back(at);
        at = parent;
    }
    // The order matters: the declaration nearest to the answer comes last in the chain and must be
    // translated first. For C extends B extends A with the answer at A, it is rewritten for B,
    // stored, and only then rewritten for C.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        // `found` is over the parent's parameters: seen from the child, through its `extends` arguments.
        const auto& parentArguments = program_.types[static_cast<std::size_t>(*it)].parent->as<CoreType::Declared>().arguments();
        // With `B<T>` extending `A<List<T>>`, an owner argument that is A's first parameter
        // becomes `List<T>` over B's T. A miss has no owner arguments, so it passes down
        // unchanged.
        for (CoreTypePtr& argument : found.ownerArguments) {
            argument = substituteArguments(argument, parentArguments);
        }
        memberCache_[static_cast<std::size_t>(*it)].emplace(std::string(name), found);
    }
    return found;
}

// Builds the signature of a user callable for one call. Owner parameters are replaced by
// `ownerArguments`, and the callable's own parameters by inference parameters.
Signature Checker::signatureOf(std::int32_t index, const std::vector<CoreTypePtr>& ownerArguments) {
    const CallableInfo& callable = program_.callables[static_cast<std::size_t>(index)];
    const std::int32_t ownerCount = callable.ownerTypeParameterCount;
    const auto instantiate = [&](const CoreTypePtr& type) -> CoreTypePtr {
        // Absent types stay null, which is how a type parameter without a bound or default comes
        // through.
        if (!type) {
            return type;
        }
        return type->substitute([&](std::int32_t parameter) -> CoreTypePtr {
            // Parameter numbers count the owner's parameters first, then the callable's own. With
            // an owner count of 2, parameter 1 is ownerArguments[1] and parameter 3 becomes
            // inference parameter 1. An owner argument that was not supplied becomes dynamic.
            if (parameter < ownerCount) {
                return static_cast<std::size_t>(parameter) < ownerArguments.size()
                           ? ownerArguments[static_cast<std::size_t>(parameter)]
                           : dynamicType();
            }
            return inferenceParameter(static_cast<std::size_t>(parameter - ownerCount));
        });
    };
    Signature signature;
    for (const ParameterInfo& parameter : callable.parameters) {
        signature.parameters.push_back({parameter.name, instantiate(parameter.type), parameter.hasDefault, parameter.node});
    }
    signature.result = instantiate(callable.result);
    for (const TypeParameterInfo& parameter : callable.typeParameters) {
        signature.typeParameters.push_back(
            {parameter.name, instantiate(parameter.bound), instantiate(parameter.defaultType), parameter.node});
    }
    // The role is tested before `owner` is used as an index into the types, so functions and
    // constructors never reach that access.
    const bool method = callable.role == CallableRole::Method;
    const bool inInterface =
        method && program_.types[static_cast<std::size_t>(callable.owner)].kind == DeclarationKind::Interface;
    const bool inClass = method && program_.types[static_cast<std::size_t>(callable.owner)].kind == DeclarationKind::Class;
    // A method owned by neither a class nor an interface gets both call flags false.
    signature.target = {.kind = method ? TargetKind::Method
                                       : (callable.role == CallableRole::Constructor ? TargetKind::Constructor
                                                                                     : TargetKind::Function),
                        .declaration = callable.owner,
                        .callable = index,
                        .virtualCall = inClass,
                        // A private interface method is no requirement: it is called directly.
                        .interfaceCall = inInterface && !callable.isPrivate};
    return signature;
}

// Does for a contract symbol what signatureOf does for a user callable, but contract types name
// their parameters by identity, so the substitution goes through a map instead of numbers.
Signature Checker::builtinSignature(const abi::BuiltinContracts::TypeDefinition& type,
                                    const abi::BuiltinContracts::Symbol& symbol,
                                    const std::vector<CoreTypePtr>& ownerArguments) {
    std::map<std::string, CoreTypePtr> names;
    const auto& parameters = type.symbol().typeParameters();
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        // Owner parameters without a supplied argument are left to inference under their own
        // position.
        names[parameters[i].type().identity()] =
            i < ownerArguments.size() ? ownerArguments[i] : inferenceParameter(i);
    }
    Signature signature;
    for (std::size_t i = 0; i < symbol.typeParameters().size(); ++i) {
        const auto& parameter = symbol.typeParameters()[i];
        if (names.contains(parameter.type().identity())) {
            continue;  // a type method's parameter is the type's own
        }
        // Numbering follows the parameters kept so far, not the loop index. If a symbol lists [T,
        // R] and T is the type's own, R gets number 0.
        names[parameter.type().identity()] = inferenceParameter(signature.typeParameters.size());
        signature.typeParameters.push_back({parameter.name(), nullptr, nullptr, absentNode});
    }
    for (std::size_t i = 0; i < signature.typeParameters.size(); ++i) {
        const auto& parameter = symbol.typeParameters()[i];
        if (parameter.upperBound()) {
            signature.typeParameters[i].bound = fromAbi(*parameter.upperBound(), names);
        }
    }
    signature.result = fromAbi(symbol.type(), names);
    // A field's operations check their receiver and value against the field at run time: where a wildcard
    // stands for its owner or value type, a parameter takes any value.
    if (type.symbol().name() == "Field") {
        // This must come after the result is converted and before the parameters are: the result
        // keeps the wildcard, while parameters see nullable `Any`.
        for (auto& [identity, argument] : names) {
            if (isSpecial(argument, CoreType::SpecialKind::EXISTENTIAL)) {
                argument = builtinType("Any", {})->asNullable();
            }
        }
    }
    for (const auto& parameter : symbol.parameters()) {
        signature.parameters.push_back({parameter.name(), fromAbi(parameter.type(), names), parameter.hasDefault(), absentNode});
    }
    return signature;
}

// Collects the visible overloads of a top-level name. An empty list means none was found, and
// nothing is reported.
std::vector<Signature> Checker::functionsNamed(Body& body, std::string_view name) {
    std::vector<Signature> candidates;
    if (const auto* symbols = lookupTopLevel(body.file, name)) {
        for (const Symbol& symbol : *symbols) {
            if (symbol.kind == Symbol::Kind::Function && visibleIn(symbol, body.file) &&
                program_.callables[static_cast<std::size_t>(symbol.index)].role != CallableRole::Constant) {
                candidates.push_back(signatureOf(symbol.index, {}));
            }
        }
    }
    return candidates;
}

// Returns the constructors that `body` may call on `type`. Each empty result has already been
// reported at `at`, so a caller need not report it again.
std::vector<Signature> Checker::constructorsOf(const CoreTypePtr& type, Body& body, NodeId at) {
    std::vector<Signature> candidates;
    if (!type->is<CoreType::Declared>()) {
        report(body.file, at, DiagnosticCode::NotCallable, show(type) + " has no constructor");
        return candidates;
    }
    const std::int32_t index = declarationOf(type);
    const auto& arguments = type->as<CoreType::Declared>().arguments();
    // Arguments that still mention inference parameters mean the call has to work them out. In
    // that case the signatures list the type's parameters; with given arguments the list stays
    // empty.
    const bool inferred = std::any_of(arguments.begin(), arguments.end(), mentionsInference);
    if (index >= 0) {
        const TypeDeclaration& declaration = program_.types[static_cast<std::size_t>(index)];
        if (declaration.kind == DeclarationKind::Interface || declaration.kind == DeclarationKind::Enum) {
            report(body.file, at, DiagnosticCode::NotCallable,
                   "'" + declaration.name + "' cannot be made by a call" +
                       (declaration.kind == DeclarationKind::Enum ? ": name a variant" : ""));
            return candidates;
        }
        std::vector<TypeParameterInfo> typeParameters;
        if (inferred) {
            for (const TypeParameterInfo& parameter : declaration.typeParameters) {
                typeParameters.push_back({parameter.name, substituteArguments(parameter.bound, arguments),
                                          substituteArguments(parameter.defaultType, arguments), parameter.node});
            }
        }
        // Without a declared constructor there is one parameter per field of this declaration, in
        // order, and an initializer makes the parameter optional. Fields `x` and `y = 0` can thus
        // be filled with one or two arguments. A declared constructor turns this off even when it
        // is private.
        if (declaration.constructors.empty()) {
            Signature implicit;
            for (const FieldInfo& field : declaration.fields) {
                implicit.parameters.push_back({field.name, substituteArguments(field.type, arguments), field.hasInitializer,
                                               field.node});
            }
            implicit.result = type;
            implicit.typeParameters = typeParameters;
            implicit.target = {.kind = TargetKind::Constructor, .declaration = index};
            candidates.push_back(std::move(implicit));
        }
        for (const std::int32_t constructor : declaration.constructors) {
            const CallableInfo& callable = program_.callables[static_cast<std::size_t>(constructor)];
            // Private constructors are candidates just for bodies owned by the same declaration.
            if (callable.isPrivate && body.owner != index) {
                continue;
            }
            Signature signature = signatureOf(constructor, arguments);
            // The result is the type as written at the call, and the type parameters are those of
            // the type, replacing whatever signatureOf derived from the callable.
            signature.result = type;
            signature.typeParameters = typeParameters;
            candidates.push_back(std::move(signature));
        }
        if (candidates.empty()) {
            report(body.file, at, DiagnosticCode::NotVisible,
                   "the constructors of '" + declaration.name + "' are private");
        }
        return candidates;
    }
    const std::string name = builtinName(type);
    const auto* definition = name.empty() ? nullptr : contracts_.type(name);
    if (definition == nullptr || !definition->constructor()) {
        report(body.file, at, DiagnosticCode::NotCallable, show(type) + " has no constructor");
        return candidates;
    }
    // A constructor is not a member symbol, so a temporary one is made from its parameters to
    // reuse builtinSignature. It declares no type parameters, which is why they are added below
    // when they have to be inferred.
    const abi::BuiltinContracts::Symbol symbol(name, abi::BuiltinContracts::SymbolKind::TYPE, definition->symbol().type(),
                                               {}, definition->constructor()->parameters(), "");
    Signature signature = builtinSignature(*definition, symbol, arguments);
    signature.result = type;
    if (inferred) {
        for (const auto& parameter : definition->symbol().typeParameters()) {
            signature.typeParameters.push_back({parameter.name(), nullptr, nullptr, absentNode});
        }
    }
    signature.target = {.kind = TargetKind::BuiltinConstructor, .builtinType = name,
                        .intrinsic = definition->constructor()->intrinsic()};
    candidates.push_back(std::move(signature));
    return candidates;
}

}  // namespace vesk::compiler::check::detail
