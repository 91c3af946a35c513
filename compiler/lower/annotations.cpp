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

void Lowering::noteLocal(std::size_t file, NodeId node, const core::DefinitionId& owner, std::int32_t local) {
    annotatedLocals_.insert_or_assign(std::pair{file, node}, std::pair{owner, local});
}

CoreAnnotationValue Lowering::constant(std::size_t file, NodeId node, const CoreTypePtr& type, const CoreAnnotationPath& path,
                                       LoweredAnnotation& into) const {
    const SyntaxTree& syntax = tree(file);
    const Node& current = syntax.node(node);
    const auto literal = [&](std::string text) {
        return CoreAnnotationValue(type, CoreAnnotationValue::Literal::make({.value = std::move(text)}));
    };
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
            CoreTypePtr element = CoreType::Special::make(CoreType::SpecialKind::DYNAMIC);
            const CoreTypePtr list = core::CoreTypeRelations::nonNullable(type);
            if (list->is<CoreType::Declared>() && !list->as<CoreType::Declared>().arguments().empty()) {
                element = list->as<CoreType::Declared>().arguments().front();
            }
            std::vector<CoreAnnotationValue> values;
            const auto elements = syntax.children(node);
            for (std::size_t i = 0; i < elements.size(); ++i) {
                values.push_back(constant(file, elements[i], element,
                                          path.child(CoreAnnotationPath::Kind::LIST_ITEM, static_cast<std::int32_t>(i)),
                                          into));
            }
            return CoreAnnotationValue(type, CoreAnnotationValue::ListValue::make({.values = std::move(values)}));
        }
        case NodeKind::Reference: {
            const auto found = results(file).resolutions.find(node);
            if (found == results(file).resolutions.end() || found->second.kind != TargetKind::ClassLiteral ||
                found->second.typeArguments.empty()) {
                break;
            }
            const CoreTypePtr& reflected = found->second.typeArguments.front();
            if (const std::int32_t declaration = declarationOf(reflected); declaration >= 0) {
                into.references.emplace_back(path, this->type(declaration).id);
            }
            return CoreAnnotationValue(type, core::CoreAnnotationReference::ClassReference::make({.reflectedType = reflected}));
        }
        case NodeKind::Member: {
            const auto found = results(file).resolutions.find(node);
            if (found == results(file).resolutions.end() || found->second.kind != TargetKind::Variant) {
                break;
            }
            const TypeDeclaration& declaration = this->type(found->second.declaration);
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
    fail(node, "an annotation argument that is no constant");
}

void Lowering::lowerAnnotations() {
    for (std::size_t file = 0; file < set_.files.size(); ++file) {
        const SyntaxTree& syntax = tree(file);
        std::int32_t ordinal = 0;
        for (NodeId owner = 1; owner < syntax.nodeCount(); ++owner) {
            if (!carriesAnnotations(syntax.node(owner).kind)) {
                continue;
            }
            for (const NodeId annotation : syntax.children(syntax.child(owner, 0))) {
                if (syntax.node(annotation).kind != NodeKind::Annotation) {
                    continue;
                }
                const std::int32_t number = ordinal++;
                guarded(file, annotation, [&] { lowerAnnotation(file, owner, annotation, number); });
            }
        }
    }
}

void Lowering::lowerAnnotation(std::size_t file, NodeId owner, NodeId annotation, std::int32_t ordinal) {
    const SyntaxTree& syntax = tree(file);
    const auto resolved = results(file).resolutions.find(annotation);
    if (resolved == results(file).resolutions.end() || resolved->second.declaration < 0) {
        fail(annotation, "an annotation the checker did not resolve");
    }
    const std::int32_t annotationType = resolved->second.declaration;
    LoweredAnnotation lowered{.id = core::CoreAnnotationApplicationId(out_.coordinates[file], ordinal),
                              .target = check::unnumberedId(),
                              .path = CoreAnnotationPath(),
                              .local = std::nullopt,
                              .annotation = type(annotationType).id};
    // The annotated definition, and the step below it for a member.
    const auto typeAt = [&](NodeId node) {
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
    // Every field of the annotation type, in its order: the argument bound to it, else its initializer.
    const TypeDeclaration& declared = type(annotationType);
    const auto arguments = syntax.children(annotation).subspan(1);
    const std::vector<std::int32_t>& bound = resolved->second.argumentParameters;
    for (std::size_t field = 0; field < declared.fields.size(); ++field) {
        const check::FieldInfo& info = declared.fields[field];
        const CoreAnnotationPath path = CoreAnnotationPath().child(CoreAnnotationPath::Kind::VALUE, static_cast<std::int32_t>(field));
        NodeId value = absentNode;
        for (std::size_t i = 0; i < arguments.size() && i < bound.size(); ++i) {
            if (bound[i] == static_cast<std::int32_t>(field)) {
                value = syntax.child(arguments[i], 0);
            }
        }
        if (value != absentNode) {
            lowered.values.push_back(constant(file, value, info.type, path, lowered));
        } else if (info.hasInitializer) {
            const NodeId initializer = tree(declared.file).child(info.node, slot(NodeKind::FieldDecl, "initializer"));
            lowered.values.push_back(constant(declared.file, initializer, info.type, path, lowered));
        } else {
            fail(annotation, "annotation field '" + info.name + "' has no value");
        }
    }
    out_.annotations.push_back(std::move(lowered));
}

}  // namespace vesk::compiler::lower::detail
