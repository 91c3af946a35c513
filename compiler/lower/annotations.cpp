/*
 * Records annotation applications and then hands those that intercept calls to the callables they
 * stand on. lowerAnnotations walks every file's tree and has lowerAnnotation find the target and
 * build the values, with constant turning each argument expression into a value; the records
 * collect in out_.annotations. attachInterceptors reads that list and rewrites entries of
 * out_.definitions, so it has to run after both are filled. An annotated local must have been
 * passed to noteLocal before its annotation is lowered, since that is the only source of its owner
 * and index.
 */
#include <algorithm>
#include <map>

#include "compiler/lower/lowering.hpp"
#include "core/literal_value.hpp"

// Annotation applications: each becomes a record of its target, its
// annotation type and the constant of every field of that type (the argument
// written for it, else the field's own initializer).
namespace vesk::compiler::lower::detail {
namespace {

using core::CoreAnnotationPath;
using core::CoreAnnotationValue;
using core::CoreType;

}  // namespace

// The key holds the file as well as the node because node ids count from the start of each tree
// and repeat between files. Noting the same declaration again replaces its earlier owner and
// index.
void Lowering::noteLocal(std::size_t file, NodeId node, const core::DefinitionId& owner, std::int32_t local) {
    annotatedLocals_.insert_or_assign(std::pair{file, node}, std::pair{owner, local});
}

// Evaluates an argument by its syntax kind, calling itself for list items and named constants.
// `type` is the type declared for the place being filled, and `path` says where in the annotation
// that place is. `into` is touched only to add to its references; the value itself is returned for
// the caller to store. A case that finds no usable resolution breaks out of the switch and ends in
// the failure at the bottom.
CoreAnnotationValue Lowering::constant(std::size_t file, NodeId node, const CoreTypePtr& type, const CoreAnnotationPath& path,
                                       LoweredAnnotation& into) const {
    const SyntaxTree& syntax = tree(file);
    const Node& current = syntax.node(node);
    const auto literal = [&](std::string text) {
        return CoreAnnotationValue(type, CoreAnnotationValue::Literal::make({.value = std::move(text)}));
    };
    // The sign is a flag on the node and not part of the token, so it is put back here; separators
    // and the long suffix are dropped. A negated 1_000L becomes "-1000".
    const auto digits = [&] {
        std::string text = current.has(Negated) ? "-" : "";
        for (const char c : syntax.tokenText(current.token)) {
            if (c != '_' && c != 'L') {
                text += c;
            }
        }
        return text;
    };
    switch (current.kind) {
        case NodeKind::IntegerLiteral:
        case NodeKind::LongLiteral:
        case NodeKind::DoubleLiteral: return literal(digits());
        case NodeKind::StringLiteral:
        case NodeKind::CodePointLiteral: return literal(syntax.literalText(current.token));
        case NodeKind::BooleanLiteral: return literal(syntax.token(current.token).kind == TokenKind::KwTrue ? "true" : "false");
        case NodeKind::NullLiteral: return CoreAnnotationValue(type, CoreAnnotationValue::Null::instance());
        case NodeKind::CollectionLiteral: {
            // Items take the first type argument of the list type, with nullability removed first
            // so that a nullable list type is looked through as well. A type that is no declared
            // one, or has no arguments, leaves them dynamic.
            CoreTypePtr element = CoreType::Special::make(CoreType::SpecialKind::DYNAMIC);
            const CoreTypePtr list = core::CoreTypeRelations::nonNullable(type);
            if (list->is<CoreType::Declared>() && !list->as<CoreType::Declared>().arguments().empty()) {
                element = list->as<CoreType::Declared>().arguments().front();
            }
            std::vector<CoreAnnotationValue> values;
            const auto elements = syntax.children(node);
            for (std::size_t i = 0; i < elements.size(); ++i) {
                // Each item extends the path by its index, so a reference inside a list can be
                // told from its neighbours: the second item of the first parameter's list lies at
                // VALUE 0, LIST_ITEM 1.
                values.push_back(constant(file, elements[i], element,
                                          path.child(CoreAnnotationPath::Kind::LIST_ITEM, static_cast<std::int32_t>(i)),
                                          into));
            }
            return CoreAnnotationValue(type, CoreAnnotationValue::ListValue::make({.values = std::move(values)}));
        }
        case NodeKind::Reference: {
            const auto found = results(file).resolutions.find(node);
            if (found == results(file).resolutions.end()) {
                break;
            }
            const Resolution& how = found->second;
            if (how.kind == TargetKind::FunctionReference) {
                const core::CoreDefinitionLinkPtr link = callableLink(how.callable);
                // The target is stored twice, as a link in the value and as a definition id with
                // its path in the references. The cast is unchecked and holds only while
                // callableLink returns an External link.
                into.references.emplace_back(path, static_cast<const core::DefinitionReference::External&>(*link).definition());
                return CoreAnnotationValue(type, core::CoreAnnotationReference::CallableReference::make(
                                                     {.callable = link,
                                                      .receiverTypeArguments = {},
                                                      .reifiedArguments = {},
                                                      .virtual_ = false}));
            }
            // The first type argument is the type that owns the field, so without one no reference
            // can be built. Such a literal also fails the class literal test below and ends as an
            // error.
            if (how.kind == TargetKind::FieldLiteral && !how.typeArguments.empty()) {
                into.references.emplace_back(path, this->type(how.declaration).id);
                const check::FieldInfo& field = this->type(how.declaration).fields[static_cast<std::size_t>(how.index)];
                return CoreAnnotationValue(
                    type, core::CoreAnnotationReference::FieldReference::make(
                              {.ordinal = fieldReference(how.declaration, how.index).ordinal(),
                               .ownerType = how.typeArguments.front(),
                               .valueType = field.type}));
            }
            if (how.kind != TargetKind::ClassLiteral || how.typeArguments.empty()) {
                break;
            }
            const CoreTypePtr& reflected = how.typeArguments.front();
            // Only a reflected type with a declaration in the program adds a reference. One
            // without gives a negative index here and is still recorded as a value.
            if (const std::int32_t declaration = declarationOf(reflected); declaration >= 0) {
                into.references.emplace_back(path, this->type(declaration).id);
            }
            return CoreAnnotationValue(type, core::CoreAnnotationReference::ClassReference::make({.reflectedType = reflected}));
        }
        case NodeKind::Identifier: {
            // A constant is recorded as its value, written where the constant is declared.
            const auto found = results(file).resolutions.find(node);
            if (found == results(file).resolutions.end() || found->second.kind != TargetKind::Function ||
                callable(found->second.callable).role != check::CallableRole::Constant) {
                break;
            }
            const check::CallableInfo& info = callable(found->second.callable);
            // The initializer's node id is valid only in the tree of the file that declares the
            // constant, so the file changes with it. Type and path stay those of the annotation,
            // and a constant defined by another constant is followed in the same way.
            return constant(info.file, tree(info.file).child(info.node, slot(NodeKind::FieldDecl, "initializer")), type,
                            path, into);
        }
        case NodeKind::Member: {
            const auto found = results(file).resolutions.find(node);
            if (found == results(file).resolutions.end() || found->second.kind != TargetKind::Variant) {
                break;
            }
            const TypeDeclaration& declaration = this->type(found->second.declaration);
            // The type recorded for this expression is preferred. The table may be shorter than
            // the tree or hold nothing for the node, and then the enum's own type stands in.
            CoreTypePtr enumType = results(file).types.size() > node && results(file).types[node]
                                       ? results(file).types[node]
                                       : selfType(found->second.declaration);
            return CoreAnnotationValue(
                type, core::CoreAnnotationReference::EnumReference::make(
                          {.enumType = std::move(enumType),
                           .variantKey = declaration.variants[static_cast<std::size_t>(found->second.index)].name}));
        }
        default: break;
    }
    // Every case that broke out above arrives here. No value follows, so fail must not return.
    fail(node, "an annotation argument that is no constant");
}

// Goes through the recorded applications and adds an interceptor to a function, method or
// extension, or to one of its parameters, when the annotation's type implements the matching
// protocol. Both protocols have to be found, or nothing is attached at all.
void Lowering::attachInterceptors() {
    // The std.annotation protocols; a program without them applies none.
    const auto protocol = [&](std::string_view name) {
        for (std::size_t i = 0; i < program_.types.size(); ++i) {
            if (program_.types[i].key.packageName() == "std.annotation" && program_.types[i].key.name() == name) {
                return static_cast<std::int32_t>(i);
            }
        }
        return -1;
    };
    const std::int32_t functionInterceptor = protocol("FunctionInterceptor");
    const std::int32_t parameterInterceptor = protocol("ParameterInterceptor");
    if (functionInterceptor < 0 || parameterInterceptor < 0) {
        return;
    }
    // The records name annotation types by definition id while the protocol test needs an index
    // into program_.types, so this map translates between them.
    std::map<core::DefinitionId, std::int32_t> annotationTypes;
    for (std::size_t i = 0; i < program_.types.size(); ++i) {
        annotationTypes.emplace(program_.types[i].id, static_cast<std::int32_t>(i));
    }
    const auto implements = [&](const core::DefinitionId& annotation, std::int32_t protocol) {
        const auto found = annotationTypes.find(annotation);
        return found != annotationTypes.end() && view(selfType(found->second), protocol) != nullptr;
    };
    for (const LoweredAnnotation& applied : out_.annotations) {
        const auto& steps = applied.path.steps();
        const bool onFunction = steps.empty();
        const bool onParameter = steps.size() == 1 && steps.front().kind() == CoreAnnotationPath::Kind::PARAMETER;
        // An annotated local has the enclosing definition as its target and an empty path, exactly
        // like an annotation on the function itself. Testing `local` first keeps it from being
        // attached to the whole function.
        if (applied.local || !(onFunction ? implements(applied.annotation, functionInterceptor)
                                          : onParameter && implements(applied.annotation, parameterInterceptor))) {
            continue;
        }
        const auto definition = std::find_if(out_.definitions.begin(), out_.definitions.end(),
                                             [&](const LoweredDefinition& d) { return d.provisional == applied.target; });
        // An annotated type also has an empty path and can get this far, so the kind is tested
        // before the role and before the definition is read as a callable.
        if (definition == out_.definitions.end() || definition->definition->kind() != core::CoreDefinition::Kind::Callable ||
            (definition->role != core::CoreDefinitionRole::FUNCTION && definition->role != core::CoreDefinitionRole::METHOD &&
             definition->role != core::CoreDefinitionRole::EXTENSION)) {
            continue;  // constructors and interface requirements are not intercepted
        }
        const auto& callable = definition->definition->as<core::CoreDefinition::Callable>();
        const core::CoreInterceptor interceptor(
            core::CoreInterceptor::Fields{.annotation = link(applied.annotation), .values = applied.values});
        // These are copies of what the definition holds now, including what earlier rounds
        // attached. With A and then B on one function, the first round stores [A] and the second
        // [A, B], so interceptors keep the order of the records.
        std::vector<core::CoreInterceptor> interceptors = callable.interceptors();
        std::vector<core::CoreCallableParameter> parameters = callable.parameters();
        if (onFunction) {
            interceptors.push_back(interceptor);
        } else {
            // The step's index is the parameter's position in the callable's parameter list, as
            // lowerAnnotation counted it. at() throws if the lowered parameters are fewer than
            // that.
            auto& parameter = parameters.at(static_cast<std::size_t>(steps.front().index()));
            std::vector<core::CoreInterceptor> own = parameter.interceptors();
            own.push_back(interceptor);
            parameter = core::CoreCallableParameter(core::CoreCallableParameter::Fields{.name = parameter.name(),
                                                                                        .type = parameter.type(),
                                                                                        .localIndex = parameter.localIndex(),
                                                                                        .interceptors = std::move(own)});
        }
        // The definition is replaced by a new one, not changed in place, so each field has to be
        // carried over by hand; one left out here would be lost for intercepted callables only.
        // `callable` refers to the definition being replaced and must not be used after this
        // assignment.
        definition->definition = core::CoreDefinition::Callable::make({.receiverType = callable.receiverType(),
                                                                       .typeParameters = callable.typeParameters(),
                                                                       .captureTypes = callable.captureTypes(),
                                                                       .captureLocals = callable.captureLocals(),
                                                                       .parameters = std::move(parameters),
                                                                       .reifiedTypeLocals = callable.reifiedTypeLocals(),
                                                                       .interceptors = std::move(interceptors),
                                                                       .returnType = callable.returnType(),
                                                                       .locals = callable.locals(),
                                                                       .body = callable.body()});
    }
}

// Visits the nodes of each file in id order and lowers the annotations found in the first child of
// each declaration that can carry them. The order of the visit is the order of the records.
void Lowering::lowerAnnotations() {
    for (std::size_t file = 0; file < set_.files.size(); ++file) {
        const SyntaxTree& syntax = tree(file);
        // Numbers restart in each file. An application's id combines the number with the file's
        // coordinates, which keeps equal numbers from different files apart.
        std::int32_t ordinal = 0;
        for (NodeId owner = 1; owner < syntax.nodeCount(); ++owner) {
            if (!carriesAnnotations(syntax.node(owner).kind)) {
                continue;
            }
            if (const auto found = results(file).callableOf.find(owner);
                found != results(file).callableOf.end() && callable(found->second).role == check::CallableRole::Constant) {
                continue;  // the checker refuses a constant's annotations
            }
            for (const NodeId annotation : syntax.children(syntax.child(owner, 0))) {
                if (syntax.node(annotation).kind != NodeKind::Annotation) {
                    continue;
                }
                // The number is taken before the lowering, so an application that yields no record
                // does not shift those after it: if the second of three in a file is dropped, the
                // others still have 0 and 2.
                const std::int32_t number = ordinal++;
                guarded(file, annotation, [&] { lowerAnnotation(file, owner, annotation, number); });
            }
        }
    }
}

// Works in two steps: the switch finds the annotated definition and the place in it, then the loop
// gives each parameter of the annotation a value. The record is appended only at the very end, so
// a failure on the way leaves no partial one in out_.annotations.
void Lowering::lowerAnnotation(std::size_t file, NodeId owner, NodeId annotation, std::int32_t ordinal) {
    const SyntaxTree& syntax = tree(file);
    const auto resolved = results(file).resolutions.find(annotation);
    if (resolved == results(file).resolutions.end() || resolved->second.declaration < 0) {
        fail(annotation, "an annotation the checker did not resolve");
    }
    const std::int32_t annotationType = resolved->second.declaration;
    // The target is a placeholder until the switch below replaces it; each of its cases either
    // sets the real id or fails.
    LoweredAnnotation lowered{.id = core::CoreAnnotationApplicationId(out_.coordinates[file], ordinal),
                              .target = check::unnumberedId(),
                              .path = CoreAnnotationPath(),
                              .local = std::nullopt,
                              .annotation = type(annotationType).id};
    // The annotated definition, and the step below it for a member.
    const auto typeAt = [&](NodeId node) {
        // File and node have to match together, as the same node id occurs in other trees.
        for (std::size_t i = 0; i < program_.types.size(); ++i) {
            if (program_.types[i].file == file && program_.types[i].node == node) {
                return static_cast<std::int32_t>(i);
            }
        }
        fail(node, "an annotated declaration without its type");
    };
    const auto callableAt = [&](NodeId node) {
        const auto found = results(file).callableOf.find(node);
        if (found == results(file).callableOf.end()) {
            fail(node, "an annotated declaration without its callable");
        }
        return found->second;
    };
    const auto callableId = [&](std::int32_t callable) {
        const auto link = callableLink(callable);
        return static_cast<const core::DefinitionReference::External&>(*link).definition();
    };
    switch (syntax.node(owner).kind) {
        case NodeKind::ClassDecl:
        case NodeKind::StructDecl:
        case NodeKind::AnnotationDecl:
        case NodeKind::InterfaceDecl:
        case NodeKind::EnumDecl: lowered.target = type(typeAt(owner)).id; break;
        case NodeKind::EnumVariant:
        case NodeKind::FieldDecl: {
            bool found = false;
            // A member is found by searching the types declared in this file. The type becomes the
            // target and the member's position the path, so the third variant of an enum is
            // recorded as the enum's id with VARIANT 2.
            for (std::size_t t = 0; t < program_.types.size() && !found; ++t) {
                const TypeDeclaration& declaration = program_.types[t];
                if (declaration.file != file) {
                    continue;
                }
                for (std::size_t i = 0; i < declaration.variants.size() && !found; ++i) {
                    if (declaration.variants[i].node == owner) {
                        lowered.target = declaration.id;
                        lowered.path = lowered.path.child(CoreAnnotationPath::Kind::VARIANT, static_cast<std::int32_t>(i));
                        found = true;
                    }
                }
                for (std::size_t i = 0; i < declaration.fields.size() && !found; ++i) {
                    if (declaration.fields[i].node == owner) {
                        lowered.target = declaration.id;
                        lowered.path = lowered.path.child(CoreAnnotationPath::Kind::FIELD, static_cast<std::int32_t>(i));
                        found = true;
                    }
                }
            }
            if (!found) {
                fail(owner, "an annotated member without its type");
            }
            break;
        }
        case NodeKind::ExtensionDecl: {
            bool found = false;
            for (const check::ExtensionDeclaration& extension : program_.extensions) {
                if (extension.file == file && extension.node == owner) {
                    lowered.target = extension.id;
                    found = true;
                }
            }
            if (!found) {
                fail(owner, "an annotated extension the checker did not record");
            }
            break;
        }
        case NodeKind::ConstructorDecl:
        case NodeKind::PropertyDecl:
        case NodeKind::FunctionDecl: lowered.target = callableId(callableAt(owner)); break;
        case NodeKind::Parameter: {
            bool found = false;
            // A parameter has no id of its own, so its callable is the target and its position the
            // only step: the second parameter gives PARAMETER 1. attachInterceptors recognises
            // parameter annotations by exactly this shape.
            for (std::size_t c = 0; c < program_.callables.size() && !found; ++c) {
                const CallableInfo& info = program_.callables[c];
                for (std::size_t i = 0; i < info.parameters.size() && !found; ++i) {
                    if (info.file == file && info.parameters[i].node == owner) {
                        lowered.target = callableId(static_cast<std::int32_t>(c));
                        lowered.path = lowered.path.child(CoreAnnotationPath::Kind::PARAMETER, static_cast<std::int32_t>(i));
                        found = true;
                    }
                }
            }
            if (!found) {
                fail(owner, "an annotated parameter without its callable");
            }
            break;
        }
        case NodeKind::LocalDecl: {
            // The note supplies the enclosing definition and the local's index in it. The path
            // stays empty, so `local` alone tells this record from one on the definition itself.
            const auto found = annotatedLocals_.find({file, owner});
            if (found == annotatedLocals_.end()) {
                fail(owner, "an annotated local that was not lowered");
            }
            lowered.target = found->second.first;
            lowered.local = found->second.second;
            break;
        }
        default: fail(owner, "an annotation on this declaration");
    }
    // Every parameter of the constructor the arguments bind (the implicit one's are the fields), in its
    // order: the argument bound to it, else its default (a field's initializer), else null.
    const TypeDeclaration& declared = type(annotationType);
    // The first child is not an argument. Skipping it lines up arguments[i] with bound[i], the
    // parameter that argument was bound to.
    const auto arguments = syntax.children(annotation).subspan(1);
    const std::vector<std::int32_t>& bound = resolved->second.argumentParameters;
    const std::int32_t constructor = resolved->second.callable;
    // A negative constructor index means the annotation type has only its implicit constructor,
    // and then the fields are counted in place of parameters.
    const std::size_t count = constructor >= 0 ? callable(constructor).parameters.size() : declared.fields.size();
    for (std::size_t parameter = 0; parameter < count; ++parameter) {
        // Value paths start afresh from the annotation and do not extend lowered.path, which
        // describes the place inside the annotated definition.
        const CoreAnnotationPath path =
            CoreAnnotationPath().child(CoreAnnotationPath::Kind::VALUE, static_cast<std::int32_t>(parameter));
        NodeId value = absentNode;
        for (std::size_t i = 0; i < arguments.size() && i < bound.size(); ++i) {
            // Arguments may be written in another order than the parameters. With bound = {1, 0},
            // parameter 0 takes the second argument and parameter 1 the first.
            if (bound[i] == static_cast<std::int32_t>(parameter)) {
                value = syntax.child(arguments[i], 0);
            }
        }
        CoreTypePtr valueType;
        std::string name;
        NodeId fallback = absentNode;
        if (constructor >= 0) {
            const check::ParameterInfo& info = callable(constructor).parameters[parameter];
            valueType = info.type;
            name = info.name;
            // The default is a node in the tree of the file that declares the annotation type,
            // which is often not the file where the annotation is applied.
            fallback = info.hasDefault ? tree(declared.file).child(info.node, slot(NodeKind::Parameter, "default")) : absentNode;
        } else {
            const check::FieldInfo& info = declared.fields[parameter];
            valueType = info.type;
            name = info.name;
            fallback = info.hasInitializer ? tree(declared.file).child(info.node, slot(NodeKind::FieldDecl, "initializer"))
                                           : absentNode;
        }
        if (value != absentNode) {
            // A written argument is read in the file of the application, whereas a fallback is
            // read in declared.file. Swapping the two would look the node id up in the wrong tree.
            lowered.values.push_back(constant(file, value, valueType, path, lowered));
        } else if (fallback != absentNode) {
            lowered.values.push_back(constant(declared.file, fallback, valueType, path, lowered));
        } else if (valueType->isNullable()) {
            lowered.values.push_back(CoreAnnotationValue(valueType, CoreAnnotationValue::Null::instance()));
        } else {
            // Only a parameter with a non-nullable type, no argument and no default gets here.
            // Failing keeps values complete, with one entry per parameter in order.
            fail(annotation, "annotation parameter '" + name + "' has no value");
        }
    }
    out_.annotations.push_back(std::move(lowered));
}

}  // namespace vesk::compiler::lower::detail
