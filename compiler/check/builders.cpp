/*
 * Decides whether a call parameter takes a builder block, and checks the block that is written for
 * it. The overload code in applyCall asks builderOf, first while it weighs candidates and again
 * when it types the argument, and hands the BuilderBlock it gets to builderBlock. Answers are kept
 * in builders_ under callable and parameter, so an annotation is worked out, and complained about,
 * once. builderBlock files the answer under the lambda's node in the file's builderBlocks table
 * and gives the block the builder's result type, not a function type.
 */
#include <algorithm>

#include "compiler/check/checker_internal.hpp"

// Result-builder blocks: a parameter annotated `@BuildWith(value: B::class)` takes a block
// `{ ... }` whose expression statements are the elements a new B collects.
namespace vesk::compiler::check::detail {
namespace {

constexpr std::string_view buildPackage = "std.build";

}  // namespace

const BuilderBlock* Checker::builderOf(const Signature& candidate, std::size_t parameter) {
    const std::int32_t callable = candidate.target.callable;
    if (callable < 0 || parameter >= candidate.parameters.size()) {
        return nullptr;
    }
    // The entry is made empty before anything is checked, so each early return below leaves a
    // stored "no". A question about the same parameter asked while this one is being answered also
    // meets the empty entry and gets null instead of recursing.
    const auto [entry, added] = builders_.try_emplace({callable, parameter});
    if (!added) {
        return entry->second ? &*entry->second : nullptr;
    }
    const CallableInfo& info = program_.callables[static_cast<std::size_t>(callable)];
    const NodeId node = candidate.parameters[parameter].node;
    const SyntaxTree& syntax = tree(info.file);
    if (node == absentNode || syntax.node(node).kind != NodeKind::Parameter) {
        return nullptr;
    }
    std::int32_t buildWith = -1;
    std::int32_t resultBuilder = -1;
    if (const auto* symbols = lookupInPackage(buildPackage, "BuildWith"); symbols != nullptr && !symbols->empty()) {
        buildWith = symbols->front().index;
    }
    if (const auto* symbols = lookupInPackage(buildPackage, "ResultBuilder"); symbols != nullptr && !symbols->empty()) {
        resultBuilder = symbols->front().index;
    }
    if (buildWith < 0 || resultBuilder < 0) {
        return nullptr;
    }
    // The class literal of the parameter's `@BuildWith`; the annotation itself is checked with the others.
    NodeId literal = absentNode;
    for (const NodeId annotation : syntax.children(syntax.child(node, slot(NodeKind::Parameter, "annotations")))) {
        const std::string name = dotted(info.file, syntax.child(annotation, slot(NodeKind::Annotation, "name")));
        // A qualified name is split at its last dot: `std.build.BuildWith` is looked up as
        // `BuildWith` in `std.build`, while a plain name goes through what the declaring file can
        // see.
        const std::size_t dot = name.rfind('.');
        const auto* symbols = dot == std::string::npos ? lookupTopLevel(info.file, name)
                                                       : lookupInPackage(name.substr(0, dot), name.substr(dot + 1));
        // Compared by type index, not by spelling, so a type called BuildWith in another package
        // does not turn a parameter into a builder.
        const bool named = symbols != nullptr && std::any_of(symbols->begin(), symbols->end(), [&](const Symbol& symbol) {
                               return symbol.kind == Symbol::Kind::Type && symbol.index == buildWith;
                           });
        const auto arguments = syntax.children(annotation).subspan(1);
        if (named && arguments.size() == 1 && syntax.node(syntax.child(arguments[0], 0)).has(ClassReference)) {
            literal = syntax.child(syntax.child(arguments[0], 0), slot(NodeKind::Reference, "receiver"));
        }
    }
    if (literal == absentNode) {
        return nullptr;
    }
    // The literal is resolved with the file and type parameters of the callable that declares the
    // parameter, not with those of the call being checked; the answer is shared by calls from
    // different files.
    Body scope;
    scope.file = info.file;
    scope.callable = callable;
    scope.typeScope = scopeOfCallable(callable);
    const CoreTypePtr builder = typeReceiver(scope, literal);
    const std::int32_t declaration = builder ? declarationOf(builder) : -1;
    // The builder seen as its ResultBuilder supertype: type argument 0 is what the elements must
    // fit, argument 1 what the finished block yields.
    const CoreTypePtr view = declaration >= 0 ? supertypeOf(builder, resultBuilder) : nullptr;
    if (!view || program_.types[static_cast<std::size_t>(declaration)].kind != DeclarationKind::Class) {
        report(info.file, literal, DiagnosticCode::InvalidAnnotation,
               "a result builder is a class implementing ResultBuilder of std.build");
        return nullptr;
    }
    // -2 stands for "no constructor found yet". It is not -1, so a constructor whose target
    // carries -1 as its callable still counts as found in the test below.
    BuilderBlock found{.builder = builder,
                       .element = view->as<CoreType::Declared>().arguments().at(0),
                       .result = view->as<CoreType::Declared>().arguments().at(1),
                       .declaration = declaration,
                       .constructor = -2};
    // A constructor without parameters passes this test too, because all_of holds for an empty
    // list.
    for (const Signature& constructor : constructorsOf(builder, scope, literal)) {
        if (std::all_of(constructor.parameters.begin(), constructor.parameters.end(),
                        [](const ParameterInfo& p) { return p.hasDefault; })) {
            found.constructor = constructor.target.callable;
        }
    }
    const FoundMember add = declaredMember(resultBuilder, "add");
    const FoundMember finish = declaredMember(resultBuilder, "finish");
    if (found.constructor == -2 || add.callables.size() != 1 || finish.callables.size() != 1) {
        report(info.file, literal, DiagnosticCode::InvalidAnnotation,
               "a result builder is made without arguments: '" + show(builder) + "' needs a constructor that takes none");
        return nullptr;
    }
    found.add = add.callables.front();
    found.finish = finish.callables.front();
    entry->second = std::move(found);
    return &*entry->second;
}

// Elements and ordinary statements are checked in one pass, in source order, so an element can use
// a local declared above it in the block. The state of the enclosing body is set aside before the
// loop and put back after it.
CoreTypePtr Checker::builderBlock(Body& body, NodeId node, const BuilderBlock& builder) {
    const SyntaxTree& syntax = tree(body.file);
    if (!syntax.children(syntax.child(node, slot(NodeKind::Lambda, "parameters"))).empty()) {
        report(body.file, node, DiagnosticCode::TypeMismatch, "a builder block takes no parameters");
    }
    // The block runs where it is written, once, as the argument is evaluated: its locals are the
    // enclosing body's, scoped to it; no `break`, `continue` or `yield` leaves it.
    const NodeId block = syntax.child(node, slot(NodeKind::Lambda, "body"));
    const std::size_t scopeMark = body.locals.size();
    // With no loop depth and no switch frames the block looks like the top of a body, so a jump
    // inside it finds no enclosing loop or switch to leave. Both must be put back, or the
    // statements after the call would lose theirs.
    const std::size_t loops = std::exchange(body.loopDepth, 0);
    std::vector<SwitchFrame> switches = std::exchange(body.switches, {});
    std::set<std::int32_t> known = body.knownNonNull;
    for (const NodeId statement : syntax.children(block)) {
        // Only expression statements directly in the block are held to the element type here; a
        // `let`, for example, goes through the usual statement check.
        if (syntax.node(statement).kind == NodeKind::ExpressionStatement) {
            (void)expectType(body, syntax.child(statement, 0), builder.element);
        } else {
            checkStatement(body, statement);
        }
    }
    body.switches = std::move(switches);
    body.loopDepth = loops;
    restoreKnown(body, std::move(known), block);
    body.locals.truncate(scopeMark);
    program_.files[body.file].builderBlocks[node] = builder;
    return record(body, node, builder.result);
}

}  // namespace vesk::compiler::check::detail
