/*
 * Types the expressions of a body by recursion over the syntax tree: expression switches on the
 * node kind, hands the expected type down as a hint and passes the found type up through record,
 * which stores it by node. What a name or access refers to is stored beside it by resolve. After a
 * reported error a method often gives the dynamic type, which later checks let pass, so one
 * mistake is not reported again further out. Body carries the shared state: locals, open lambdas,
 * loop depth and the set of locals known to be non-null. Code that narrows that set or opens a
 * scope puts the old state back before it returns.
 */
#include <algorithm>
#include <utility>

#include "compiler/check/checker_internal.hpp"
#include "compiler/diagnostics/suggestion.hpp"

namespace vesk::compiler::check::detail {
namespace {

// CodePoint is deliberately absent from this list: binaryLink lets two of them be compared through
// a case of its own, but they take no arithmetic and no unary minus.
bool isNumericName(std::string_view name) {
    return name == "Integer" || name == "Long" || name == "Float" || name == "Double";
}

// The function type of a referenced, non-generic function or method.
CoreTypePtr functionTypeOf(const Signature& signature) {
    std::vector<CoreTypePtr> parameters;
    parameters.reserve(signature.parameters.size());
    for (const ParameterInfo& parameter : signature.parameters) {
        parameters.push_back(parameter.type);
    }
    // Non-null describes the function value itself. A nullable result stays nullable inside the
    // type, as signature.result is passed on unchanged.
    return CoreType::Function::make(signature.result, std::move(parameters), core::CoreNullability::NON_NULL);
}

}  // namespace

// Callers must go on with the returned type, not the one they passed in, since the two differ for
// a wildcard read.
CoreTypePtr Checker::record(Body& body, NodeId node, CoreTypePtr type) {
    // What a member read through a wildcard (`Class<?>`) gives is of some type not known here.
    if (isSpecial(type, CoreType::SpecialKind::EXISTENTIAL)) {
        type = builtinType("Any", {})->asNullable();
    }
    // Keyed by file and node, so typing the same node a second time replaces the first answer.
    program_.files[body.file].types[node] = type;
    return type;
}

// The last call for a node wins and replaces the whole resolution, so a caller fills in all the
// parts it knows at once.
void Checker::resolve(Body& body, NodeId node, Resolution resolution) {
    program_.files[body.file].resolutions[node] = std::move(resolution);
}

// `if c { a } else { b }`: the expected type when there is one, else the type
// both branches fit (a `null` branch makes the other's nullable).
CoreTypePtr Checker::conditional(Body& body, NodeId node, const CoreTypePtr& expected) {
    const SyntaxTree& syntax = tree(body.file);
    const NodeId condition = syntax.child(node, slot(NodeKind::ConditionalExpression, "condition"));
    expectType(body, condition, builtinType("Boolean", {}));
    const NodeId thenNode = syntax.child(node, slot(NodeKind::ConditionalExpression, "then"));
    const NodeId elseNode = syntax.child(node, slot(NodeKind::ConditionalExpression, "else"));
    // Copied after the condition is checked but before either branch is, so both branches start
    // from the same knowledge and nothing learned in one leaks into the other.
    const std::set<std::int32_t> before = body.knownNonNull;
    NullFacts facts = nullFacts(body, condition);
    // Each branch with what the condition shows when it is taken.
    const auto branch = [&](NodeId value, std::set<std::int32_t>& shown, const CoreTypePtr& wanted) {
        // std::set::merge moves the new entries out of `shown`, so each side of the facts can be
        // used for one branch only.
        body.knownNonNull.merge(shown);
        CoreTypePtr type = wanted ? expectType(body, value, wanted) : expression(body, value, nullptr);
        restoreKnown(body, before, value);
        return type;
    };
    // Each branch is held to the expected type by itself, and that type is the result even when a
    // branch failed. With `Integer?` expected and two Integer branches the result is `Integer?`,
    // not Integer.
    if (expected && !isDynamic(expected)) {
        branch(thenNode, facts.whenTrue, expected);
        branch(elseNode, facts.whenFalse, expected);
        return expected;
    }
    const CoreTypePtr thenType = branch(thenNode, facts.whenTrue, nullptr);
    const CoreTypePtr elseType = branch(elseNode, facts.whenFalse, nullptr);
    // A dynamic branch may stand for an error already reported, so the branches are not compared.
    if (isDynamic(thenType) || isDynamic(elseType)) {
        return dynamicType();
    }
    // `if c { 1 } else { null }` gives `Integer?`. Two null branches do not match here and keep
    // the null type through the test below.
    if (isSpecial(elseType, CoreType::SpecialKind::NULL_) && !isSpecial(thenType, CoreType::SpecialKind::NULL_)) {
        return thenType->asNullable();
    }
    if (isSpecial(thenType, CoreType::SpecialKind::NULL_)) {
        return isSpecial(elseType, CoreType::SpecialKind::NULL_) ? thenType : elseType->asNullable();
    }
    // The first argument of assignable is the target, so the branch that can hold the other one's
    // value gives the type: `Integer?` and Integer give `Integer?`, in either order.
    if (assignable(thenType, elseType)) {
        return thenType;
    }
    if (assignable(elseType, thenType)) {
        return elseType;
    }
    report(body.file, node, DiagnosticCode::TypeMismatch,
           "the branches give " + show(thenType) + " and " + show(elseType) + ", which neither fits the other");
    return dynamicType();
}

// The expected type serves twice: as a hint while the expression is typed and as the rule it is
// then held to. A null `expected` skips the check. The result is the type found, not the expected
// one, also after a mismatch.
CoreTypePtr Checker::expectType(Body& body, NodeId node, const CoreTypePtr& expected) {
    CoreTypePtr type = expression(body, node, expected);
    if (expected && !assignable(expected, type)) {
        // Nothing can be shown as the expected type of a wildcard, so this case comes first with a
        // message of its own.
        if (isSpecial(expected, CoreType::SpecialKind::EXISTENTIAL)) {
            report(body.file, node, DiagnosticCode::TypeMismatch, wildcardWrite(type));
        } else if (isSpecial(type, CoreType::SpecialKind::NULL_) || (type->isNullable() && !expected->isNullable() &&
                                                               assignable(expected, nonNull(type)))) {
            // Chosen when nullability is what stands in the way: `String?` where String is
            // expected would fit once unwrapped. `Long?` where String is expected would not, and
            // falls through to the plain mismatch below. The backslash in '?\?' keeps the
            // characters from forming a trigraph.
            report(body.file, node, DiagnosticCode::NotNullable,
                   isSpecial(type, CoreType::SpecialKind::NULL_)
                       ? "null where the non-nullable " + show(expected) + " is expected"
                       : described(type) + " where " + show(expected) +
                             " is expected; unwrap it with '!!' or '?\?'");
        } else {
            report(body.file, node, DiagnosticCode::TypeMismatch,
                   "expected " + show(expected) + ", found " + show(type));
        }
    }
    return type;
}

// Looking a local up here also records it as captured by the lambdas around the use. Code that
// only asks whether a name is a local, such as typeReceiver, calls body.locals.find instead and
// leaves no capture behind.
const LocalEntry* Checker::findLocal(Body& body, std::string_view name) {
    const LocalEntry* local = body.locals.find(name);
    if (local != nullptr) {
        noteCapture(body, *local);
    }
    return local;
}

void Checker::noteCapture(Body& body, const LocalEntry& local) {
    // Walks the open lambdas from the local's own depth inwards, as each of them must pass the
    // value on. A local of depth 1 used with three lambdas open is captured by lambdas 1 and 2 but
    // not by 0. A local of the innermost lambda is captured by none.
    for (std::size_t depth = local.lambdaDepth; depth < body.lambdas.size(); ++depth) {
        auto& captures = program_.files[body.file].lambdas[body.lambdas[depth].node].captures;
        // Keeps each index once, in the order of first use, however often the local is read.
        if (std::find(captures.begin(), captures.end(), local.index) == captures.end()) {
            captures.push_back(local.index);
        }
    }
}

// Marks `this` as used by each open lambda, since an inner one can only get it through those
// around it. Then it checks the use against the rules for field initializers, for which
// `declaration` and `field` say which field is read.
void Checker::noteThis(Body& body, NodeId at, std::int32_t declaration, std::int32_t field) {
    for (const LambdaFrame& frame : body.lambdas) {
        program_.files[body.file].lambdas[frame.node].capturesThis = true;
    }
    // A field initializer runs while the object is made: it may read the parent's fields and the
    // fields before it that have initializers, nothing else of `this` (a lambda runs later).
    if (body.initializing < 0 || !body.lambdas.empty()) {
        return;
    }
    const auto& fields = program_.types[static_cast<std::size_t>(body.owner)].fields;
    // While field 2 is being initialized, field 1 of the same type may be read if it has an
    // initializer. Field 2 itself, field 3 and an earlier field without an initializer are
    // refused. A field of another declaration passes, and a use that names no field fails on the
    // negative indices.
    const bool set = declaration >= 0 && field >= 0 &&
                     (declaration != body.owner ||
                      (field < body.initializing && fields[static_cast<std::size_t>(field)].hasInitializer));
    if (!set) {
        report(body.file, at, DiagnosticCode::ThisBeforeInitialized,
               "the initializer of '" + fields[static_cast<std::size_t>(body.initializing)].name +
                   "' runs before the object is made: it reads only parameters, earlier initialized fields and "
                   "the parent's fields");
    }
}

// `skip` is the number of leading children that are not type arguments. typeReceiver passes 0
// because it reads all children of an identifier as type arguments.
std::vector<CoreTypePtr> Checker::explicitTypeArguments(Body& body, NodeId node, std::size_t skip) {
    std::vector<CoreTypePtr> arguments;
    const auto children = tree(body.file).children(node);
    for (std::size_t i = skip; i < children.size(); ++i) {
        arguments.push_back(resolveType(body.file, children[i], body.typeScope));
    }
    return arguments;
}

// Tells whether the left side of a `.` or `::` names a type. A null result means that it does not,
// and the caller then types the node as a value. A non-null result may still be dynamic, when the
// name is a type but its arguments were wrong. On success the node is also resolved and recorded,
// except for Void and type parameters.
CoreTypePtr Checker::typeReceiver(Body& body, NodeId node) {
    const SyntaxTree& syntax = tree(body.file);
    if (syntax.node(node).kind != NodeKind::Identifier) {
        return nullptr;
    }
    const std::string_view name = nameOf(body.file, node);
    // Locals and then members of `this` hide a type of the same name, so both are ruled out before
    // any type is looked up.
    if (body.locals.find(name) != nullptr) {
        return nullptr;
    }
    if (body.thisType && findMember(body.thisType, name).kind != FoundMember::Kind::None) {
        return nullptr;
    }
    std::vector<CoreTypePtr> arguments = explicitTypeArguments(body, node, 0);
    if (name == "Void") {
        return CoreType::Special::make(CoreType::SpecialKind::VOID);
    }
    // A type parameter in scope is found before a top-level type of the same name.
    if (const auto parameter = body.typeScope.find(name)) {
        return CoreType::Parameter::make(*parameter, core::CoreNullability::NON_NULL);
    }
    if (const auto* symbols = lookupTopLevel(body.file, name)) {
        for (const Symbol& symbol : *symbols) {
            if (symbol.kind == Symbol::Kind::Type && visibleIn(symbol, body.file)) {
                const TypeDeclaration& declaration = program_.types[static_cast<std::size_t>(symbol.index)];
                // `Box` without arguments, for a type with two parameters, gets the indices
                // inferenceBase + 0 and + 1. mentionsInference finds them later, and callers use
                // that to infer the arguments or to ask for them. A type without parameters gets
                // none and is complete as it stands.
                if (arguments.empty()) {
                    // Left to inference: the declaration's parameters as inference indices.
                    for (std::size_t i = 0; i < declaration.typeParameters.size(); ++i) {
                        arguments.push_back(CoreType::Parameter::make(inferenceBase + static_cast<std::int32_t>(i),
                                                                      core::CoreNullability::NON_NULL));
                    }
                } else if (arguments.size() != declaration.typeParameters.size()) {
                    report(body.file, node, DiagnosticCode::TypeArgumentCount,
                           "'" + declaration.name + "' takes " + std::to_string(declaration.typeParameters.size()) +
                               " type arguments");
                    // Dynamic and not null: the name is a type, so the caller must not go on to
                    // read it as a value.
                    return dynamicType();
                } else {
                    // Written arguments (`NumBox<String>(...)`, `NumBox<String>::class`) stay within the bounds.
                    const auto written = syntax.children(node);
                    for (std::size_t i = 0; i < arguments.size(); ++i) {
                        if (const CoreTypePtr& bound = declaration.typeParameters[i].bound) {
                            // A bound may mention the type's parameters, so the written arguments
                            // are put into it before the comparison.
                            const CoreTypePtr within = substituteArguments(bound, arguments);
                            requireWithinBound(body.file, written[i], within, arguments[i],
                                               show(arguments[i]) + " is not within the bound " + show(within));
                        }
                    }
                }
                Resolution resolution{.kind = TargetKind::Type, .declaration = symbol.index};
                resolve(body, node, resolution);
                return record(body, node, declaredType(symbol.index, std::move(arguments)));
            }
        }
    }
    // Built-in types come last, so a visible declared type of the same name is taken first.
    // Function is left out and ends in the null result below.
    if (const auto* definition = contracts_.type(name); definition != nullptr && name != "Function") {
        if (arguments.size() != definition->symbol().typeParameters().size()) {
            if (!arguments.empty() || !definition->symbol().typeParameters().empty()) {
                // Starts after the written arguments, so those keep their places. A bare name with
                // two parameters gets the indices inferenceBase + 0 and + 1, as for declared
                // types.
                for (std::size_t i = arguments.size(); i < definition->symbol().typeParameters().size(); ++i) {
                    arguments.push_back(CoreType::Parameter::make(inferenceBase + static_cast<std::int32_t>(i),
                                                                  core::CoreNullability::NON_NULL));
                }
            }
        }
        resolve(body, node, {.kind = TargetKind::Type, .builtinType = std::string(name)});
        return record(body, node, builtinType(name, std::move(arguments)));
    }
    return nullptr;
}

// Looks a plain name up from the inside out: locals, members of `this`, types, then top-level
// constants. The first match ends the search, also when it can only give an error, such as a
// method used without a call.
CoreTypePtr Checker::identifier(Body& body, NodeId node) {
    const std::string name(nameOf(body.file, node));
    // Must come before the members of `this`: a local or parameter hides a field of the same name.
    if (const LocalEntry* local = findLocal(body, name)) {
        resolve(body, node, {.kind = TargetKind::Local, .index = local->index});
        return localType(body, *local);
    }
    if (body.thisType) {
        const FoundMember found = findMember(body.thisType, name);
        switch (found.kind) {
            case FoundMember::Kind::Field: {
                // Passes the field's place so that noteThis can let an initializer read parent
                // fields and earlier initialized ones.
                noteThis(body, node, found.declaration, found.index);
                const FieldInfo& field =
                    program_.types[static_cast<std::size_t>(found.declaration)].fields[static_cast<std::size_t>(found.index)];
                // Privacy goes by the declaring type, so code in a subtype is refused too. The
                // error does not stop the typing: the field's real type is still returned, and the
                // surrounding expression is checked as usual.
                if (field.isPrivate && body.owner != found.declaration) {
                    report(body.file, node, DiagnosticCode::NotVisible, "'" + name + "' is private to its type");
                }
                resolve(body, node, {.kind = TargetKind::Field, .declaration = found.declaration, .index = found.index,
                                     .implicitThis = true});
                // The field's type is written in terms of its owner's parameters. A field of type
                // T found through an owner with T = String comes out as String.
                return substituteArguments(field.type, found.ownerArguments);
            }
            case FoundMember::Kind::Property: {
                // No field is named here: reading a property may run code that uses the whole
                // object, so a field initializer may not do it outside a lambda.
                noteThis(body, node);
                // A declaration index of 0 or more means a property of a type; otherwise it
                // belongs to an extension and `found.extension` says which.
                const PropertyInfo& property =
                    found.declaration >= 0
                        ? program_.types[static_cast<std::size_t>(found.declaration)].properties[static_cast<std::size_t>(found.index)]
                        : program_.extensions[static_cast<std::size_t>(found.extension)].properties[static_cast<std::size_t>(found.index)];
                if (property.isPrivate && body.owner != found.declaration) {
                    report(body.file, node, DiagnosticCode::NotVisible, "'" + name + "' is private to its type");
                }
                // Resolved with the getter as callable, which is what sets a property read apart
                // from a field read.
                resolve(body, node, {.kind = TargetKind::Property, .declaration = found.declaration, .index = found.index,
                                     .callable = property.getter, .implicitThis = true});
                return substituteArguments(property.type, found.ownerArguments);
            }
            case FoundMember::Kind::BuiltinField: {
                noteThis(body, node);
                const auto& member = contracts_.type(found.builtinType)->members()[static_cast<std::size_t>(found.index)];
                resolve(body, node, {.kind = TargetKind::BuiltinMember, .index = found.index, .builtinType = found.builtinType,
                                     .intrinsic = member.intrinsic(), .writeIntrinsic = member.writeIntrinsic(),
                                     .implicitThis = true});
                return builtinSignature(*contracts_.type(found.builtinType), member.symbol(), found.ownerArguments).result;
            }
            case FoundMember::Kind::Method:
            case FoundMember::Kind::BuiltinMethod:
                // Ends the search here: a top-level constant with the same name as a method of
                // `this` is not reached by its plain name.
                report(body.file, node, DiagnosticCode::NotCallable,
                       "'" + name + "' is a method: call it, or take it as a value with this::" + name);
                return dynamicType();
            case FoundMember::Kind::None: break;
        }
    }
    // Asked only after locals and members have failed. A type name gets its own message here
    // instead of being reported as unknown.
    if (typeReceiver(body, node)) {
        report(body.file, node, DiagnosticCode::UnknownName, "'" + name + "' is a type, not a value");
        return dynamicType();
    }
    if (const auto* symbols = lookupTopLevel(body.file, name)) {
        for (const Symbol& symbol : *symbols) {
            const CallableInfo& callable = program_.callables[static_cast<std::size_t>(symbol.index)];
            // Of the top-level functions only those with the Constant role can be read by name
            // alone; the others need a call or `::`.
            if (symbol.kind == Symbol::Kind::Function && callable.role == CallableRole::Constant &&
                visibleIn(symbol, body.file)) {
                resolve(body, node, {.kind = TargetKind::Function, .callable = symbol.index});
                // A constant whose type is not known is treated as dynamic, so uses of it are not
                // reported as well.
                return callable.result ? callable.result : dynamicType();
            }
        }
        // Reached when the name exists at top level but none of its symbols is a visible constant.
        report(body.file, node, DiagnosticCode::NotCallable,
               "'" + name + "' is a function: call it, or take it as a value with ::" + name);
        return dynamicType();
    }
    reportUnknown(body.file, node, DiagnosticCode::UnknownName, "unknown name", name, namesInScope(body));
    return dynamicType();
}

// Types `receiver.name`. The receiver is tried as a type first, where a name can only be an enum
// variant, and as a value after that. `expected` matters only for a variant whose type arguments
// were left out.
CoreTypePtr Checker::member(Body& body, NodeId node, const CoreTypePtr& expected) {
    const SyntaxTree& syntax = tree(body.file);
    const NodeId receiverNode = syntax.child(node, slot(NodeKind::Member, "receiver"));
    const std::string name(nameOf(body.file, node));
    const bool nullSafe = syntax.node(node).has(NullSafe);
    if (const CoreTypePtr type = typeReceiver(body, receiverNode)) {
        const std::int32_t declaration = declarationOf(type);
        if (declaration >= 0 && program_.types[static_cast<std::size_t>(declaration)].kind == DeclarationKind::Enum) {
            const TypeDeclaration& info = program_.types[static_cast<std::size_t>(declaration)];
            if (const auto found = variantNamed(declaration, name)) {
                const std::size_t i = *found;
                // Reported, but the variant is still resolved and typed below, so the rest of the
                // expression is checked against the right enum.
                if (!info.variants[i].fields.empty()) {
                    report(body.file, node, DiagnosticCode::MissingArgument,
                           "variant '" + name + "' has fields: make it with " + info.name + "." + name + "(...)");
                }
                resolve(body, node, {.kind = TargetKind::Variant, .declaration = declaration,
                                     .index = static_cast<std::int32_t>(i)});
                // A variant without fields takes its type arguments from the expected type.
                if (mentionsInference(type) && expected && declarationOf(nonNull(expected)) == declaration) {
                    // The expected type is of the same enum, so its arguments are taken over.
                    // Nullability is dropped, since a variant is a value and not null: with
                    // `Option<String>?` expected, the result is `Option<String>`.
                    return nonNull(expected);
                }
                // Without a matching expected type nothing here can fill in the open arguments,
                // and a type with inference indices must not get out as a finished one.
                if (mentionsInference(type)) {
                    report(body.file, receiverNode, DiagnosticCode::CannotInfer,
                           "write the type arguments of '" + info.name + "'");
                    return dynamicType();
                }
                return type;
            }
        }
        // A dynamic type here comes from a type name that already had an error, so no second one
        // is added.
        if (!isDynamic(type)) {
            report(body.file, node, DiagnosticCode::UnknownMember,
                   show(type) + " has no member '" + name + "'" + didYouMean(name, memberNames(type)));
        }
        return dynamicType();
    }
    CoreTypePtr receiver = expression(body, receiverNode, nullptr);
    if (isDynamic(receiver)) {
        return dynamicType();
    }
    // A local declared nullable but known to be non-null at this point has a non-nullable type.
    // isNarrowed recognises it, so that `?.` on it is not reported.
    if (nullSafe && !receiver->isNullable() && !isNarrowed(body, receiverNode)) {
        report(body.file, node, DiagnosticCode::NotNullable,
               "'?.' on a value of the non-nullable type " + show(receiver));
    } else if (!nullSafe && (receiver->isNullable() || isSpecial(receiver, CoreType::SpecialKind::NULL_))) {
        // Stops here, in contrast to the needless `?.` above: the value may be null, so the access
        // has no usable type.
        report(body.file, node, DiagnosticCode::NullableReceiver,
               "'" + name + "' of " + described(receiver) + ": use '?.' or unwrap with '!!'");
        return dynamicType();
    }
    // Members are looked up on the non-null type. A null receiver of `?.` is accounted for at the
    // end, in the result.
    const FoundMember found = findMember(nonNull(receiver), name);
    CoreTypePtr result;
    switch (found.kind) {
        case FoundMember::Kind::Field: {
            const FieldInfo& field =
                program_.types[static_cast<std::size_t>(found.declaration)].fields[static_cast<std::size_t>(found.index)];
            // As in identifier, a private field is reported but its type is still used.
            if (field.isPrivate && body.owner != found.declaration) {
                report(body.file, node, DiagnosticCode::NotVisible, "'" + name + "' is private");
            }
            resolve(body, node, {.kind = TargetKind::Field, .declaration = found.declaration, .index = found.index});
            result = substituteArguments(field.type, found.ownerArguments);
            break;
        }
        case FoundMember::Kind::Property: {
            const PropertyInfo& property =
                found.declaration >= 0
                    ? program_.types[static_cast<std::size_t>(found.declaration)].properties[static_cast<std::size_t>(found.index)]
                    : program_.extensions[static_cast<std::size_t>(found.extension)].properties[static_cast<std::size_t>(found.index)];
            if (property.isPrivate && body.owner != found.declaration) {
                report(body.file, node, DiagnosticCode::NotVisible, "'" + name + "' is private");
            }
            resolve(body, node, {.kind = TargetKind::Property, .declaration = found.declaration, .index = found.index,
                                 .callable = property.getter});
            result = substituteArguments(property.type, found.ownerArguments);
            break;
        }
        case FoundMember::Kind::BuiltinField: {
            const auto& member = contracts_.type(found.builtinType)->members()[static_cast<std::size_t>(found.index)];
            resolve(body, node, {.kind = TargetKind::BuiltinMember, .index = found.index, .builtinType = found.builtinType,
                                 .intrinsic = member.intrinsic(), .writeIntrinsic = member.writeIntrinsic()});
            result = builtinSignature(*contracts_.type(found.builtinType), member.symbol(), found.ownerArguments).result;
            break;
        }
        case FoundMember::Kind::Method:
        case FoundMember::Kind::BuiltinMethod:
            report(body.file, node, DiagnosticCode::NotCallable,
                   "'" + name + "' is a method: call it, or take it as a value with ::" + name);
            return dynamicType();
        case FoundMember::Kind::None:
            report(body.file, node, DiagnosticCode::UnknownMember,
                   show(receiver) + " has no member '" + name + "'" + didYouMean(name, memberNames(receiver)));
            return dynamicType();
    }
    // `a?.b` is null when `a` is null, so an Integer member comes out as `Integer?`. Void and
    // dynamic results stay as they are, since a nullable form of them would say nothing more.
    return nullSafe && !isDynamic(result) && !isVoid(result) ? result->asNullable() : result;
}

std::string Checker::wildcardWrite(const CoreTypePtr& found) const {
    return "nothing can be written where a wildcard '?' stands for a type not known here (found " + show(found) + ")";
}

// Returns why a value cannot be joined as text, worded to follow the colon in the caller's
// message, or nothing when there is no objection. Void is not covered here: binaryLink tests for
// it first and has its own message.
std::optional<std::string> Checker::withoutTextForm(const CoreTypePtr& type) const {
    if (isDynamic(type)) {
        return std::nullopt;
    }
    if (type->is<CoreType::Function>()) {
        return "a function value has none";
    }
    if (isBuiltin(nonNull(type), "Field")) {
        return "a field literal has none; join its name()";
    }
    return std::nullopt;
}

CoreTypePtr Checker::binary(Body& body, NodeId node, const CoreTypePtr& expected) {
    // A chain of one operator (`a + b + c ...`) nests to the left as deep as it is long: its links are
    // typed innermost first, in a loop, each taking the type of the one before as its left operand.
    const std::vector<NodeId> chain = tree(body.file).operatorChain(node);
    CoreTypePtr type;
    // Kept across the loop: in `a && b && c` the second link needs what `a && b` showed, and
    // binaryLink adds to it link by link.
    NullFacts facts;
    // The test comes before the decrement, so `i` runs from size - 1 to 0 without wrapping below
    // zero.
    for (std::size_t i = chain.size(); i-- > 0;) {
        type = binaryLink(body, chain[i], expected, type, facts);
        // Inner links never pass through expression, so their types are recorded here. Link 0 is
        // the node that expression was called for, and it records that one itself.
        if (i > 0) {
            type = record(body, chain[i], type);
        }
    }
    return type;
}

// Types one operator of a chain. `typedLeft` is null for the innermost link, which types its own
// left operand; for the others it is the type of the link before. `facts` is read and extended by
// `&&` and `||` only.
CoreTypePtr Checker::binaryLink(Body& body, NodeId node, const CoreTypePtr& expected, const CoreTypePtr& typedLeft,
                                NullFacts& facts) {
    const SyntaxTree& syntax = tree(body.file);
    const NodeId leftNode = syntax.child(node, slot(NodeKind::Binary, "left"));
    const NodeId rightNode = syntax.child(node, slot(NodeKind::Binary, "right"));
    const TokenKind op = syntax.token(syntax.node(node).token).kind;
    const CoreTypePtr boolean = builtinType("Boolean", {});
    const auto invalid = [&](NodeId at, const std::string& message) {
        report(body.file, at, DiagnosticCode::InvalidOperand, message);
    };
    // With the left side already typed, `wanted` has no effect, and the operand is not walked a
    // second time.
    const auto typeLeft = [&](const CoreTypePtr& wanted) {
        return typedLeft ? typedLeft : expression(body, leftNode, wanted);
    };
    switch (op) {
        case TokenKind::AmpAmp:
        case TokenKind::PipePipe: {
            const bool conjunction = op == TokenKind::AmpAmp;
            // For a later link the left side was checked by the link before, and `facts` already
            // holds what it shows.
            if (!typedLeft) {
                expectType(body, leftNode, boolean);
                facts = nullFacts(body, leftNode);
            }
            // The right side runs only when the left is true (`&&`) or false (`||`).
            std::set<std::int32_t> before = body.knownNonNull;
            // A copy, because merge empties the set it takes from and extendFacts below still
            // needs `facts` whole.
            std::set<std::int32_t> shown = conjunction ? facts.whenTrue : facts.whenFalse;
            body.knownNonNull.merge(shown);
            expectType(body, rightNode, boolean);
            restoreKnown(body, std::move(before), rightNode);
            extendFacts(body, facts, conjunction, rightNode);
            return boolean;
        }
        case TokenKind::EqualEqual:
        case TokenKind::BangEqual: {
            const CoreTypePtr left = typeLeft(nullptr);
            // The left type is the hint for the right, so in `total == 1` with a Long `total` the
            // literal becomes a Long.
            const CoreTypePtr right = expression(body, rightNode, left);
            // It is enough that one side fits the other, with or without null. The two nullable
            // tests let Integer be compared with `null`, and a nullable subtype with a non-null
            // parent type, where neither plain test passes.
            if (!assignable(left, right) && !assignable(right, left) &&
                !assignable(nonNull(left)->asNullable(), right) && !assignable(nonNull(right)->asNullable(), left)) {
                invalid(node, "comparing unrelated types " + show(left) + " and " + show(right));
            }
            return boolean;
        }
        case TokenKind::Less:
        case TokenKind::LessEqual:
        case TokenKind::Greater:
        case TokenKind::GreaterEqual:
        case TokenKind::Plus:
        case TokenKind::Minus:
        case TokenKind::Star:
        case TokenKind::Slash:
        case TokenKind::Percent: {
            const bool comparison = op == TokenKind::Less || op == TokenKind::LessEqual || op == TokenKind::Greater ||
                                    op == TokenKind::GreaterEqual;
            // Without an expected numeric result, a literal on the left takes the right operand's type
            // (`1 + total`, `20 < gap`).
            const CoreTypePtr resultExpected =
                !comparison && expected && isNumericName(builtinName(nonNull(expected))) ? expected : nullptr;
            // Such a node is never the left side of a later link, as that side is a Binary node.
            // The branch below can therefore type the left operand afresh without losing
            // `typedLeft`.
            const bool literalLeft = !resultExpected && syntax.node(leftNode).kind == NodeKind::IntegerLiteral &&
                                     syntax.node(rightNode).kind != NodeKind::IntegerLiteral;
            CoreTypePtr left;
            CoreTypePtr right;
            if (literalLeft) {
                // The order is turned round on purpose. In `1 + total` with a Long `total` the
                // right side gives Long first, and the literal is then typed with Long as its
                // hint. The other way round it would be an Integer and the operands would not
                // match.
                right = expression(body, rightNode, resultExpected);
                left = expression(body, leftNode, right);
            } else {
                left = typeLeft(resultExpected);
                right = expression(body, rightNode, left);
            }
            if (isDynamic(left) || isDynamic(right)) {
                // In arithmetic the known operand's type is the best guess for the result; if both
                // are dynamic, so is the result. A comparison is a Boolean in any case.
                return comparison ? boolean : (isDynamic(left) ? right : left);
            }
            const bool comparable = comparison && isBuiltin(left, "CodePoint") && isBuiltin(right, "CodePoint");
            // There is no widening between numeric types: an Integer variable plus a Long variable
            // is an error. As the two types must be equal, testing the left one for being numeric
            // covers both.
            if (!comparable && (!isNumericName(builtinName(left)) || !(*left == *right))) {
                invalid(node, "'" + std::string(syntax.tokenText(syntax.node(node).token)) +
                                  "' takes two numbers of one type, found " + show(left) + " and " + show(right));
                return comparison ? boolean : dynamicType();
            }
            return comparison ? boolean : left;
        }
        case TokenKind::PlusPlus: {
            for (const NodeId operand : {leftNode, rightNode}) {
                if (operand == leftNode && typedLeft) {
                    continue;  // the chain's join before this one: a String
                }
                // Typed without a hint, since operands of different types may be joined.
                const CoreTypePtr type = expression(body, operand, nullptr);
                if (isVoid(type)) {
                    invalid(operand, "'++' needs a value with a text form, found Void");
                } else if (const std::optional<std::string> why = withoutTextForm(type)) {
                    invalid(operand, "'++' needs a value with a text form: " + *why);
                }
            }
            return builtinType("String", {});
        }
        case TokenKind::QuestionQuestion: {
            const CoreTypePtr left = typeLeft(nullptr);
            if (isDynamic(left)) {
                // The right side is typed even though the result is settled, so that its own
                // errors are found and its types recorded.
                expression(body, rightNode, expected);
                return left;
            }
            // As with `?.`, a value that is non-nullable only through narrowing is not reported.
            if (!left->isNullable() && !isNarrowed(body, leftNode)) {
                report(body.file, node, DiagnosticCode::NotNullable,
                       "'?\?' needs a nullable left side, found " + show(left));
            }
            const CoreTypePtr wanted = nonNull(left);
            const CoreTypePtr right = expression(body, rightNode, expected && expected->isNullable() ? expected : wanted);
            // The left side is the literal null, which has no type of its own to hold the right
            // side to.
            if (isSpecial(wanted, CoreType::SpecialKind::NULL_)) {
                return right;
            }
            // Compared with the nullable form, so a right side that may be null is accepted here
            // and shows up in the result instead.
            if (!assignable(wanted->asNullable(), right)) {
                report(body.file, rightNode, DiagnosticCode::TypeMismatch,
                       "expected " + show(wanted) + ", found " + show(right));
            }
            return right->isNullable() || isSpecial(right, CoreType::SpecialKind::NULL_) ? wanted->asNullable() : wanted;
        }
        default: return dynamicType();
    }
}

// Types a lambda in its own frame. Parameter and return types come from what is written, then from
// the expected function type, and the return type last from the body. Everything changed in Body
// on the way in is put back at the end, and the result is stored in the file's lambda table.
CoreTypePtr Checker::lambda(Body& body, NodeId node, const CoreTypePtr& expected) {
    const SyntaxTree& syntax = tree(body.file);
    const NodeId parameterList = syntax.child(node, slot(NodeKind::Lambda, "parameters"));
    const NodeId block = syntax.child(node, slot(NodeKind::Lambda, "body"));
    const auto parameters = syntax.children(parameterList);
    // Held here: `function` points into it while the body is checked.
    const CoreTypePtr expectedFunction = expected ? nonNull(expected) : nullptr;
    // Stays null when something other than a function type is expected, or nothing at all. The
    // code below takes null as "no help from outside".
    const CoreType::Function* function =
        expectedFunction && expectedFunction->is<CoreType::Function>() ? &expectedFunction->as<CoreType::Function>()
                                                                       : nullptr;
    // A lambda that cannot be what is expected is one error: its parameters and its value are then not
    // known, and are not reported again.
    bool refused = false;
    if (expected && function == nullptr && !isDynamic(expected)) {
        report(body.file, node, DiagnosticCode::TypeMismatch, "a lambda where " + described(expected) + " is expected");
        refused = true;
    }
    if (function != nullptr && function->parameterTypes().size() != parameters.size()) {
        const auto count = [](std::size_t n) { return std::to_string(n) + (n == 1 ? " parameter" : " parameters"); };
        report(body.file, node, DiagnosticCode::TypeMismatch,
               "the lambda takes " + count(parameters.size()) + ", the function type expected here takes " +
                   count(function->parameterTypes().size()) + " (" + show(expected) + ")");
        // Clearing it also keeps the loop below in range, which reads the expected parameter types
        // by the lambda's own parameter index.
        function = nullptr;
        refused = true;
    }
    program_.files[body.file].lambdas.try_emplace(node);  // present before the body records its captures
    // The lambda may run later: it sees the locals of its function as declared.
    std::set<std::int32_t> knownOutside = std::exchange(body.knownNonNull, {});
    LambdaFrame frame{.node = node, .localsStart = body.locals.size()};
    const std::size_t scopeMark = body.locals.size();
    std::vector<CoreTypePtr> parameterTypes;
    std::vector<std::int32_t> parameterLocals;
    // Pushed before the parameters are declared, so that they belong to this lambda and not to the
    // function around it.
    body.lambdas.push_back(frame);
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const NodeId typeNode = syntax.child(parameters[i], slot(NodeKind::Parameter, "type"));
        CoreTypePtr type;
        // A written type is taken as it is, even if another one is expected. The difference shows
        // in the lambda's type, which the caller compares.
        if (typeNode != absentNode) {
            // An expected type that still mentions inference indices is not settled, so it is no
            // help for an unwritten parameter.
            type = resolveType(body.file, typeNode, body.typeScope);
        } else if (function != nullptr && !isDynamic(function->parameterTypes()[i]) &&
                   !mentionsInference(function->parameterTypes()[i])) {
            type = function->parameterTypes()[i];
        } else if (refused) {
            type = dynamicType();
        } else {
            report(body.file, parameters[i], DiagnosticCode::CannotInfer,
                   "the type of lambda parameter '" + std::string(nameOf(body.file, parameters[i])) +
                       "' is not known here; write it");
            type = dynamicType();
        }
        parameterTypes.push_back(type);
        parameterLocals.push_back(declareLocal(body, parameters[i], std::string(nameOf(body.file, parameters[i])), type, false));
    }
    CoreTypePtr returnType;
    if (function != nullptr && !isDynamic(function->returnType()) && !mentionsInference(function->returnType())) {
        // Left null when the expected result is not settled; the body then decides it below.
        returnType = function->returnType();
    }
    // The frame was copied onto the stack before this was known, so the entry on the stack is
    // filled in, and before any statement of the body is checked.
    body.lambdas.back().returnType = returnType;
    // Saved before the depth is set to 0 below, so the frame remembers how many loops surround the
    // lambda.
    body.lambdas.back().loopDepth = body.loopDepth;
    body.lambdas.back().switchDepth = body.switches.size();
    const auto statements = syntax.children(block);
    const bool single = statements.size() == 1 && syntax.node(statements[0]).kind == NodeKind::ExpressionStatement;
    const std::size_t savedLoops = body.loopDepth;
    // Loops around the lambda do not count inside its body, which runs as a function of its own.
    body.loopDepth = 0;
    // A lone expression is the lambda's value. When Void is expected it is checked as a plain
    // statement instead, and its value is dropped.
    if (single && (!returnType || !isVoid(returnType))) {
        const NodeId value = syntax.child(statements[0], 0);
        const CoreTypePtr type = returnType ? expectType(body, value, returnType) : expression(body, value, nullptr);
        if (!returnType) {
            returnType = type;
        }
    } else {
        for (const NodeId statement : statements) {
            checkStatement(body, statement);
        }
        if (!returnType) {
            // Without an expected result, the first value returned gives the type, and a body that
            // returned none gives Void.
            returnType = body.lambdas.back().returned.empty() ? CoreType::Special::make(CoreType::SpecialKind::VOID)
                                                              : body.lambdas.back().returned.front();
        } else if (!isVoid(returnType) && !terminates(body.file, block)) {
            report(body.file, node, DiagnosticCode::MissingReturn, "the lambda must return " + described(returnType));
        }
    }
    body.loopDepth = savedLoops;
    body.knownNonNull = std::move(knownOutside);
    body.lambdas.pop_back();
    // Drops the parameters and whatever the body declared, after the frame is gone.
    body.locals.truncate(scopeMark);
    CoreTypePtr type = CoreType::Function::make(returnType, parameterTypes, core::CoreNullability::NON_NULL);
    LambdaInfo& done = program_.files[body.file].lambdas[node];
    done.parameters = std::move(parameterLocals);
    done.type = type;
    // Dynamic after a refusal, so that expectType does not report the same lambda again. The table
    // entry above still holds the function type that was built.
    return refused ? dynamicType() : type;
}

