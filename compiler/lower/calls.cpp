/*
 * Lowers call nodes to core expressions, choosing the form by what the checker resolved the callee
 * to. Arguments are first paired with parameter positions, then lowered in written order, with
 * type arguments turned into run-time types beside them. User calls take the longest path: a
 * null-safe call that is not dispatched is wrapped in a switch on its receiver, and a call with
 * omitted parameters becomes a chain of lets around the final call. Operands must be lowered in
 * evaluation order, and a receiver must be lowered just once, since each lowering yields another
 * evaluation of it.
 */
#include <algorithm>

#include "compiler/lower/lowering.hpp"

namespace vesk::compiler::lower::detail {
namespace {

using core::CoreExpression;
using core::CoreType;

CoreTypePtr voidType() { return CoreType::Special::make(CoreType::SpecialKind::VOID); }

}  // namespace

// Child 0 of the call is the callee, so the arguments start at child 1, and the value sits in
// child 0 of each argument node. The result keeps written order: with argumentParameters {1, 0},
// the first value goes to parameter 1 and the second to parameter 0.
std::vector<BodyLowering::Argument> BodyLowering::arguments(NodeId call) const {
    const Resolution* how = findResolution(call);
    std::vector<Argument> result;
    const auto written = tree_.children(call).subspan(1);
    for (std::size_t i = 0; i < written.size(); ++i) {
        std::int32_t parameter = static_cast<std::int32_t>(i);
        // Without a binding from the checker, an argument belongs to the parameter at its own
        // position.
        if (how != nullptr && i < how->argumentParameters.size()) {
            parameter = how->argumentParameters[i];
        }
        if (parameter < 0) {
            fail(written[i], "an argument bound to no parameter");
        }
        result.push_back({tree_.child(written[i], 0), parameter});
    }
    return result;
}

// Keeps the order of the input, so side effects happen as written while parameterIndex tells where
// each value goes. The shift makes room for a leading receiver: with shift 1, parameter 0 is
// passed at index 1.
std::vector<core::CoreArgument> BodyLowering::lowered(const std::vector<Argument>& arguments, std::int32_t shift) {
    std::vector<core::CoreArgument> result;
    for (const Argument& argument : arguments) {
        CoreExpressionPtr value = expression(argument.value);
        result.emplace_back(core::CoreArgument::Fields{.value = std::move(value), .parameterIndex = argument.parameter + shift});
    }
    return result;
}

// Finds the type arguments of the type that declares the member, as seen from the receiver's
// static type, which may be another type than the owner. An owner without type parameters returns
// before receiverType is looked at.
std::vector<core::CoreRuntimeType> BodyLowering::ownerArguments(const CoreTypePtr& receiverType, std::int32_t owner) const {
    if (lowering_.type(owner).typeParameters.empty()) {
        return {};
    }
    const CoreTypePtr seen = lowering_.view(receiverType, owner);
    if (!seen || !seen->is<CoreType::Declared>()) {
        fail(absentNode, "the receiver's view of '" + lowering_.type(owner).name + "' is unknown");
    }
    return runtimeTypes(seen->as<CoreType::Declared>().arguments());
}

std::vector<core::CoreRuntimeType> BodyLowering::extensionArguments(const CoreTypePtr& receiverType, std::int32_t extension,
                                                                   const std::vector<CoreTypePtr>& own) const {
    const check::ExtensionDeclaration& info = lowering_.program().extensions[static_cast<std::size_t>(extension)];
    core::CoreTypeRelations::Bindings bindings;
    // The extension's type arguments are not written at the call but recovered by matching its
    // target type against the receiver. Nullability is stripped first, so a nullable receiver
    // matches as its plain type does.
    if (!core::CoreTypeRelations::matchTemplate(info.target, core::CoreTypeRelations::nonNullable(receiverType), bindings)) {
        fail(absentNode, "the receiver does not match its extension");
    }
    std::vector<CoreTypePtr> all;
    // Each type parameter of the extension needs a binding, in declaration order, because the
    // position in this list is the parameter's index.
    for (std::size_t i = 0; i < info.typeParameters.size(); ++i) {
        const auto found = bindings.find(static_cast<std::int32_t>(i));
        if (found == bindings.end()) {
            fail(absentNode, "a type argument of the extension is unknown");
        }
        all.push_back(found->second);
    }
    // The function's own type arguments follow the extension's. With one extension parameter bound
    // to A and own arguments {B}, the list is A, B.
    all.insert(all.end(), own.begin(), own.end());
    return runtimeTypes(all);
}

// Dispatches on the resolved target. A receiver node exists only for a member callee; for a plain
// name it is empty, and the helpers then fall back to 'this' where the target needs one.
CoreExpressionPtr BodyLowering::call(NodeId node) {
    const Resolution& how = resolution(node);
    const NodeId callee = tree_.child(node, slot(NodeKind::Call, "callee"));
    const CoreTypePtr type = typeOf(node);
    const bool member = tree_.node(callee).kind == NodeKind::Member;
    const std::optional<NodeId> receiverNode =
        member ? std::optional<NodeId>(tree_.child(callee, slot(NodeKind::Member, "receiver"))) : std::nullopt;
    const bool nullSafe = member && tree_.node(callee).has(NullSafe);
    switch (how.kind) {
        case TargetKind::Invoke: {
            // The node takes its index before its operands are lowered, so a parent's index is
            // lower than those of its children. The callee comes before the arguments because it
            // is evaluated first.
            const std::int32_t index = number(node);
            CoreExpressionPtr function = expression(callee);
            std::vector<core::CoreArgument> values = lowered(arguments(node));
            return CoreExpression::Invoke::make(
                {.nodeIndex = index, .callee = std::move(function), .arguments = std::move(values), .type = type});
        }
        case TargetKind::Method:
        case TargetKind::Function: return userCall(node, how, receiverNode, nullSafe, type);
        case TargetKind::Constructor: return construction(node, how, type);
        case TargetKind::SuperConstructor: {
            const std::int32_t index = number(node);
            CoreExpressionPtr receiver = thisValue(callee);
            std::vector<core::CoreArgument> values = lowered(arguments(node));
            // The parent type is written in terms of the enclosing type's own parameters, so its
            // arguments are resolved through this body's reified locals. A parent that is missing
            // or not a declared type gives an empty list.
            const TypeDeclaration& owner = lowering_.type(info().owner);
            std::vector<CoreTypePtr> parentArguments;
            if (owner.parent && owner.parent->is<CoreType::Declared>()) {
                parentArguments = owner.parent->as<CoreType::Declared>().arguments();
            }
            return CoreExpression::Call::make({.nodeIndex = index,
                                               .target = refer(index, lowering_.constructorLink(how.declaration, how.callable)),
                                               .receiver = std::move(receiver),
                                               .arguments = std::move(values),
                                               .reifiedArguments = {},
                                               .receiverTypeArguments = runtimeTypes(parentArguments),
                                               .virtual_ = false,
                                               .nullSafe = false,
                                               .type = voidType()});
        }
        case TargetKind::Variant: {
            const std::int32_t index = number(node);
            // how.index picks the variant within the declaration, but the core node carries the
            // variant's name as its key.
            const TypeDeclaration& declaration = lowering_.type(how.declaration);
            std::vector<core::CoreArgument> values = lowered(arguments(node));
            return CoreExpression::EnumConstruct::make(
                {.nodeIndex = index,
                 .target = lowering_.typeLink(how.declaration),
                 .variantKey = declaration.variants[static_cast<std::size_t>(how.index)].name,
                 .runtimeType = runtimeType(type),
                 .arguments = std::move(values),
                 .type = type});
        }
        case TargetKind::BuiltinMember:
        case TargetKind::BuiltinTypeMember:
        case TargetKind::BuiltinConstructor:
        case TargetKind::Intrinsic: return intrinsicCall(node, how, receiverNode, nullSafe, type);
        default: fail(node, "a call that stands for " + std::to_string(static_cast<int>(how.kind)));
    }
}

// The object's run-time type drops nullability, as a constructed object is never null, while the
// expression keeps the type the checker gave it. The initializer link is recorded under the same
// index as the node.
CoreExpressionPtr BodyLowering::construction(NodeId node, const Resolution& how, const CoreTypePtr& type) {
    const std::int32_t index = number(node);
    std::vector<core::CoreArgument> values = lowered(arguments(node));
    return CoreExpression::Construct::make({.nodeIndex = index,
                                            .target = lowering_.typeLink(how.declaration),
                                            .initializer = refer(index, lowering_.constructorLink(how.declaration, how.callable)),
                                            .runtimeType = runtimeType(core::CoreTypeRelations::nonNullable(type)),
                                            .arguments = std::move(values),
                                            .type = type});
}

// A generic built-in member's type argument (`annotation<A>()`), the one
// thing that tells its operation which type was asked for.
std::optional<core::CoreRuntimeType> BodyLowering::memberTypeArgument(const Resolution& how) const {
    // Looks at the first type argument alone; with none, the operation gets no run-time type.
    if (how.typeArguments.empty()) {
        return std::nullopt;
    }
    return runtimeType(how.typeArguments.front());
}

CoreExpressionPtr BodyLowering::intrinsicCall(NodeId node, const Resolution& how, std::optional<NodeId> receiverNode,
                                              bool nullSafe, const CoreTypePtr& type) {
    if (!how.intrinsic) {
        fail(node, "a built-in call without its operation");
    }
    // The arguments are lowered inside the callback, so they end up in the non-null case and are
    // not evaluated when the receiver is null.
    if (nullSafe && receiverNode && how.kind == TargetKind::BuiltinMember) {
        // An intrinsic does not test its receiver for null.
        return nullGuarded(node, *receiverNode, type, [&](std::int32_t bound) {
            const std::int32_t index = number(node);
            // The receiver read is built before the arguments are lowered, because lowering them
            // can add to locals_ and so may move the entry this refers to.
            const CoreTypePtr& receiverType = locals_[static_cast<std::size_t>(bound)].type();
            CoreExpressionPtr receiver =
                CoreExpression::LocalRead::make({.nodeIndex = number(node), .localIndex = bound, .type = receiverType});
            std::vector<core::CoreArgument> values = lowered(arguments(node));
            return CoreExpression::Intrinsic::make({.nodeIndex = index,
                                                    .intrinsic = *how.intrinsic,
                                                    .receiver = std::move(receiver),
                                                    .arguments = std::move(values),
                                                    .runtimeType = memberTypeArgument(how),
                                                    .runtimeDependencies = {},
                                                    .nullSafe = false,
                                                    .type = core::CoreTypeRelations::nonNullable(type)});
        });
    }
    const std::int32_t index = number(node);
    std::optional<CoreExpressionPtr> receiver;
    std::optional<core::CoreRuntimeType> runtime;
    switch (how.kind) {
        case TargetKind::BuiltinMember:
            // The receiver is either written out or, for a bare member name, the current 'this'.
            // With neither, the operation is built without a receiver.
            if (receiverNode) {
                receiver = expression(*receiverNode);
            } else if (how.implicitThis) {
                receiver = thisValue(tree_.child(node, 0));
            }
            runtime = memberTypeArgument(how);
            break;
        // A member of the type itself needs no receiver value, so the receiver node is used for
        // its type only and is not lowered. Type arguments from the resolution take precedence and
        // rebuild the built-in type with them.
        case TargetKind::BuiltinTypeMember: {
            CoreTypePtr made = receiverNode ? typeOf(*receiverNode) : type;
            if (!how.typeArguments.empty()) {
                made = lowering_.builtin(how.builtinType, how.typeArguments);
            }
            runtime = runtimeType(made);
            break;
        }
        // Nullability is dropped because this type describes the object being made, as in
        // construction.
        case TargetKind::BuiltinConstructor: runtime = runtimeType(core::CoreTypeRelations::nonNullable(type)); break;
        default:
            if (!how.typeArguments.empty()) {
                runtime = runtimeType(how.typeArguments.front());
            }
            break;
    }
    // Lowered after the receiver so that the receiver is evaluated first.
    std::vector<core::CoreArgument> values = lowered(arguments(node));
    return CoreExpression::Intrinsic::make({.nodeIndex = index,
                                            .intrinsic = *how.intrinsic,
                                            .receiver = std::move(receiver),
                                            .arguments = std::move(values),
                                            .runtimeType = std::move(runtime),
                                            .runtimeDependencies = {},
                                            .nullSafe = nullSafe,
                                            .type = type});
}

// A call of a function, method or extension function. Parameters left out
// take their defaults at the call: each default is a callable of `this` and
// the parameters before it, so the receiver and every argument are first kept
// in locals (a chain of lets, in evaluation order) for the defaults to read.
CoreExpressionPtr BodyLowering::nullGuarded(NodeId node, NodeId receiverNode, const CoreTypePtr& type,
                                            const std::function<CoreExpressionPtr(std::int32_t)>& present) {
    // switch receiver { case let r: T { yield present(r) } case _ { yield null } }
    const std::int32_t index = number(node);
    // The receiver is lowered here, once, as the value of the switch, and the matching case binds
    // it to a fresh local of the non-null type. The callback gets that local's index and must read
    // it instead of lowering the receiver node again, which would evaluate it twice.
    CoreExpressionPtr value = expression(receiverNode);
    const CoreTypePtr nonNull = core::CoreTypeRelations::nonNullable(typeOf(receiverNode));
    const std::int32_t bound = hidden(nonNull, core::CoreLocalKind::VARIABLE, "$receiver");
    const std::int32_t someIndex = number(node);
    const std::int32_t someYield = number(node);
    // The callback must give the result for a present receiver; what it builds runs only when the
    // binding pattern matches.
    CoreExpressionPtr result = present(bound);
    std::vector<core::CoreSwitchCase> cases;
    cases.emplace_back(core::CoreSwitchCase::Fields{
        .pattern = core::CorePattern::Binding::make({.localIndex = bound, .runtimeType = runtimeType(nonNull)}),
        .body = core::CoreBlock::make(
            {.nodeIndex = someIndex,
             .statements = {core::CoreStatement::YieldStatement::make({.nodeIndex = someYield, .value = std::move(result)})}})});
    // The second case catches what the binding pattern let through, the null receiver, and yields
    // a null literal. The switch as a whole therefore has the call's own type, while the first
    // case may yield its non-null form.
    const std::int32_t noneIndex = number(node);
    const std::int32_t noneYield = number(node);
    const std::int32_t nullIndex = number(node);
    cases.emplace_back(core::CoreSwitchCase::Fields{
        .pattern = core::CorePattern::Wildcard::instance(),
        .body = core::CoreBlock::make(
            {.nodeIndex = noneIndex,
             .statements = {core::CoreStatement::YieldStatement::make(
                 {.nodeIndex = noneYield,
                  .value = CoreExpression::NullLiteral::make(
                      {.nodeIndex = nullIndex, .type = CoreType::Special::make(CoreType::SpecialKind::NULL_)})})}})});
    return CoreExpression::Switch::make({.nodeIndex = index, .value = std::move(value), .cases = std::move(cases), .type = type});
}

// Works in four steps: settle the receiver and its type, work out the type arguments, lower the
// operands directly or through lets, then build the call and wrap the lets around it.
// receiverLocal is set when the receiver was already evaluated into a local, as nullGuarded does;
// its value and type then come from there.
CoreExpressionPtr BodyLowering::userCall(NodeId node, const Resolution& how, std::optional<NodeId> receiverNode,
                                         bool nullSafe, const CoreTypePtr& type, std::optional<std::int32_t> receiverLocal) {
    const CallableInfo& callee = lowering_.callable(how.callable);
    // A private method is not dispatched even when marked virtual, so a null-safe call to it goes
    // through the guard below.
    const bool dispatchedCall = how.interfaceCall || (how.virtualCall && !callee.isPrivate);
    if (nullSafe && receiverNode && !dispatchedCall) {
        // Only dispatched calls test their receiver for null themselves.
        return nullGuarded(node, *receiverNode, type, [&](std::int32_t bound) {
            return userCall(node, how, receiverNode, false, core::CoreTypeRelations::nonNullable(type), bound);
        });
    }
    const NodeId calleeNode = tree_.child(node, slot(NodeKind::Call, "callee"));
    // An extension function has no owning type and takes its receiver as an ordinary argument,
    // unlike a method, whose receiver travels separately.
    const bool extension = callee.extension >= 0 && callee.owner < 0;
    const bool superReceiver = receiverNode && tree_.node(*receiverNode).kind == NodeKind::Super;
    const bool hasReceiver = callee.owner >= 0 || extension;
    // The receiver's static type (for the owner's type arguments).
    CoreTypePtr receiverType;
    // An already bound local comes first, since its type has lost its nullability. A 'super'
    // receiver is typed as the parent of the enclosing type, and a call without a written receiver
    // uses the type of 'this'.
    if (hasReceiver) {
        if (receiverLocal) {
            receiverType = locals_[static_cast<std::size_t>(*receiverLocal)].type();
        } else if (receiverNode && !superReceiver) {
            receiverType = typeOf(*receiverNode);
        } else if (superReceiver) {
            receiverType = lowering_.type(info().owner).parent;
        } else if (thisLocal_) {
            receiverType = locals_[static_cast<std::size_t>(*thisLocal_)].type();
        } else {
            fail(calleeNode, "a method call without a receiver");
        }
    }
    const std::vector<Argument> written = arguments(node);
    // Marks which parameters the call supplies. With three parameters and arguments bound to 0 and
    // 2, this ends as true, false, true, so parameter 1 needs its default. A callee without
    // parameters never needs any.
    std::vector<bool> given(callee.parameters.size(), false);
    for (const Argument& argument : written) {
        if (static_cast<std::size_t>(argument.parameter) < given.size()) {
            given[static_cast<std::size_t>(argument.parameter)] = true;
        }
    }
    const bool defaults = std::find(given.begin(), given.end(), false) != given.end();
    const std::int32_t shift = extension ? 1 : 0;

    struct Binding {
        std::int32_t index;
        std::int32_t local;
        CoreExpressionPtr value;
    };
    // Filled in evaluation order: receiver, written arguments, then defaults. Each entry later
    // becomes one Let node.
    std::vector<Binding> lets;
    // Takes the let's index and local before running the callback, and runs it at once, so
    // callbacks may capture locals of this function by reference. It returns the local, which read
    // then turns into a fresh LocalRead for each use.
    const auto keep = [&](NodeId at, const CoreTypePtr& localType, const std::function<CoreExpressionPtr()>& value) {
        const std::int32_t letIndex = number(at);
        const std::int32_t local = hidden(localType, core::CoreLocalKind::VARIABLE, "$argument");
        lets.push_back({letIndex, local, value()});
        return local;
    };
    const auto read = [&](NodeId at, std::int32_t local) {
        return CoreExpression::LocalRead::make(
            {.nodeIndex = number(at), .localIndex = local, .type = locals_[static_cast<std::size_t>(local)].type()});
    };
    // 'super' is not lowered as an expression: its value is plain 'this', and the difference lies
    // in the receiver type and in the link chosen below. Call this just once per call, since it
    // may lower the receiver expression.
    const auto receiverValue = [&]() -> CoreExpressionPtr {
        if (receiverLocal) {
            return read(receiverNode ? *receiverNode : calleeNode, *receiverLocal);
        }
        if (receiverNode && !superReceiver) {
            return expression(*receiverNode);
        }
        return thisValue(receiverNode ? *receiverNode : calleeNode);
    };

    std::vector<CoreTypePtr> ownArguments = how.typeArguments;
    std::vector<core::CoreRuntimeType> reified;
    std::vector<core::CoreRuntimeType> receiverArguments;
    // An extension gets a single list, with its own type arguments and the function's joined. A
    // method keeps them apart: the owner's go to receiverArguments and the method's to reified.
    if (extension) {
        reified = extensionArguments(receiverType, callee.extension, ownArguments);
    } else {
        reified = runtimeTypes(ownArguments);
        if (callee.owner >= 0) {
            receiverArguments = ownerArguments(receiverType, callee.owner);
        }
    }

    std::optional<CoreExpressionPtr> receiver;
    std::vector<core::CoreArgument> values;
    std::int32_t index = -1;
    // With every parameter supplied no lets are needed, and the operands go straight into the call
    // in written order after the receiver.
    if (!defaults) {
        index = number(node);
        if (hasReceiver) {
            CoreExpressionPtr object = receiverValue();
            if (extension) {
                values.emplace_back(core::CoreArgument::Fields{.value = std::move(object), .parameterIndex = 0});
            } else {
                receiver = std::move(object);
            }
        }
        for (core::CoreArgument& argument : lowered(written, shift)) {
            values.push_back(std::move(argument));
        }
    } else {
        // Hides the parameter of the same name from here on, but receiverValue still sees that
        // parameter. After a null guard, the guarded local is thus read once and kept in a new
        // one, which the code below uses.
        std::optional<std::int32_t> receiverLocal;
        if (hasReceiver) {
            receiverLocal = keep(node, receiverType, receiverValue);
        }
        // Indexed by parameter, though filled in written order at first. The loop over the
        // defaults then closes the gaps, so each entry is set when the final call reads them.
        std::vector<std::optional<std::int32_t>> parameterLocals(callee.parameters.size());
        for (const Argument& argument : written) {
            const auto& parameter = callee.parameters[static_cast<std::size_t>(argument.parameter)];
            parameterLocals[static_cast<std::size_t>(argument.parameter)] =
                keep(argument.value, parameter.type, [&] { return expression(argument.value); });
        }
        // Owner's (or extension's) type arguments, then the callee's own: the default's scope.
        std::vector<core::CoreRuntimeType> scope = receiverArguments;
        scope.insert(scope.end(), reified.begin(), reified.end());
        // Defaults run after all written arguments, even those for later parameters, and in
        // ascending order. That order guarantees that parameterLocals[i] is set for each i below
        // k, whether it was given or was itself a default.
        for (std::size_t k = 0; k < callee.parameters.size(); ++k) {
            if (given[k]) {
                continue;
            }
            parameterLocals[k] = keep(node, callee.parameters[k].type, [&] {
                const std::int32_t callIndex = number(node);
                std::vector<core::CoreArgument> inputs;
                std::int32_t position = 0;
                // The default's callable takes the receiver as its first argument, for methods as
                // well as extensions, followed by the earlier parameters. For parameter 2 of a
                // method the inputs are the receiver at 0, parameter 0 at 1 and parameter 1 at 2.
                if (receiverLocal) {
                    inputs.emplace_back(core::CoreArgument::Fields{.value = read(node, *receiverLocal), .parameterIndex = position++});
                }
                for (std::size_t i = 0; i < k; ++i) {
                    inputs.emplace_back(
                        core::CoreArgument::Fields{.value = read(node, *parameterLocals[i]), .parameterIndex = position++});
                }
                // There is no separate receiver here, so the owner's type arguments lead the
                // reified list instead of going into receiverTypeArguments. The lists are copied,
                // since the final call still needs them.
                return CoreExpression::Call::make({.nodeIndex = callIndex,
                                                   .target = refer(callIndex, lowering_.defaultLink(callee.owner, how.callable, k)),
                                                   .receiver = std::nullopt,
                                                   .arguments = std::move(inputs),
                                                   .reifiedArguments = extension ? reified : scope,
                                                   .receiverTypeArguments = {},
                                                   .virtual_ = false,
                                                   .nullSafe = false,
                                                   .type = callee.parameters[k].type});
            });
        }
        // Taken after the lets, so the call's index is higher than those of the lets that enclose
        // it.
        index = number(node);
        if (receiverLocal) {
            if (extension) {
                values.emplace_back(core::CoreArgument::Fields{.value = read(node, *receiverLocal), .parameterIndex = 0});
            } else {
                receiver = read(node, *receiverLocal);
            }
        }
        // Parameter order is fine here whatever the written order was: the values were computed in
        // the lets, and these are plain reads of locals.
        for (std::size_t k = 0; k < callee.parameters.size(); ++k) {
            values.emplace_back(core::CoreArgument::Fields{.value = read(node, *parameterLocals[k]),
                                                           .parameterIndex = static_cast<std::int32_t>(k) + shift});
        }
    }

    CoreExpressionPtr result;
    // Requires the separate receiver, which an extension never sets because its receiver went into
    // the argument list. The link names the interface's signature, and no owner type arguments are
    // passed.
    if (how.interfaceCall) {
        if (!receiver) {
            fail(node, "an interface call without a receiver");
        }
        result = CoreExpression::InterfaceCall::make({.nodeIndex = index,
                                                      .requirement = refer(index, lowering_.signatureLink(how.callable)),
                                                      .receiver = std::move(*receiver),
                                                      .arguments = std::move(values),
                                                      .reifiedArguments = std::move(reified),
                                                      .nullSafe = nullSafe,
                                                      .type = type});
    } else {
        // A dispatched call links to the method's slot, so the override is chosen at run time. A
        // call through 'super' must name the exact callable: dispatching on 'this' could pick the
        // overriding method that is making the call.
        const bool dispatched = how.virtualCall && !superReceiver && !callee.isPrivate;
        result = CoreExpression::Call::make(
            {.nodeIndex = index,
             .target = refer(index, dispatched ? lowering_.callableLink(lowering_.slotOf(how.callable))
                                          : lowering_.callableLink(how.callable)),
             .receiver = std::move(receiver),
             .arguments = std::move(values),
             .reifiedArguments = std::move(reified),
             .receiverTypeArguments = std::move(receiverArguments),
             .virtual_ = dispatched,
             .nullSafe = nullSafe,
             .type = type});
    }
    // Wrapping from the last let to the first leaves the first one outermost. Lets for receiver,
    // argument and default nest as receiver(argument(default(call))), so each initializer can read
    // the locals before it. With no lets the call is returned as it is.
    for (auto binding = lets.rbegin(); binding != lets.rend(); ++binding) {
        result = CoreExpression::Let::make({.nodeIndex = binding->index,
                                            .localIndex = binding->local,
                                            .initializer = std::move(binding->value),
                                            .body = std::move(result)});
    }
    return result;
}

}  // namespace vesk::compiler::lower::detail
