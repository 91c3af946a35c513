/*
 * Checks annotation declarations first, then the applications in the files that are not abandoned,
 * and reports what it finds as diagnostics instead of stopping. An application passes through
 * stages: its name is looked up, its target interface compared, its arguments tested for form,
 * then bound as a constructor call, and at last tested for being constants. The form test needs
 * only the syntax tree, while the constant test reads resolutions and types and so has to come
 * after the binding. An annotation on a parameter is then also compared with the type of that
 * parameter if it is an interceptor.
 */
#include <algorithm>

#include "compiler/check/checker_internal.hpp"

namespace vesk::compiler::check::detail {
namespace {

constexpr std::string_view annotationPackage = "std.annotation";

// The target interface of std.annotation that a declaration of this kind needs, or empty
// when annotations there take any policy.
std::string_view targetOf(NodeKind kind) {
    switch (kind) {
        case NodeKind::ClassDecl:
        case NodeKind::StructDecl:
        case NodeKind::AnnotationDecl:
        case NodeKind::InterfaceDecl:
        case NodeKind::EnumDecl: return "TypeTarget";
        case NodeKind::FieldDecl: return "FieldTarget";
        case NodeKind::ConstructorDecl: return "ConstructorTarget";
        case NodeKind::FunctionDecl:
        case NodeKind::PropertyDecl:
        case NodeKind::ExtensionDecl: return "FunctionTarget";
        case NodeKind::Parameter: return "ParameterTarget";
        case NodeKind::LocalDecl: return "LocalTarget";
        default: return {};
    }
}

constexpr std::string_view notConstantMessage =
    "annotation arguments are literals, null, lists of them, class literals, field literals, function references, "
    "enum variants and constants whose value is one of these";

// How deep constants may name constants; deeper is a cycle, which the constants' own check reports.
constexpr std::size_t constantChainLimit = 64;

// Whether a node has the form of a constant (literals, lists of them, `T::class`, `E.A`); what it
// names is checked after it is typed.
bool hasConstantForm(const SyntaxTree& syntax, NodeId node) {
    switch (syntax.node(node).kind) {
        case NodeKind::IntegerLiteral:
        case NodeKind::LongLiteral:
        case NodeKind::DoubleLiteral:
        case NodeKind::StringLiteral:
        case NodeKind::CodePointLiteral:
        case NodeKind::BooleanLiteral:
        case NodeKind::NullLiteral:
        // Accepted by form alone: the name of a local passes here and is refused by isConstant,
        // once it is resolved.
        case NodeKind::Identifier: return true;
        case NodeKind::CollectionLiteral: {
            const auto elements = syntax.children(node);
            // An empty list passes, as all_of is true for no elements.
            return std::all_of(elements.begin(), elements.end(),
                               [&](NodeId element) { return hasConstantForm(syntax, element); });
        }
        case NodeKind::Reference: {
            // `T::class`, `Type::field`, `::function`
            const NodeId receiver = syntax.child(node, slot(NodeKind::Reference, "receiver"));
            // Without a receiver only `::function` has the form; `::class` alone names no type and
            // is refused.
            return receiver == absentNode ? !syntax.node(node).has(ClassReference) : hasConstantForm(syntax, receiver);
        }
        // Follows the receivers down to the first one, so `a.b.C` is decided by the identifier
        // `a`, and a receiver of a kind not listed here refuses the whole chain.
        case NodeKind::Member: return hasConstantForm(syntax, syntax.child(node, slot(NodeKind::Member, "receiver")));
        default: return false;
    }
}

}  // namespace

// Gives the position in program_.types of the type with this name in std.annotation, or -1 when
// there is none. Callers skip the check that depends on the interface in that case, so a program
// without the package gets no errors from it. Symbols of other kinds under the same name are
// passed over.
std::int32_t Checker::annotationInterface(std::string_view name) const {
    if (const auto* symbols = lookupInPackage(annotationPackage, name)) {
        for (const Symbol& symbol : *symbols) {
            if (symbol.kind == Symbol::Kind::Type) {
                return symbol.index;
            }
        }
    }
    return -1;
}

// Reads the resolutions and types recorded for the file, so the node must have been typed before.
// `depth` counts the constants followed by name so far, not the nesting of lists.
bool Checker::isConstant(std::size_t file, NodeId node, std::size_t depth) const {
    const SyntaxTree& syntax = tree(file);
    switch (syntax.node(node).kind) {
        case NodeKind::IntegerLiteral:
        case NodeKind::LongLiteral:
        case NodeKind::DoubleLiteral:
        case NodeKind::StringLiteral:
        case NodeKind::CodePointLiteral:
        case NodeKind::BooleanLiteral:
        case NodeKind::NullLiteral: return true;
        case NodeKind::CollectionLiteral: {
            const auto elements = syntax.children(node);
            return std::all_of(elements.begin(), elements.end(),
                               [&](NodeId element) { return isConstant(file, element, depth); });
        }
        case NodeKind::Identifier: {
            // A top-level constant stands for its value, which the annotation records; a value computed
            // by operators is not written out in the program, so it cannot be recorded.
            const auto found = program_.files[file].resolutions.find(node);
            // A name that did not resolve, or that resolved to something other than a callable, is
            // no constant.
            if (found == program_.files[file].resolutions.end() || found->second.kind != TargetKind::Function) {
                return false;
            }
            // Top-level constants are kept among the callables, so the role has to tell them from
            // real functions.
            const CallableInfo& info = program_.callables[static_cast<std::size_t>(found->second.callable)];
            if (info.role != CallableRole::Constant) {
                return false;
            }
            // The constant may be declared in another file, so its initializer is read from the
            // tree of info.file, and node ids are only valid together with that file.
            const NodeId value = tree(info.file).child(info.node, slot(NodeKind::FieldDecl, "initializer"));
            // At the limit the answer is true, which ends a cycle such as `A = B`, `B = A` without
            // a second error here. The test comes first, so the initializer is not followed any
            // further. A constant without an initializer below the limit is refused.
            return depth >= constantChainLimit || (value != absentNode && isConstant(info.file, value, depth + 1));
        }
        case NodeKind::Reference: {
            // A class literal is accepted without looking at its resolution.
            if (syntax.node(node).has(ClassReference)) {
                return true;
            }
            // A reference that failed is reported already.
            const auto found = program_.files[file].resolutions.find(node);
            const CoreTypePtr& type = program_.files[file].types[node];
            // Without a resolution the reference passes only if its type is dynamic, so the failed
            // one is not reported twice; a missing type gives false. With a resolution it must
            // name a function or a field.
            return found == program_.files[file].resolutions.end()
                       ? type && isDynamic(type)
                       : found->second.kind == TargetKind::FunctionReference || found->second.kind == TargetKind::FieldLiteral;
        }
        case NodeKind::Member: {
            const auto found = program_.files[file].resolutions.find(node);
            // The form test lets any member of a name through; here only one that resolved to an
            // enum variant counts.
            return found != program_.files[file].resolutions.end() && found->second.kind == TargetKind::Variant;
        }
        default: return false;
    }
}

// Decides which types an annotation field may have. Nullability is dropped at each level, so
// `List<String?>?` is judged as `List`, then as `String`, and passes. A missing type passes too,
// and function types are accepted whatever their parameters are.
bool Checker::isAnnotationValueType(const CoreTypePtr& type) const {
    const CoreTypePtr value = nonNull(type);
    if (!value || value->is<CoreType::Function>()) {
        return true;
    }
    const std::string name = builtinName(value);
    if (name == "String" || name == "Integer" || name == "Long" || name == "Double" || name == "Float" ||
        name == "Boolean" || name == "CodePoint" || name == "Class" || name == "Field") {
        return true;
    }
    if (name == "List" || name == "Array") {
        // The element type must itself be a value type, so lists may be nested to any depth.
        return isAnnotationValueType(value->as<CoreType::Declared>().arguments().at(0));
    }
    const std::int32_t declaration = declarationOf(value);
    // Of the declared types only enums are allowed; the index is tested first because it is
    // negative for a type with no declaration in the program.
    return declaration >= 0 && program_.types[static_cast<std::size_t>(declaration)].kind == DeclarationKind::Enum;
}

// Works on the whole program, so the declarations and the resolved names of its files must be in
// place before the call.
void Checker::checkAnnotations() {
    // Annotation declarations: value-typed fields and exactly one retention.
    const std::int32_t retention = annotationInterface("AnnotationRetention");
    for (const TypeDeclaration& declaration : program_.types) {
        if (declaration.kind != DeclarationKind::Annotation) {
            continue;
        }
        for (const FieldInfo& field : declaration.fields) {
            if (!isAnnotationValueType(field.type)) {
                report(declaration.file, field.node, DiagnosticCode::InvalidAnnotation,
                       "an annotation field holds literals, classes, fields, functions, enums or lists of them, not " +
                           show(field.type));
            }
        }
        std::size_t retentions = 0;
        for (const CoreTypePtr& type : declaration.interfaces) {
            const std::int32_t target = declarationOf(type);
            // Counts the listed interfaces that are below AnnotationRetention, leaving out
            // AnnotationRetention itself. One retention beside a target interface gives 1 and is
            // accepted; two retentions give 2, and AnnotationRetention alone gives 0, and both are
            // reported.
            retentions += retention >= 0 && target != retention && supertypeOf(type, retention) ? 1 : 0;
        }
        // If the interface was not found the count stays 0 and says nothing, so no error is
        // raised.
        if (retention >= 0 && retentions != 1) {
            report(declaration.file, declaration.node, DiagnosticCode::InvalidAnnotation,
                   "an annotation implements exactly one retention interface of std.annotation");
        }
    }
    // Every application: an annotation type, constant arguments bound to its fields, an allowed target.
    for (std::size_t file = 0; file < set_.files.size(); ++file) {
        if (abandoned_[file]) {
            continue;
        }
        const SyntaxTree& syntax = tree(file);
        // Goes through the nodes by id instead of walking down the tree, so annotations on nested
        // declarations, parameters and locals are met in the same loop.
        for (NodeId owner = 1; owner < syntax.nodeCount(); ++owner) {
            const NodeKind ownerKind = syntax.node(owner).kind;
            // Must come before child 0 is read below, which is taken as the list of annotations
            // only for the kinds accepted here.
            if (!carriesAnnotations(ownerKind) || isConstantDeclaration(file, owner)) {
                continue;  // a constant's annotations are refused with the constant
            }
            for (const NodeId annotation : syntax.children(syntax.child(owner, 0))) {
                // The list can hold nodes other than annotations.
                if (syntax.node(annotation).kind != NodeKind::Annotation) {
                    continue;
                }
                checkAnnotation(file, annotation, targetOf(ownerKind));
                if (ownerKind == NodeKind::Parameter) {
                    checkParameterInterceptor(file, owner, annotation);
                }
            }
        }
    }
}

// Applies to annotations whose type implements ParameterInterceptor. It finds the callable that
// owns the parameter, requires it to be a function, method or extension, and compares the
// interceptor's type argument with the parameter's type.
void Checker::checkParameterInterceptor(std::size_t file, NodeId parameter, NodeId annotation) {
    const auto& resolutions = program_.files[file].resolutions;
    const auto resolved = resolutions.find(annotation);
    const std::int32_t interceptor = annotationInterface("ParameterInterceptor");
    // An annotation without a resolved declaration has nothing to compare, so it is left alone
    // here.
    if (resolved == resolutions.end() || resolved->second.declaration < 0 || interceptor < 0) {
        return;
    }
    // The interceptor interface as this annotation implements it, with its type argument filled
    // in; null when the annotation does not implement it.
    const CoreTypePtr view = supertypeOf(declaredType(resolved->second.declaration, {}), interceptor);
    if (!view) {
        return;
    }
    const SyntaxTree& syntax = tree(file);
    const NodeId nameNode = syntax.child(annotation, slot(NodeKind::Annotation, "name"));
    const std::string& name = program_.types[static_cast<std::size_t>(resolved->second.declaration)].name;
    for (const CallableInfo& callable : program_.callables) {
        for (const ParameterInfo& info : callable.parameters) {
            // The file has to match as well as the node, since ids are counted per tree and the
            // same id can occur in another file. A parameter without a type is skipped.
            if (callable.file != file || info.node != parameter || !info.type) {
                continue;
            }
            if (callable.role != CallableRole::Function && callable.role != CallableRole::Method &&
                callable.role != CallableRole::Extension) {
                report(file, nameNode, DiagnosticCode::InvalidAnnotation,
                       "'" + name + "' does not apply here: only a function's or method's parameters are intercepted");
                return;
            }
            const CoreTypePtr& intercepted = view->as<core::CoreType::Declared>().arguments().front();
            // The types must be equal; being convertible is not enough. An annotation that
            // intercepts `Integer` is reported on a `String` parameter.
            if (!(*intercepted == *info.type)) {
                report(file, nameNode, DiagnosticCode::InvalidAnnotation,
                       "'" + name + "' intercepts " + show(intercepted) + " parameters, not " + show(info.type));
            }
            // The owner is found, so the remaining callables need no look.
            return;
        }
    }
}

// An unknown name, a type that is no annotation and an argument of the wrong form each end the
// check at once. A wrong target does not, so the arguments are still checked after it.
void Checker::checkAnnotation(std::size_t file, NodeId annotation, std::string_view target) {
    const SyntaxTree& syntax = tree(file);
    const NodeId nameNode = syntax.child(annotation, slot(NodeKind::Annotation, "name"));
    const std::string name = dotted(file, nameNode);
    std::int32_t declaration = -1;
    // Splits a qualified name at its last dot: `a.b.Note` is looked up as `Note` in package `a.b`.
    // A name without a dot is looked up from the file.
    const std::size_t dot = name.rfind('.');
    const auto* symbols = dot == std::string::npos ? lookupTopLevel(file, name)
                                                   : lookupInPackage(name.substr(0, dot), name.substr(dot + 1));
    if (symbols != nullptr) {
        for (const Symbol& symbol : *symbols) {
            // A type that exists but is not visible in this file is treated as unknown. If several
            // qualify, the last one is taken.
            if (symbol.kind == Symbol::Kind::Type && visibleIn(symbol, file)) {
                declaration = symbol.index;
            }
        }
    }
    if (declaration < 0) {
        report(file, nameNode, DiagnosticCode::UnknownType, "unknown annotation '" + name + "'");
        return;
    }
    const TypeDeclaration& info = program_.types[static_cast<std::size_t>(declaration)];
    if (info.kind != DeclarationKind::Annotation) {
        report(file, nameNode, DiagnosticCode::InvalidAnnotation, "'" + name + "' is not an annotation type");
        return;
    }
    if (!target.empty()) {
        const std::int32_t wanted = annotationInterface(target);
        // A target interface that std.annotation does not have cannot be asked for, so the test is
        // left out.
        if (wanted >= 0 && !supertypeOf(declaredType(declaration, {}), wanted)) {
            report(file, nameNode, DiagnosticCode::InvalidAnnotation,
                   "'" + info.name + "' does not apply here: it does not implement " + std::string(target));
        }
    }
    // An argument that is no constant in form is refused before it is typed: it may declare locals
    // (a lambda, a switch), and an annotation has no body to hold them.
    const auto arguments = syntax.children(annotation).subspan(1);
    // Child 0 of the annotation is its name, hence the subspan above; child 0 of each argument is
    // its value.
    const auto notConstant = std::find_if(arguments.begin(), arguments.end(), [&](NodeId argument) {
        return !hasConstantForm(syntax, syntax.child(argument, 0));
    });
    // Only the first such argument is reported, because the return keeps all of them from being
    // typed.
    if (notConstant != arguments.end()) {
        report(file, syntax.child(*notConstant, 0), DiagnosticCode::InvalidAnnotation, std::string(notConstantMessage));
        return;
    }
    // The arguments bind the parameters of the annotation's constructor (the implicit one: its fields); a
    // nullable parameter may be left out, and is then null.
    Body body;
    // The call needs a body to be typed in; this one is made for the purpose and carries only the
    // file.
    body.file = file;
    const CoreTypePtr type = declaredType(declaration, {});
    std::vector<Signature> constructors = constructorsOf(type, body, nameNode);
    for (Signature& constructor : constructors) {
        for (ParameterInfo& parameter : constructor.parameters) {
            // With the fields `name: String` and `note: String?`, giving only `name` is enough,
            // while leaving out `name` is not. The flag is set before the signatures are moved
            // into applyCall.
            parameter.hasDefault = parameter.hasDefault || (parameter.type && parameter.type->isNullable());
        }
    }
    (void)applyCall(body, annotation, nameNode, std::move(constructors), {}, nullptr, "'" + info.name + "'");
    for (const NodeId argument : arguments) {
        const NodeId value = syntax.child(argument, 0);
        // Placed after applyCall because isConstant needs the arguments resolved. Each value that
        // fails is reported, unlike in the form test.
        if (!isConstant(file, value)) {
            report(file, value, DiagnosticCode::InvalidAnnotation, std::string(notConstantMessage));
        }
    }
}

}  // namespace vesk::compiler::check::detail
