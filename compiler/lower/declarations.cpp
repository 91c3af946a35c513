/*
 * Turns checked declarations into core definitions and hands each to add with its id, role and
 * origin. Types become aggregates, interfaces or enums, extensions and contract conformances
 * become witness lists, and callables become bodies. A body goes through its own BodyLowering in a
 * fixed order: type parameters in scope, the receiver or the `this` parameter, the declared
 * parameters, the reified types, the block, and finish last. Definitions name one another by link,
 * so an aggregate can point at a constructor that is added separately. Type parameters are known
 * by index alone, the owner's first and a callable's own after them.
 */
#include <functional>
#include <set>

#include "base/failure.hpp"
#include "compiler/lower/lowering.hpp"
#include "core/identity/authored_key.hpp"

namespace vesk::compiler::lower::detail {
namespace {

using check::CallableRole;
using check::DeclarationKind;
using core::CoreType;

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a DeclarationKind is added. Until it gets a case, such a kind falls through to IDENTITY.
core::CoreValueCategory categoryOf(DeclarationKind kind) {
    switch (kind) {
        case DeclarationKind::Class:
        case DeclarationKind::Annotation: return core::CoreValueCategory::IDENTITY;
        case DeclarationKind::Struct:
        case DeclarationKind::Enum: return core::CoreValueCategory::VALUE;
        case DeclarationKind::Interface: return core::CoreValueCategory::POLYMORPHIC;
    }
    return core::CoreValueCategory::IDENTITY;
}

// Rewrites a type written in a declaration's own parameters into one written in the given
// arguments. With the single argument String, parameter 0 becomes String, while parameter 1 has no
// argument and stays parameter 1. An empty argument list therefore leaves each parameter under its
// own index.
CoreTypePtr substituted(const CoreTypePtr& type, const std::vector<CoreTypePtr>& arguments) {
    return type->substitute([&](std::int32_t index) -> CoreTypePtr {
        if (index >= 0 && static_cast<std::size_t>(index) < arguments.size()) {
            return arguments[static_cast<std::size_t>(index)];
        }
        return CoreType::Parameter::make(index, core::CoreNullability::NON_NULL);
    });
}

const std::vector<CoreTypePtr>& argumentsOf(const CoreTypePtr& type) {
    // The static empty vector gives the function something to return by reference when the type is
    // null or is not a declared type, so callers need no test of their own.
    static const std::vector<CoreTypePtr> none;
    return type && type->is<CoreType::Declared>() ? type->as<CoreType::Declared>().arguments() : none;
}

CoreTypePtr voidType() { return CoreType::Special::make(CoreType::SpecialKind::VOID); }

}  // namespace

// The declaration applied to its own parameters: a type with two parameters yields itself over
// parameters 0 and 1. Bodies and signatures use it as the type of `this`, and dispatch uses it as
// the receiver type that subclasses later substitute into.
CoreTypePtr Lowering::selfType(std::int32_t declaration) const {
    const TypeDeclaration& info = type(declaration);
    std::vector<CoreTypePtr> arguments;
    for (std::size_t i = 0; i < info.typeParameters.size(); ++i) {
        arguments.push_back(CoreType::Parameter::make(static_cast<std::int32_t>(i), core::CoreNullability::NON_NULL));
    }
    return CoreType::Declared::make(core::CoreTypeConstructor::User::make(typeLink(declaration)), std::move(arguments),
                                    categoryOf(info.kind), core::CoreNullability::NON_NULL);
}

// The first argument is the index of the first parameter produced. A method with one type
// parameter on a type with two passes 2, so its own parameter becomes index 2 and cannot be
// mistaken for one of the type's.
std::vector<core::CoreTypeParameter> Lowering::typeParameters(const std::vector<check::TypeParameterInfo>& parameters,
                                                              std::int32_t first) {
    std::vector<core::CoreTypeParameter> result;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        // A missing bound or default must become an empty optional, not an optional that holds a
        // null type, hence the tests before the assignments.
        std::optional<CoreTypePtr> bound;
        std::optional<CoreTypePtr> fallback;
        if (parameters[i].bound) {
            bound = parameters[i].bound;
        }
        if (parameters[i].defaultType) {
            fallback = parameters[i].defaultType;
        }
        result.emplace_back(first + static_cast<std::int32_t>(i), bound, fallback);
    }
    return result;
}