// Collects the integer literals that a lambda gives as its results, but only if all of its results
// are such literals. Returns of 1 and 2 give both nodes; returns of 1 and `x` give an empty list,
// as does a block without a return.
std::vector<NodeId> Checker::literalResults(std::size_t file, NodeId lambda) const {
    const SyntaxTree& syntax = tree(file);
    const NodeId block = syntax.child(lambda, slot(NodeKind::Lambda, "body"));
    const auto statements = syntax.children(block);
    const auto isLiteral = [&](NodeId node) { return syntax.node(node).kind == NodeKind::IntegerLiteral; };
    // The same one-expression form that lambda treats as the value, so there is no return
    // statement to look for.
    if (statements.size() == 1 && syntax.node(statements[0]).kind == NodeKind::ExpressionStatement) {
        const NodeId value = syntax.child(statements[0], 0);
        return isLiteral(value) ? std::vector<NodeId>{value} : std::vector<NodeId>{};
    }
    // Its own returns: those of a lambda inside return from that one (a builder block runs in place).
    const auto& blocks = program_.files[file].builderBlocks;
    std::vector<NodeId> values;
    bool all = true;
    syntax.walk(block, [&](NodeId node) {
        const NodeKind kind = syntax.node(node).kind;
        if (kind == NodeKind::ReturnStatement) {
            const NodeId value = syntax.child(node, slot(NodeKind::ReturnStatement, "value"));
            // Once false it stays false: a single other result makes the whole list unusable, and
            // nodes gathered so far are dropped at the end.
            all = all && isLiteral(value);
            values.push_back(value);
        }
        // The answer tells the walk whether to go on below this node, which keeps it out of inner
        // lambdas and stops it early once a result is not a literal.
        return all && (kind != NodeKind::Lambda || blocks.contains(node));
    });
    return all ? values : std::vector<NodeId>{};
}

