/*
 * Gathers the state of one callable while its body is lowered from the checker's results to core
 * form. The receiver, parameters, captures, reified types and variables all go into one list,
 * locals_, and a local's index is its position there, so entries must not be removed or reordered.
 * Side tables hold their names and map the checker's locals to these indices. While expressions
 * are built, number hands out node indices and refer notes external definitions; once the body
 * exists, finish packs it with the locals, and lowered adds origin and references.
 */
#include <set>

#include "compiler/lower/lowering.hpp"

namespace vesk::compiler::lower::detail {
namespace {

// The type parameters a type mentions, each once.
void collectParameters(const core::CoreType& type, std::set<std::int32_t>& into) {
    // Recurses through type arguments, return and parameter types and reference targets; a Special
    // type adds nothing. A function type that takes parameters 2 and 0 and returns 2 leaves {0, 2}
    // in the set.
    switch (type.kind()) {
        case core::CoreType::Kind::Declared:
            for (const CoreTypePtr& argument : type.as<core::CoreType::Declared>().arguments()) {
                collectParameters(*argument, into);
            }
            return;
        case core::CoreType::Kind::Function: {
            const auto& function = type.as<core::CoreType::Function>();
            collectParameters(*function.returnType(), into);
            for (const CoreTypePtr& parameter : function.parameterTypes()) {
                collectParameters(*parameter, into);
            }
            return;
        }
        case core::CoreType::Kind::Parameter: into.insert(type.as<core::CoreType::Parameter>().index()); return;
        case core::CoreType::Kind::Reference:
            collectParameters(*type.as<core::CoreType::Reference>().target(), into);
            return;
        case core::CoreType::Kind::Special: return;
    }
}

}  // namespace

BodyLowering::BodyLowering(Lowering& lowering, std::size_t file, std::int32_t checkerCallable, std::string key,
                           NodeId root, core::DefinitionId id)
    : lowering_(lowering),
      file_(file),
      tree_(lowering.tree(file)),
      results_(lowering.results(file)),
      checkerCallable_(checkerCallable),
      key_(std::move(key)),
      root_(root),
      id_(id) {}

// The receiver is a local of its own kind and does not enter parameters_, unlike the one
// thisParameter makes. Setting thisLocal_ is what lets thisValue work in this body.
void BodyLowering::receiver(const CoreTypePtr& type) {
    thisLocal_ = static_cast<std::int32_t>(locals_.size());
    localNames_.emplace(*thisLocal_, "this");
    locals_.push_back(core::CoreLocal({.index = *thisLocal_, .type = type, .kind = core::CoreLocalKind::RECEIVER}));
}

// Here 'this' is an ordinary parameter, listed in parameters_ in call order. It has to be added
// before the others to come first, the position at which userCall passes an extension's receiver.
void BodyLowering::thisParameter(const CoreTypePtr& type) {
    thisLocal_ = parameter("$receiver", type, std::nullopt);
}

// captureTypes_ and captureLocals_ grow together, so entry i of one describes entry i of the
// other. The body reaches a captured value through its local like any other, by way of localOf_ or
// thisLocal_.
std::int32_t BodyLowering::capture(const CoreTypePtr& type, std::optional<std::int32_t> checkerLocal, bool isThis) {
    const auto index = static_cast<std::int32_t>(locals_.size());
    locals_.push_back(core::CoreLocal({.index = index, .type = type, .kind = core::CoreLocalKind::CAPTURE}));
    captureTypes_.push_back(type);
    captureLocals_.push_back(index);
    if (isThis) {
        thisLocal_ = index;
        localNames_.emplace(index, "this");
    }
    // emplace keeps an existing entry, so a capture that is also 'this' stays named "this".
    if (checkerLocal) {
        localOf_[*checkerLocal] = index;
        localNames_.emplace(index, info().locals[static_cast<std::size_t>(*checkerLocal)].name);
    }
    return index;
}

std::int32_t BodyLowering::parameter(std::string name, const CoreTypePtr& type, std::optional<std::int32_t> checkerLocal) {
    const auto index = static_cast<std::int32_t>(locals_.size());
    locals_.push_back(core::CoreLocal({.index = index, .type = type, .kind = core::CoreLocalKind::PARAMETER}));
    // The name is copied here because the next statement moves it away.
    localNames_.emplace(index, name);
    parameters_.push_back(core::CoreCallableParameter({.name = std::move(name), .type = type, .localIndex = index}));
    if (checkerLocal) {
        localOf_[*checkerLocal] = index;
    }
    return index;
}

// Adds one local per type parameter, in order, so reified_[i] holds the run-time type of parameter
// i. This must run before any runtimeType call on a type that mentions a type parameter.
void BodyLowering::reifiedTypes(std::int32_t count) {
    const CoreTypePtr dynamic = core::CoreType::Special::make(core::CoreType::SpecialKind::DYNAMIC);
    for (std::int32_t i = 0; i < count; ++i) {
        const auto index = static_cast<std::int32_t>(locals_.size());
        locals_.push_back(core::CoreLocal({.index = index, .type = dynamic, .kind = core::CoreLocalKind::REIFIED_TYPE}));
        reified_.push_back(index);
    }
}

std::int32_t BodyLowering::hidden(const CoreTypePtr& type, core::CoreLocalKind kind, std::string name) {
    const auto index = static_cast<std::int32_t>(locals_.size());
    locals_.push_back(core::CoreLocal({.index = index, .type = type, .kind = kind}));
    localNames_.emplace(index, std::move(name));
    return index;
}

// Creates the core local for a declaration node and binds the checker's local to it. It must run
// before the variable's uses are lowered, or localOf fails; a second call for the same node
// rebinds later uses to a new local.
std::int32_t BodyLowering::declare(NodeId node) {
    const auto found = results_.locals.find(node);
    if (found == results_.locals.end()) {
        fail(node, "a declaration without its local");
    }
    const check::LocalInfo& local = info().locals[static_cast<std::size_t>(found->second)];
    const std::int32_t index = hidden(local.type, core::CoreLocalKind::VARIABLE, local.name);
    localOf_[found->second] = index;
    if (tree_.node(node).kind == NodeKind::LocalDecl) {
        lowering_.noteLocal(file_, node, id_, index);
    }
    return index;
}

std::int32_t BodyLowering::localOf(std::int32_t checkerLocal) const {
    const auto found = localOf_.find(checkerLocal);
    if (found == localOf_.end()) {
        fail(absentNode, "local '" + info().locals[static_cast<std::size_t>(checkerLocal)].name + "' is not in scope");
    }
    return found->second;
}

std::int32_t BodyLowering::reifiedLocal(std::int32_t typeParameter) const {
    if (typeParameter < 0 || static_cast<std::size_t>(typeParameter) >= reified_.size()) {
        fail(absentNode, "type parameter " + std::to_string(typeParameter) + " has no run-time type here");
    }
    return reified_[static_cast<std::size_t>(typeParameter)];
}

// Every call uses up an index, even for absentNode, which merely leaves the index without a span.
// One source node may own many indices, since lowering can make several core nodes from it.
std::int32_t BodyLowering::number(NodeId node) {
    const std::int32_t index = nextNode_++;
    if (node != absentNode) {
        spans_.insert_or_assign(index, lowering_.span(file_, node));
    }
    return index;
}

// Pairs each type parameter the type mentions with the local that holds its run-time type. The set
// makes the captures ascending and free of duplicates; a type without parameters gets none and
// needs no reified locals.
core::CoreRuntimeType BodyLowering::runtimeType(const CoreTypePtr& type) const {
    std::set<std::int32_t> parameters;
    collectParameters(*type, parameters);
    std::vector<core::CoreTypeCapture> captures;
    for (const std::int32_t parameter : parameters) {
        captures.emplace_back(parameter, reifiedLocal(parameter));
    }
    return core::CoreRuntimeType(type, std::move(captures));
}

std::vector<core::CoreRuntimeType> BodyLowering::runtimeTypes(const std::vector<CoreTypePtr>& types) const {
    std::vector<core::CoreRuntimeType> result;
    result.reserve(types.size());
    for (const CoreTypePtr& type : types) {
        result.push_back(runtimeType(type));
    }
    return result;
}

// Falls back to the dynamic type when the id is past the table or its slot is empty, so callers
// always get a usable type.
CoreTypePtr BodyLowering::typeOf(NodeId node) const {
    if (node < results_.types.size() && results_.types[node]) {
        return results_.types[node];
    }
    return core::CoreType::Special::make(core::CoreType::SpecialKind::DYNAMIC);
}

const Resolution* BodyLowering::findResolution(NodeId node) const {
    const auto found = results_.resolutions.find(node);
    return found == results_.resolutions.end() ? nullptr : &found->second;
}

const Resolution& BodyLowering::resolution(NodeId node) const {
    const Resolution* found = findResolution(node);
    if (found == nullptr) {
        fail(node, "a node the checker did not resolve");
    }
    return *found;
}

CoreExpressionPtr BodyLowering::thisValue(NodeId at) {
    if (!thisLocal_) {
        fail(at, "'this' where the callable has none");
    }
    return core::CoreExpression::LocalRead::make(
        {.nodeIndex = number(at), .localIndex = *thisLocal_, .type = locals_[static_cast<std::size_t>(*thisLocal_)].type()});
}

// Works on a copy of the spans and sets entry 0 to the whole declaration, replacing whatever node
// 0 had recorded.
core::CoreDefinitionOrigin BodyLowering::origin(std::string name, NodeId declaration) const {
    std::map<std::int32_t, source::SourceSpan> spans = spans_;
    const source::SourceSpan root = lowering_.span(file_, declaration);
    spans.insert_or_assign(0, root);
    return core::CoreDefinitionOrigin(std::move(name), root, std::move(spans), key_, localNames_);
}

// Passes the link through unchanged so it can wrap a link expression in place. Just external links
// are recorded, under the index of the node that uses them, and the kind test is what makes the
// downcast valid.
core::CoreDefinitionLinkPtr BodyLowering::refer(std::int32_t index, core::CoreDefinitionLinkPtr link) {
    if (link->kind() == core::CoreDefinitionLink::Kind::External) {
        references_.insert_or_assign(index, static_cast<const core::DefinitionReference::External&>(*link).definition());
    }
    return link;
}

// Copies the spans, names and references as they stand, so it belongs after the whole body has
// been lowered; anything recorded later is missing from the result.
LoweredDefinition BodyLowering::lowered(core::CoreDefinitionPtr definition, core::CoreDefinitionRole role, std::string name,
                                        NodeId declaration) const {
    return {id_, std::move(definition), role, origin(std::move(name), declaration), references_};
}

// Members are copied, not moved, because origin and lowered still read this object's state
// afterwards. The parameter list comes from the caller rather than from parameters_.
core::CoreDefinitionPtr BodyLowering::finish(const Shape& shape, std::vector<core::CoreCallableParameter> parameters,
                                             core::CoreBlockPtr body) {
    return core::CoreDefinition::Callable::make({.receiverType = shape.receiverType,
                                                 .typeParameters = shape.typeParameters,
                                                 .captureTypes = captureTypes_,
                                                 .captureLocals = captureLocals_,
                                                 .parameters = std::move(parameters),
                                                 .reifiedTypeLocals = reified_,
                                                 .interceptors = {},
                                                 .returnType = shape.returnType,
                                                 .locals = locals_,
                                                 .body = std::move(body)});
}

}  // namespace vesk::compiler::lower::detail