// Lists the type parameters a body can mention, outer ones first. For a method `m<U>` on `Box<T>`
// this is index 0 for T and index 1 for U. The list has no gap or overlap as long as
// ownerTypeParameterCount equals the number of outer parameters. A callable with neither owner nor
// extension gets just its own.
std::vector<core::CoreTypeParameter> Lowering::scopeTypeParameters(const CallableInfo& info) const {
    std::vector<core::CoreTypeParameter> all;
    if (info.owner >= 0) {
        all = typeParameters(type(info.owner).typeParameters, 0);
    } else if (info.extension >= 0) {
        all = typeParameters(program_.extensions[static_cast<std::size_t>(info.extension)].typeParameters, 0);
    }
    for (core::CoreTypeParameter& own : typeParameters(info.typeParameters, info.ownerTypeParameterCount)) {
        all.push_back(std::move(own));
    }
    return all;
}

// ---- types

void Lowering::lowerType(std::int32_t declaration) {
    const TypeDeclaration& info = type(declaration);
    guarded(info.file, info.node, [&] {
        switch (info.kind) {
            case DeclarationKind::Class:
            case DeclarationKind::Struct:
            case DeclarationKind::Annotation: lowerAggregate(declaration); return;
            case DeclarationKind::Interface: lowerInterface(declaration); return;
            case DeclarationKind::Enum: lowerEnum(declaration); return;
        }
    });
}

// Picks from a declaration's flat witness list those that belong to one conformance, in the order
// they were recorded. A type that implements two interfaces holds the witnesses of both in one
// list, and the set of interface indexes tells them apart by the owner of each requirement.
std::vector<core::CoreWitness> Lowering::witnesses(const std::vector<check::Witness>& from,
                                                   const std::set<std::int32_t>& interfaces) const {
    std::vector<core::CoreWitness> result;
    for (const check::Witness& witness : from) {
        if (!interfaces.contains(callable(witness.requirement).owner)) {
            continue;
        }
        core::CoreWitnessTargetPtr target;
        // An implementation written in the program wins over an intrinsic when a witness carries
        // both. A witness with neither ends in fail, so no conformance is built around an empty
        // target.
        if (witness.implementation >= 0) {
            target = core::CoreWitnessTarget::Callable::make({.definition = callableLink(witness.implementation)});
        } else if (witness.intrinsic) {
            target = core::CoreWitnessTarget::Intrinsic::make({.intrinsic = *witness.intrinsic});
        } else {
            fail(callable(witness.requirement).node,
                 "requirement '" + callable(witness.requirement).name + "' has no implementation");
        }
        result.emplace_back(core::CoreWitness::Fields{.requirement = signatureLink(witness.requirement),
                                                      .implementation = std::move(target)});
    }
    return result;
}

// Collects an interface together with its direct and indirect parents, so that one conformance can
// also answer for inherited requirements. The interface itself is part of the result.
std::set<std::int32_t> Lowering::interfaceClosure(const CoreTypePtr& interfaceType) const {
    std::set<std::int32_t> closure;
    std::vector<std::int32_t> work{declarationOf(interfaceType)};
    while (!work.empty()) {
        const std::int32_t next = work.back();
        work.pop_back();
        // The insert doubles as the visited test. If A and B both extend Root and C extends both,
        // Root is queued twice but expanded once, and a cycle of parents would end here too. A
        // negative index, from a type that is no declaration of the program, is dropped.
        if (next < 0 || !closure.insert(next).second) {
            continue;
        }
        for (const CoreTypePtr& parent : type(next).interfaces) {
            work.push_back(declarationOf(parent));
        }
    }
    return closure;
}