// Types a collection literal. With a known element type each item is held to it; otherwise
// `element` grows from item to item. Conditional and repeated items are opened up, and what they
// hold counts as if written directly in the list.
CoreTypePtr Checker::collection(Body& body, NodeId node, const CoreTypePtr& expected) {
    const SyntaxTree& syntax = tree(body.file);
    const CoreTypePtr wanted = expected ? nonNull(expected) : nullptr;
    // Stays Array when no List or Array is expected, also when the expected type is something
    // else.
    std::string kind = "Array";
    CoreTypePtr element;
    if (wanted && (isBuiltin(wanted, "List") || isBuiltin(wanted, "Array"))) {
        kind = builtinName(wanted);
        element = wanted->as<CoreType::Declared>().arguments().at(0);
        // Only the element type is given up, not the kind: with a List of a still open type
        // expected, the literal is a List whose element type comes from its items.
        if (mentionsInference(element) || isDynamic(element)) {
            element = nullptr;
        }
    }
    // Taken before any item is visited. Later `element` is also set by the items, so it can no
    // longer tell an expected type from a found one.
    const bool fixed = element != nullptr;
    bool sawNull = false;
    // A std::function and not a plain lambda, because it calls itself for nested items.
    std::function<void(NodeId)> visit = [&](NodeId item) {
        switch (syntax.node(item).kind) {
            case NodeKind::ConditionalElement: {
                expectType(body, syntax.child(item, slot(NodeKind::ConditionalElement, "condition")),
                           builtinType("Boolean", {}));
                // Both sides add to the same element type, whichever will be taken. A missing
                // `else` simply adds nothing.
                visit(syntax.child(item, slot(NodeKind::ConditionalElement, "then")));
                const NodeId otherwise = syntax.child(item, slot(NodeKind::ConditionalElement, "else"));
                if (otherwise != absentNode) {
                    visit(otherwise);
                }
                return;
            }
            case NodeKind::RepeatedElement: {
                // The loop variable and index are visible only in this item, and are cut off again
                // at this mark.
                const std::size_t mark = body.locals.size();
                const NodeId iterableNode = syntax.child(item, slot(NodeKind::RepeatedElement, "iterable"));
                const CoreTypePtr iterable = expression(body, iterableNode, nullptr);
                Resolution how;
                // A dynamic iterable has dynamic elements. Otherwise iterableElement gives the
                // element type and fills in `how`, which is stored on the item; a null result
                // means that the type cannot be iterated.
                CoreTypePtr each = isDynamic(iterable) ? iterable : iterableElement(nonNull(iterable), how);
                if (each && !isDynamic(iterable)) {
                    resolve(body, item, std::move(how));
                }
                if (!each) {
                    report(body.file, iterableNode, DiagnosticCode::NotIterable, show(iterable) + " is not iterable");
                    // The element is still visited with a dynamic variable, so its other errors
                    // are found.
                    each = dynamicType();
                }
                const NodeId variable = syntax.child(item, slot(NodeKind::RepeatedElement, "variable"));
                declareLocal(body, variable, std::string(nameOf(body.file, variable)), each, false);
                const NodeId index = syntax.child(item, slot(NodeKind::RepeatedElement, "index"));
                if (index != absentNode) {
                    declareLocal(body, index, std::string(nameOf(body.file, index)), builtinType("Integer", {}), false);
                }
                visit(syntax.child(item, slot(NodeKind::RepeatedElement, "element")));
                body.locals.truncate(mark);
                return;
            }
            default:
                if (fixed) {
                    expectType(body, item, element);
                    return;
                }
                // Without an expected element type the elements decide: the widest of them, nullable
                // when one is null or nullable.
                const CoreTypePtr type = expression(body, item, nullptr);
                // Only noted for now: in `[null, 1]` there is no element type yet that could be
                // made nullable.
                if (isSpecial(type, CoreType::SpecialKind::NULL_)) {
                    sawNull = true;
                } else if (!element || assignable(type, element)) {
                    element = type;
                } else if (!assignable(element, type) && !assignable(element->asNullable(), type)) {
                    report(body.file, item, DiagnosticCode::TypeMismatch,
                           "the elements are " + show(element) + ", this one is " + show(type));
                } else if (type->isNullable()) {
                    // Reached when the new item fits the element type except for its null, such as
                    // a nullable subtype after a parent type. The wider type is kept and made
                    // nullable.
                    element = element->asNullable();
                }
        }
    };
    for (const NodeId item : syntax.children(node)) {
        visit(item);
    }
    // Applied once all items are known, so it does not matter where the null stood: `[null, 1]`
    // and `[1, null]` both have elements of type `Integer?`.
    if (element && sawNull && !isDynamic(element)) {
        element = element->asNullable();
    }
    // No item gave a type: the literal is empty or holds nothing but nulls. `sawNull` tells the
    // two apart for the message.
    if (!element) {
        report(body.file, node, DiagnosticCode::CannotInfer,
               sawNull ? "the element type of a collection of nulls is not known here; write it"
                       : "the element type of an empty collection is not known here");
        element = dynamicType();
    }
    return builtinType(kind, {element});
}