// One conformance is built for each interface the declaration lists itself. Their parent
// interfaces get no entry of their own: their requirements are answered inside the listing one
// through interfaceClosure. Two listed interfaces that share a parent therefore each carry that
// parent's witnesses.
std::vector<core::CoreConformance> Lowering::conformances(std::int32_t declaration) const {
    const TypeDeclaration& info = type(declaration);
    std::vector<core::CoreConformance> result;
    for (const CoreTypePtr& interfaceType : info.interfaces) {
        result.emplace_back(core::CoreConformance::Fields{
            .interfaceType = interfaceType, .witnesses = witnesses(info.witnesses, interfaceClosure(interfaceType))});
    }
    return result;
}

// Builds the virtual table of a class: the parent's entries first and in the parent's order,
// overrides written in place, new slots appended. The recursion climbs until a class has no
// declared parent. Nothing is cached, so each call rebuilds the tables of the ancestors.
std::vector<core::CoreMethodDispatch> Lowering::dispatch(std::int32_t declaration) const {
    const TypeDeclaration& info = type(declaration);
    if (info.kind != DeclarationKind::Class) {
        return {};
    }
    std::vector<core::CoreMethodDispatch> table;
    const std::int32_t parent = declarationOf(info.parent);
    if (parent >= 0) {
        // The parent's slots, its receiver types seen from here.
        for (const core::CoreMethodDispatch& entry : dispatch(parent)) {
            table.emplace_back(core::CoreMethodDispatch::Fields{
                .slot = entry.slot(), .target = entry.target(),
                .receiverType = substituted(entry.receiverType(), argumentsOf(info.parent))});
        }
    }
    const CoreTypePtr self = selfType(declaration);
    for (const std::int32_t method : info.methods) {
        const CallableInfo& callableInfo = callable(method);
        // Private methods and accessors take no slot. Calls to getters are built as direct calls
        // for the same reason: there is no entry through which they could be dispatched.
        if (callableInfo.isPrivate || callableInfo.role != CallableRole::Method) {
            continue;
        }
        const core::CoreDefinitionLinkPtr slot = callableLink(slotOf(method));
        bool replaced = false;
        for (core::CoreMethodDispatch& entry : table) {
            // Links are compared by value, since the one in the table and the one just made need
            // not be the same object. A match means the method overrides an inherited one: the
            // slot stays, while the target and the receiver type become this class's.
            if (*entry.slot() == *slot) {
                entry = core::CoreMethodDispatch(core::CoreMethodDispatch::Fields{
                    .slot = slot, .target = callableLink(method), .receiverType = self});
                replaced = true;
            }
        }
        if (!replaced) {
            table.emplace_back(core::CoreMethodDispatch::Fields{.slot = slot, .target = callableLink(method), .receiverType = self});
        }
    }
    return table;
}

// Lowers classes, structs and annotations, which share one core form and differ in kind and value
// category. The definition links to its constructors and field initializers; their bodies are
// separate definitions.
void Lowering::lowerAggregate(std::int32_t declaration) {
    const TypeDeclaration& info = type(declaration);
    core::CoreAggregateKind kind = core::CoreAggregateKind::CLASS;
    switch (info.kind) {
        case DeclarationKind::Class: kind = core::CoreAggregateKind::CLASS; break;
        case DeclarationKind::Struct: kind = core::CoreAggregateKind::VALUE; break;
        case DeclarationKind::Annotation: kind = core::CoreAggregateKind::ANNOTATION; break;
        case DeclarationKind::Interface:
        // lowerType routes these two kinds elsewhere. The cases keep the switch complete and stop
        // a caller that comes here directly.
        case DeclarationKind::Enum: fail(info.node, "not an aggregate");
    }
    // Node 0 is the declaration; the field initializers are numbered after it.
    std::map<std::int32_t, source::SourceSpan> spans{{0, span(info.file, info.node)}};
    std::int32_t nextNode = 1;
    std::vector<core::CoreField> fields;
    for (std::size_t i = 0; i < info.fields.size(); ++i) {
        const check::FieldInfo& field = info.fields[i];
        std::optional<core::CoreFieldInitializerPtr> initializer;
        if (field.hasInitializer) {
            // Only fields with an initializer take a node number. For fields `a`, `b = 1`, `c = 2`
            // the numbers are none, 1 and 2, and spans maps 1 and 2 to the source of `b` and `c`.
            // The -1 in the link stands for the absence of a callable, and the field's position i
            // picks the initializer.
            const std::int32_t index = nextNode++;
            spans.insert_or_assign(index, span(info.file, field.node));
            initializer = core::CoreFieldInitializer::make(
                {.nodeIndex = index, .target = defaultLink(declaration, -1, i)});
        }
        fields.emplace_back(core::CoreField::Fields{
            .visibility = field.isPrivate ? core::CoreVisibility::PRIVATE : core::CoreVisibility::PUBLIC,
            .name = field.name,
            .ordinal = fieldOrdinal(declaration, static_cast<std::int32_t>(i)),
            .type = field.type,
            .interceptors = {},
            .initializer = std::move(initializer)});
    }
    std::vector<core::CoreDefinitionLinkPtr> constructors;
    // A type that declares no constructor gets one that takes its fields. Its link is made with -1
    // in place of a callable index, and its body is lowered here because no callable record exists
    // that would bring it to lowerCallable.
    if (info.constructors.empty()) {
        constructors.push_back(constructorLink(declaration, -1));
        lowerImplicitConstructor(declaration);
    }
    for (const std::int32_t constructor : info.constructors) {
        constructors.push_back(callableLink(constructor));
    }
    std::optional<CoreTypePtr> parent;
    if (info.parent) {
        parent = info.parent;
    }
    // fieldCount is the base of this declaration plus its own fields, so a base of 2 and three own
    // fields give 5, while the field list holds just the three. The per-field ordinal comes from
    // fieldOrdinal and not from the loop index for this reason.
    auto definition = core::CoreDefinition::Aggregate::make(
        {.nominalType = info.key,
         .kind = kind,
         .valueCategory = categoryOf(info.kind),
         .typeParameters = typeParameters(info.typeParameters, 0),
         .parentType = parent,
         .fieldCount = fieldBase_[static_cast<std::size_t>(declaration)] + static_cast<std::int32_t>(info.fields.size()),
         .fields = std::move(fields),
         .dispatch = dispatch(declaration),
         .constructors = std::move(constructors),
         .conformances = conformances(declaration)});
    add({info.id, std::move(definition), core::CoreDefinitionRole::AGGREGATE,
         core::CoreDefinitionOrigin(info.name, span(info.file, info.node), std::move(spans), typeKey(declaration), {})});
}

void Lowering::lowerInterface(std::int32_t declaration) {
    const TypeDeclaration& info = type(declaration);
    std::vector<core::CoreDefinitionLinkPtr> methods;
    for (const std::int32_t method : info.methods) {
        // A private method is only a callable of the interface: no implementer has a witness for it.
        if (!callable(method).isPrivate) {
            methods.push_back(signatureLink(method));
            // The signature is a definition of its own, which witnesses and interface calls link
            // to. It is emitted for methods with a body as well; that body is lowered apart, as a
            // callable.
            lowerSignature(method);
        }
    }
    auto definition = core::CoreDefinition::Interface::make({.nominalType = info.key,
                                                             .typeParameters = typeParameters(info.typeParameters, 0),
                                                             .directParents = info.interfaces,
                                                             .declaredMethods = std::move(methods)});
    add({info.id, std::move(definition), core::CoreDefinitionRole::INTERFACE,
         core::CoreDefinitionOrigin(info.name, span(info.file, info.node), {{0, span(info.file, info.node)}},
                                    typeKey(declaration), {})});
}