// Types the `::` forms: `X::class` for a type or a value, `::function`, `Type::field`,
// `this::field` and `value::method`. The receiver is tried as a type before it is typed as a
// value, as in member.
CoreTypePtr Checker::reference(Body& body, NodeId node) {
    const SyntaxTree& syntax = tree(body.file);
    const NodeId receiverNode = syntax.child(node, slot(NodeKind::Reference, "receiver"));
    const std::string name(nameOf(body.file, node));
    if (syntax.node(node).has(ClassReference)) {
        if (const CoreTypePtr type = typeReceiver(body, receiverNode)) {
            if (mentionsInference(type)) {
                report(body.file, receiverNode, DiagnosticCode::CannotInfer,
                       "write the type arguments of the class literal");
            }
            resolve(body, node, {.kind = TargetKind::ClassLiteral, .intrinsic = abi::IntrinsicId::CLASS_LITERAL,
                                 .typeArguments = {type}});
            return builtinType("Class", {type});
        }
        const CoreTypePtr value = expression(body, receiverNode, nullptr);
        resolve(body, node, {.kind = TargetKind::ValueClass, .intrinsic = abi::IntrinsicId::VALUE_CLASS});
        // A value of a special type, such as null, has no class type to name, so its class is
        // given as `Class<Any>`. Nullability is dropped for the others, since a class belongs to
        // the value itself.
        return builtinType("Class", {core::CoreTypeRelations::nonNullable(value)->is<CoreType::Special>()
                                         ? builtinType("Any", {})
                                         : nonNull(value)});
    }
    if (receiverNode == absentNode) {
        const std::vector<Signature> functions = functionsNamed(body, name);
        if (functions.empty()) {
            // Another file's private function is not visible here, as it is not to a call.
            reportUnknown(body.file, node, DiagnosticCode::UnknownName, "no function", name, {});
            return dynamicType();
        }
        // No expected type reaches this method, so there is nothing to choose an overload by.
        if (functions.size() != 1) {
            report(body.file, node, DiagnosticCode::AmbiguousName,
                   "'" + name + "' has overloads: a reference needs one");
            return dynamicType();
        }
        const Signature& function = functions.front();
        if (!function.typeParameters.empty()) {
            report(body.file, node, DiagnosticCode::CannotInfer, "a reference to a generic function");
            return dynamicType();
        }
        Resolution resolution = function.target;
        // The rest of the target is kept from the signature, so the reference points to the same
        // function as a call would, and only the kind says that it is not called.
        resolution.kind = TargetKind::FunctionReference;
        resolve(body, node, resolution);
        return functionTypeOf(function);
    }
    // `Type::field`: the field literal, a Field<Type, Value>.
    if (const CoreTypePtr owner = typeReceiver(body, receiverNode)) {
        const FoundMember found = isDynamic(owner) ? FoundMember{} : findMember(owner, name);
        // The field must be declared by the named type itself: one inherited from a parent is
        // refused, although findMember finds it.
        if (found.kind != FoundMember::Kind::Field || found.declaration != declarationOf(owner)) {
            if (!isDynamic(owner)) {
                report(body.file, node, DiagnosticCode::UnknownMember,
                       show(owner) + " declares no field '" + name + "'" + didYouMean(name, memberNames(owner)));
            }
            return dynamicType();
        }
        if (mentionsInference(owner)) {
            report(body.file, receiverNode, DiagnosticCode::CannotInfer,
                   "write the type arguments of the field's type");
            // The owner is part of the resulting type, so open arguments cannot be left in it.
            return dynamicType();
        }
        const FieldInfo& field =
            program_.types[static_cast<std::size_t>(found.declaration)].fields[static_cast<std::size_t>(found.index)];
        if (field.isPrivate && body.owner != found.declaration) {
            report(body.file, node, DiagnosticCode::NotVisible, "'" + name + "' is private to its type");
        }
        resolve(body, node, {.kind = TargetKind::FieldLiteral, .declaration = found.declaration, .index = found.index,
                             .intrinsic = abi::IntrinsicId::FIELD_LITERAL, .typeArguments = {owner}});
        return builtinType("Field", {owner, substituteArguments(field.type, found.ownerArguments)});
    }
    const CoreTypePtr receiver = expression(body, receiverNode, nullptr);
    if (isDynamic(receiver)) {
        return receiver;
    }
    // There is no null-safe form here, so a nullable receiver has to be unwrapped first.
    if (receiver->isNullable()) {
        report(body.file, node, DiagnosticCode::NullableReceiver, "a reference through " + described(receiver));
        return dynamicType();
    }
    const FoundMember found = findMember(receiver, name);
    // A handle to a field is given only through a literal `this`. For any other receiver a field
    // ends in the error at the end.
    if (found.kind == FoundMember::Kind::Field && syntax.node(receiverNode).kind == NodeKind::This) {
        const FieldInfo& field =
            program_.types[static_cast<std::size_t>(found.declaration)].fields[static_cast<std::size_t>(found.index)];
        resolve(body, node, {.kind = TargetKind::FieldHandle, .declaration = found.declaration, .index = found.index,
                             .intrinsic = abi::IntrinsicId::FIELD_BIND});
        return builtinType("FieldHandle", {substituteArguments(field.type, found.ownerArguments)});
    }
    // With exactly one method of that name, the owner's type arguments are put into its signature,
    // so the function type shows real types and not the owner's parameters.
    if (found.kind == FoundMember::Kind::Method && found.callables.size() == 1) {
        const Signature method = signatureOf(found.callables.front(), found.ownerArguments);
        if (!method.typeParameters.empty()) {
            report(body.file, node, DiagnosticCode::CannotInfer, "a reference to a generic method");
            return dynamicType();
        }
        Resolution resolution = method.target;
        resolution.kind = TargetKind::MethodReference;
        resolve(body, node, resolution);
        return functionTypeOf(method);
    }
    // Two cases share this report: several methods of the name, or none that can be referenced,
    // which includes a field of a receiver other than `this`.
    report(body.file, node, DiagnosticCode::UnknownMember,
           found.kind == FoundMember::Kind::Method ? "'" + name + "' has overloads: a reference needs one"
                                                   : show(receiver) + " has no method '" + name + "' to reference");
    return dynamicType();
}