void Lowering::lowerSignature(std::int32_t method) {
    const CallableInfo& info = callable(method);
    std::vector<CoreTypePtr> parameterTypes;
    for (const check::ParameterInfo& parameter : info.parameters) {
        parameterTypes.push_back(parameter.type);
    }
    auto definition = core::CoreDefinition::MethodSignature::make(
        {.name = info.name,
         .receiverType = selfType(info.owner),
         .typeParameters = typeParameters(info.typeParameters, info.ownerTypeParameterCount),
         .parameterTypes = std::move(parameterTypes),
         .returnType = info.result});
    // An interface method with a body needs two keys, one for the signature and one for the
    // default body. When the callable's key ends in "/default", the signature takes it without
    // those eight characters, so "K/default" gives "K", and lowerCallable keeps the full key for
    // the body.
    std::string key = callableKey(method);
    constexpr std::string_view suffix = "/default";
    if (info.hasBody && key.ends_with(suffix)) {
        key.resize(key.size() - suffix.size());
    }
    add({signatureIds_.at(method), std::move(definition), core::CoreDefinitionRole::METHOD_SIGNATURE,
         core::CoreDefinitionOrigin(info.name, span(info.file, info.node), {{0, span(info.file, info.node)}},
                                    std::move(key), {})});
}

void Lowering::lowerEnum(std::int32_t declaration) {
    const TypeDeclaration& info = type(declaration);
    std::vector<core::CoreEnumVariant> variants;
    for (const check::VariantInfo& variant : info.variants) {
        std::vector<core::CoreField> fields;
        // Ordinals restart at 0 in each variant, because a value holds the fields of one variant
        // at a time. A variant without fields yields an empty list and is still recorded, since
        // its name is the key that patterns and constructions refer to.
        for (std::size_t i = 0; i < variant.fields.size(); ++i) {
            fields.emplace_back(core::CoreField::Fields{.visibility = core::CoreVisibility::PUBLIC,
                                                        .name = variant.fields[i].name,
                                                        .ordinal = static_cast<std::int32_t>(i),
                                                        .type = variant.fields[i].type,
                                                        .interceptors = {},
                                                        .initializer = std::nullopt});
        }
        variants.emplace_back(core::CoreEnumVariant::Fields{.key = variant.name, .fields = std::move(fields)});
    }
    auto definition = core::CoreDefinition::Enum::make({.nominalType = info.key,
                                                        .typeParameters = typeParameters(info.typeParameters, 0),
                                                        .variants = std::move(variants)});
    add({info.id, std::move(definition), core::CoreDefinitionRole::ENUM,
         core::CoreDefinitionOrigin(info.name, span(info.file, info.node), {{0, span(info.file, info.node)}},
                                    typeKey(declaration), {})});
}

// Emits one conformance per interface the extension lists, each with just the witnesses of that
// interface's closure. An extension without interfaces adds nothing here.
void Lowering::lowerExtension(std::size_t index) {
    const check::ExtensionDeclaration& info = program_.extensions[index];
    guarded(info.file, info.node, [&] {
        bool first = true;
        for (const CoreTypePtr& interfaceType : info.interfaces) {
            auto definition = core::CoreDefinition::BuiltinConformance::make(
                {.typeParameters = typeParameters(info.typeParameters, 0),
                 .concreteBuiltinType = info.target,
                 .interfaceType = interfaceType,
                 .witnesses = witnesses(info.witnesses, interfaceClosure(interfaceType))});
            const std::int32_t interfaceDeclaration = declarationOf(interfaceType);
            // Conformance names are built from a built-in's id where the target has one, and from
            // its printed type otherwise. The interface side falls back in the same way when its
            // type is no declaration of the program.
            const std::string builtinName = builtinIdOf(info.target);
            const std::string typeName = builtinName.empty() ? info.target->toString() : builtinName;
            const std::string interfaceName =
                interfaceDeclaration >= 0 ? type(interfaceDeclaration).key.qualifiedName() : interfaceType->toString();
            // The extension has a single id of its own, which the first conformance takes. Later
            // ones need fresh ids, since two definitions under one id could not be told apart by a
            // link.
            add({first ? info.id : freshId(), std::move(definition), core::CoreDefinitionRole::BUILTIN_CONFORMANCE,
                 core::CoreDefinitionOrigin(core::CoreAuthoredKey::conformanceName(typeName, interfaceName),
                                            span(info.file, info.node), {{0, span(info.file, info.node)}}, std::nullopt,
                                            {})});
            first = false;
        }
    });
}