// Types `receiver[index]` from the contract of the receiver's built-in type. Only types whose
// contract describes an index qualify; declared types have no built-in name and are refused.
CoreTypePtr Checker::indexRead(Body& body, NodeId node) {
    const SyntaxTree& syntax = tree(body.file);
    const NodeId receiverNode = syntax.child(node, slot(NodeKind::Index, "receiver"));
    const NodeId indexNode = syntax.child(node, slot(NodeKind::Index, "index"));
    const CoreTypePtr receiver = expression(body, receiverNode, nullptr);
    if (isDynamic(receiver)) {
        // The index is typed although the result is already settled, so that errors inside it are
        // still reported.
        expression(body, indexNode, nullptr);
        return receiver;
    }
    if (receiver->isNullable()) {
        // Goes on after the report with the non-null type, so the index is checked and the element
        // type is still found.
        report(body.file, node, DiagnosticCode::NullableReceiver, "indexing " + described(receiver));
    }
    const std::string name = builtinName(nonNull(receiver));
    const auto* definition = name.empty() ? nullptr : contracts_.type(name);
    if (definition == nullptr || !definition->index()) {
        report(body.file, node, DiagnosticCode::NotIndexable, show(receiver) + " cannot be indexed");
        expression(body, indexNode, nullptr);
        return dynamicType();
    }
    // Maps the identity of each type parameter in the contract to the receiver's argument. For a
    // `List<String>` the list's parameter stands for String, and fromAbi puts that into the key
    // and result types.
    std::map<std::string, CoreTypePtr> names;
    const auto& parameters = definition->symbol().typeParameters();
    const auto& arguments = nonNull(receiver)->as<CoreType::Declared>().arguments();
    for (std::size_t i = 0; i < parameters.size() && i < arguments.size(); ++i) {
        names[parameters[i].type().identity()] = arguments[i];
    }
    expectType(body, indexNode, fromAbi(definition->index()->keyType(), names));
    // Both intrinsics are stored on the node, as this method does not tell a read from a write.
    resolve(body, node, {.kind = TargetKind::Index, .builtinType = name, .intrinsic = definition->index()->readIntrinsic(),
                         .writeIntrinsic = definition->index()->writeIntrinsic()});
    return fromAbi(definition->index()->resultType(), names);
}