// The program's built-in conformances (the collections to Iterable, the native
// iterator to Iterator) come from the contracts, not from a text: their origin is
// the interface's declaration.
void Lowering::lowerBuiltinConformance(const check::BuiltinConformanceInfo& info) {
    const std::int32_t interfaceDeclaration = declarationOf(info.interfaceType);
    // A program that does not declare the interface has nothing to conform to, so the conformance
    // is left out without an error.
    if (interfaceDeclaration < 0) {
        return;
    }
    const TypeDeclaration& interface = type(interfaceDeclaration);
    guarded(interface.file, interface.node, [&] {
        std::vector<core::CoreTypeParameter> parameters;
        for (std::size_t i = 0; i < info.typeParameterCount; ++i) {
            parameters.emplace_back(static_cast<std::int32_t>(i), std::nullopt, std::nullopt);
        }
        auto definition = core::CoreDefinition::BuiltinConformance::make(
            {.typeParameters = std::move(parameters),
             .concreteBuiltinType = info.target,
             .interfaceType = info.interfaceType,
             .witnesses = witnesses(info.witnesses, interfaceClosure(info.interfaceType))});
        add({info.id, std::move(definition), core::CoreDefinitionRole::BUILTIN_CONFORMANCE,
             core::CoreDefinitionOrigin(core::CoreAuthoredKey::conformanceName(builtinIdOf(info.target),
                                                                               interface.key.qualifiedName()),
                                        span(interface.file, interface.node), {{0, span(interface.file, interface.node)}},
                                        std::nullopt, {})});
    });
}

// ---- callables