// The entry for any expression. `expected` is only a hint that may shape literals, lambdas,
// collections and the like; a type that does not fit it is returned all the same, and comparing
// the two is left to expectType.
CoreTypePtr Checker::expression(Body& body, NodeId node, const CoreTypePtr& expected) {
    const SyntaxTree& syntax = tree(body.file);
    const Node& current = syntax.node(node);
    CoreTypePtr type;
    switch (current.kind) {
        case NodeKind::IntegerLiteral: {
            // A Long or Double where one is expected: every Integer value is exact in both.
            const CoreTypePtr wanted = expected ? nonNull(expected) : nullptr;
            // A nullable expected type counts too: `1` where `Long?` is expected is a Long. For
            // other expected types the literal stays an Integer, and the caller decides whether
            // that fits.
            type = builtinType(isBuiltin(wanted, "Long") ? "Long" : isBuiltin(wanted, "Double") ? "Double" : "Integer", {});
            break;
        }
        case NodeKind::LongLiteral: type = builtinType("Long", {}); break;
        case NodeKind::DoubleLiteral: type = builtinType("Double", {}); break;
        case NodeKind::StringLiteral: type = builtinType("String", {}); break;
        case NodeKind::CodePointLiteral: type = builtinType("CodePoint", {}); break;
        case NodeKind::BooleanLiteral: type = builtinType("Boolean", {}); break;
        case NodeKind::NullLiteral: type = CoreType::Special::make(CoreType::SpecialKind::NULL_); break;
        case NodeKind::Identifier: type = identifier(body, node); break;
        case NodeKind::This:
            if (!body.thisType) {
                report(body.file, node, DiagnosticCode::InvalidThis, "'this' outside a type or extension");
                type = dynamicType();
            } else {
                // A bare `this` names no field, so noteThis refuses it in a field initializer
                // unless it stands inside a lambda.
                noteThis(body, node);
                type = body.thisType;
            }
            break;
        case NodeKind::Super:
            report(body.file, node, DiagnosticCode::InvalidThis,
                   "'super' only calls the parent's constructor or methods");
            type = dynamicType();
            break;
        case NodeKind::Member: type = member(body, node, expected); break;
        case NodeKind::Call: type = call(body, node, expected); break;
        case NodeKind::Index: type = indexRead(body, node); break;
        case NodeKind::Reference: type = reference(body, node); break;
        case NodeKind::NonNull: {
            // The operand of `!!` may be null by its nature, so the hint is made nullable before
            // it is passed down.
            const CoreTypePtr operand = expression(body, syntax.child(node, 0), expected ? expected->asNullable() : nullptr);
            if (!isDynamic(operand) && !operand->isNullable() && !isNarrowed(body, syntax.child(node, 0))) {
                report(body.file, node, DiagnosticCode::NotNullable,
                       "'!!' on a value of the non-nullable type " + show(operand));
            }
            // The result is non-null also after the report, so one needless `!!` leads to no
            // further errors.
            type = nonNull(operand);
            break;
        }
        case NodeKind::Unary: {
            const bool negate = syntax.token(current.token).kind == TokenKind::Minus;
            const CoreTypePtr operand = expression(body, syntax.child(node, 0), nullptr);
            // The minus sign takes the numeric types and the other unary operator takes Boolean. A
            // dynamic operand passes either way, and the operand's type is the result even after
            // an error.
            if (!isDynamic(operand) && (negate ? !isNumericName(builtinName(operand)) : !isBuiltin(operand, "Boolean"))) {
                report(body.file, node, DiagnosticCode::InvalidOperand,
                       std::string(negate ? "'-' takes a number" : "'!' takes a Boolean") + ", found " + show(operand));
            }
            type = operand;
            break;
        }
        case NodeKind::Binary: type = binary(body, node, expected); break;
        case NodeKind::Lambda: type = lambda(body, node, expected); break;
        case NodeKind::Switch: type = checkSwitch(body, node, expected, true); break;
        case NodeKind::ConditionalExpression: type = conditional(body, node, expected); break;
        case NodeKind::CollectionLiteral: type = collection(body, node, expected); break;
        default: type = dynamicType(); break;
    }
    // The type from record is returned and not `type`, because record replaces a wildcard read
    // with a nullable Any.
    return record(body, node, type);
}

}  // namespace vesk::compiler::check::detail