void Lowering::lowerCallable(std::int32_t index) {
    const CallableInfo& info = callable(index);
    guarded(info.file, info.node, [&] {
        // Defaults are lowered before the test for a requirement. An interface method without a
        // body returns early below, yet the default values of its parameters still need their own
        // definitions.
        lowerDefaults(index);
        if (info.role == CallableRole::Method && info.owner >= 0 && type(info.owner).kind == DeclarationKind::Interface &&
            !info.hasBody) {
            return;  // a requirement: its signature is the interface's
        }
        const SyntaxTree& syntax = tree(info.file);
        BodyLowering body(*this, info.file, index, callableKey(index), info.node, callableIds_[static_cast<std::size_t>(index)]);
        BodyLowering::Shape shape;
        shape.returnType = info.result;
        const bool onType = info.owner >= 0;
        core::CoreDefinitionRole role = core::CoreDefinitionRole::FUNCTION;
        switch (info.role) {
            case CallableRole::Function: role = core::CoreDefinitionRole::FUNCTION; break;
            case CallableRole::Extension: role = core::CoreDefinitionRole::EXTENSION; break;
            case CallableRole::Method:
            case CallableRole::Getter:
            case CallableRole::Setter:
                // A method or accessor counts as METHOD when it sits on a type. With no owner it
                // comes from an extension, and its receiver is passed as an ordinary parameter.
                role = onType ? core::CoreDefinitionRole::METHOD : core::CoreDefinitionRole::EXTENSION;
                break;
            case CallableRole::Constructor: role = core::CoreDefinitionRole::CONSTRUCTOR; break;
            case CallableRole::FieldInitializer: role = core::CoreDefinitionRole::DEFAULT_VALUE; break;
            case CallableRole::Constant: role = core::CoreDefinitionRole::FUNCTION; break;
        }
        // A field initializer belongs to a type but is a plain function that takes the object as a
        // parameter, so it is kept out of the receiver form even though its owner is set.
        const bool hasReceiver = onType && info.role != CallableRole::FieldInitializer;
        body.scopeTypeParameters = scopeTypeParameters(info);
        if (hasReceiver) {
            shape.receiverType = selfType(info.owner);
            // With a receiver, the type's parameters come through the receiver type, so the shape
            // lists the callable's own. Without one, the shape has to list the whole scope. `m<U>`
            // on `Box<T>` lists index 1 here; the same method in an extension lists 0 and 1.
            shape.typeParameters = typeParameters(info.typeParameters, info.ownerTypeParameterCount);
            body.receiver(*shape.receiverType);
        } else {
            shape.typeParameters = body.scopeTypeParameters;
            if (info.role == CallableRole::FieldInitializer) {
                body.thisParameter(selfType(info.owner));
            } else if (info.extension >= 0) {
                body.thisParameter(program_.extensions[static_cast<std::size_t>(info.extension)].target);
            }
        }
        for (std::size_t i = 0; i < info.parameters.size(); ++i) {
            // The last argument is the checker's local index for the parameter. Identifiers in the
            // body are resolved to such indexes, so parameter i has to be registered as local i.
            body.parameter(info.parameters[i].name, info.parameters[i].type, static_cast<std::int32_t>(i));
        }
        body.reifiedTypes(static_cast<std::int32_t>(body.scopeTypeParameters.size()));
        core::CoreBlockPtr block;
        std::string name = info.name;
        switch (info.role) {
            case CallableRole::FieldInitializer: {
                const NodeId value = syntax.child(info.node, slot(NodeKind::FieldDecl, "initializer"));
                block = body.valueBody(value, value);
                // The suffix keeps the initializer's display name apart from the field's. A
                // constant reads the same initializer child but keeps its plain name, since its
                // callable stands for the constant itself.
                name = info.name + "/initializer";
                break;
            }
            case CallableRole::Constant: {
                const NodeId value = syntax.child(info.node, slot(NodeKind::FieldDecl, "initializer"));
                block = body.valueBody(value, value);
                break;
            }
            case CallableRole::Constructor:
                name = type(info.owner).name;
                block = body.constructorBody(info.owner, index,
                                             syntax.child(info.node, slot(NodeKind::ConstructorDecl, "body")));
                break;
            case CallableRole::Getter:
            case CallableRole::Setter:
                block = body.block(syntax.child(info.node, slot(NodeKind::Accessor, "body")));
                break;
            case CallableRole::Function:
            case CallableRole::Method:
            case CallableRole::Extension: block = body.block(syntax.child(info.node, slot(NodeKind::FunctionDecl, "body"))); break;
        }
        std::vector<core::CoreCallableParameter> parameters = body.parameters();
        core::CoreDefinitionPtr definition = body.finish(shape, std::move(parameters), std::move(block));
        add(body.lowered(std::move(definition), role, name, info.node));
    });
}

// Turns each default value into a small function of its own that returns the value. One default
// then serves each call that leaves the argument out, and it can still use what came before it in
// the parameter list.
void Lowering::lowerDefaults(std::int32_t index) {
    const CallableInfo& info = callable(index);
    const SyntaxTree& syntax = tree(info.file);
    for (std::size_t k = 0; k < info.parameters.size(); ++k) {
        const check::ParameterInfo& parameter = info.parameters[k];
        // Parameters without a default are skipped, and so are those whose node is absent or is
        // not a Parameter, because the default expression is read from that node's child.
        if (!parameter.hasDefault || parameter.node == absentNode ||
            syntax.node(parameter.node).kind != NodeKind::Parameter) {
            continue;
        }
        const NodeId value = syntax.child(parameter.node, slot(NodeKind::Parameter, "default"));
        // The default sees `this` and the parameters before it: they are its parameters.
        BodyLowering body(*this, info.file, index,
                          core::CoreAuthoredKey::parameterDefault(callableKey(index), static_cast<std::int32_t>(k)),
                          parameter.node, defaultIds_.at({index, k}));
        body.scopeTypeParameters = scopeTypeParameters(info);
        if (info.owner >= 0) {
            body.thisParameter(selfType(info.owner));
        } else if (info.extension >= 0) {
            body.thisParameter(program_.extensions[static_cast<std::size_t>(info.extension)].target);
        }
        // The bound is k itself: the default of parameter 2 receives parameters 0 and 1, and the
        // default of parameter 0 receives none of them. Callers have to pass the same prefix.
        for (std::size_t i = 0; i < k; ++i) {
            body.parameter(info.parameters[i].name, info.parameters[i].type, static_cast<std::int32_t>(i));
        }
        body.reifiedTypes(static_cast<std::int32_t>(body.scopeTypeParameters.size()));
        BodyLowering::Shape shape;
        shape.returnType = parameter.type;
        shape.typeParameters = body.scopeTypeParameters;
        core::CoreBlockPtr block = body.valueBody(value, value);
        std::vector<core::CoreCallableParameter> parameters = body.parameters();
        core::CoreDefinitionPtr definition = body.finish(shape, std::move(parameters), std::move(block));
        // A constructor is shown under its type's name. The default of the third parameter of
        // `make` is therefore called "make/argument/2", counted from 0.
        const std::string owner = info.role == CallableRole::Constructor ? type(info.owner).name : info.name;
        add(body.lowered(std::move(definition), core::CoreDefinitionRole::DEFAULT_VALUE,
                         owner + "/argument/" + std::to_string(k), parameter.node));
    }
}

// Builds the constructor of a type that declares none, with one parameter per own field in
// declaration order. The checker has no callable for it, so -1 stands in for the index and the
// body node is absent. The shape's own type parameters stay empty, since the type's arrive through
// the receiver.
void Lowering::lowerImplicitConstructor(std::int32_t declaration) {
    const TypeDeclaration& info = type(declaration);
    BodyLowering body(*this, info.file, -1, implicitConstructorKey(declaration), info.node,
                      implicitConstructorIds_[static_cast<std::size_t>(declaration)]);
    BodyLowering::Shape shape;
    shape.receiverType = selfType(declaration);
    shape.returnType = voidType();
    body.scopeTypeParameters = typeParameters(info.typeParameters, 0);
    body.receiver(*shape.receiverType);
    for (const check::FieldInfo& field : info.fields) {
        // No checker local corresponds to these parameters, hence the empty index: no source text
        // resolves to them.
        body.parameter(field.name, field.type, std::nullopt);
    }
    body.reifiedTypes(static_cast<std::int32_t>(info.typeParameters.size()));
    core::CoreBlockPtr block = body.constructorBody(declaration, -1, absentNode);
    std::vector<core::CoreCallableParameter> parameters = body.parameters();
    core::CoreDefinitionPtr definition = body.finish(shape, std::move(parameters), std::move(block));
    add(body.lowered(std::move(definition), core::CoreDefinitionRole::CONSTRUCTOR, info.name, info.node));
}

// Tells a call site how many parameters a constructor has and which positions may be left out. A
// negative callable means the implicit constructor, so its fields are counted in the order
// lowerImplicitConstructor declares them. Fields `a`, `b = 1`, `c` give a count of 3 with position
// 1 defaulted.
core::CoreConstructorParameters Lowering::constructorParameters(std::int32_t declaration, std::int32_t callable) const {
    std::set<std::int32_t> defaulted;
    std::int32_t count = 0;
    if (callable < 0) {
        for (const check::FieldInfo& field : type(declaration).fields) {
            if (field.hasInitializer) {
                defaulted.insert(count);
            }
            ++count;
        }
    } else {
        // The parameter named callable hides the method of that name, so the method is reached
        // through `this`.
        for (const check::ParameterInfo& parameter : this->callable(callable).parameters) {
            if (parameter.hasDefault) {
                defaulted.insert(count);
            }
            ++count;
        }
    }
    return core::CoreConstructorParameters(core::CoreConstructorParameters::Fields{.count = count, .defaulted = defaulted});
}

}  // namespace vesk::compiler::lower::detail

