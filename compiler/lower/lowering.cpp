/*
 * Turns a checked module set into core definitions by running fixed phases over shared tables. The
 * early phases copy the sources, hand out provisional ids, work out field layouts and build
 * authored keys; the later ones lower the declarations and can link to a target that has not been
 * lowered yet, because its id already exists. The link helpers map a checker index to such an id
 * and throw through `fail` when the table has no fitting entry, while `internalError` records a
 * diagnostic and returns. Tables such as `callableIds_` and `typeKeys_` run parallel to the
 * checker's lists, so they must be filled in the same order.
 */
#include "compiler/lower/lowering.hpp"

#include <algorithm>
#include <filesystem>

#include "base/failure.hpp"
#include "core/identity/authored_key.hpp"

namespace vesk::compiler::lower {
namespace detail {

// Throws on every call, and callers count on that: `builtin` dereferences its definition right
// after the guard, with no return in between.
void fail(NodeId node, std::string message) { throw LoweringError{node, std::move(message)}; }

// The identity of a built-in type, or an empty string for a null type, a type that is not
// declared, and a type with any other constructor. The kind test has to come before the cast,
// which is unchecked.
std::string builtinIdOf(const CoreTypePtr& type) {
    if (!type || !type->is<core::CoreType::Declared>()) {
        return {};
    }
    const auto& constructor = *type->as<core::CoreType::Declared>().constructor();
    if (constructor.kind() != core::CoreTypeConstructor::Kind::Builtin) {
        return {};
    }
    return static_cast<const core::CoreTypeConstructor::Builtin&>(constructor).id().value();
}

Lowering::Lowering(const check::ModuleSet& set, const CheckedProgram& program, LoweredProgram& out)
    : set_(set), program_(program), out_(out), contracts_(abi::BuiltinContracts::instance()) {}

void Lowering::run() {
    // The order of these four matters. `computeLayouts` finds parents through `declarationById_`,
    // which `assignIds` fills, and `assignKeys` reads the coordinates that `prepareSources`
    // stores. The lowering below starts only when all the tables are complete.
    prepareSources();
    assignIds();
    computeLayouts();
    assignKeys();
    for (std::size_t i = 0; i < program_.types.size(); ++i) {
        lowerType(static_cast<std::int32_t>(i));
    }
    for (std::size_t i = 0; i < program_.extensions.size(); ++i) {
        lowerExtension(i);
    }
    for (const check::BuiltinConformanceInfo& conformance : program_.builtinConformances) {
        lowerBuiltinConformance(conformance);
    }
    for (std::size_t i = 0; i < program_.callables.size(); ++i) {
        lowerCallable(static_cast<std::int32_t>(i));
    }
    lowerAnnotations();
    attachInterceptors();
    // Definitions come out by file, then by where they are declared, so the
    // order does not depend on the order the phases visited them in.
    std::stable_sort(out_.definitions.begin(), out_.definitions.end(),
                     [](const LoweredDefinition& a, const LoweredDefinition& b) {
                         const auto& left = a.origin.rootSpan();
                         const auto& right = b.origin.rootSpan();
                         // Comparing pointers is enough to tell files apart, since `span` gives
                         // the spans of one file the same `SourceFile` object. The path decides
                         // between files, so the order does not hang on addresses.
                         if (left.source() != right.source()) {
                             return left.source()->path() < right.source()->path();
                         }
                         if (left.startOffset() != right.startOffset()) {
                             return left.startOffset() < right.startOffset();
                         }
                         // Definitions that start at the same offset are ordered by authored key,
                         // one without a key counting as the empty string and so coming first. If
                         // the keys tie as well, the stable sort keeps the order of the phases.
                         return a.origin.declarationIdentity().value_or("") < b.origin.declarationIdentity().value_or("");
                     });
}

void Lowering::prepareSources() {
    for (const check::LoadedFile& file : set_.files) {
        const std::filesystem::path path = std::filesystem::absolute(file.source->path()).lexically_normal();
        out_.sources.push_back(std::make_shared<const source::SourceFile>(
            source::DocumentId("file://" + path.generic_string()), path, std::string(file.source->text())));
        out_.coordinates.emplace_back(set_.modules[file.module].coordinate, file.relativePath);
    }
}

// Offsets here are UTF-16 units, not bytes. Code that cuts text out of a file, such as
// `signatureText`, needs the byte offsets of the same `TextSpan` instead.
source::SourceSpan Lowering::span(std::size_t file, NodeId node) const {
    const TextSpan text = tree(file).span(node);
    return source::SourceSpan(out_.sources[file], static_cast<std::int32_t>(text.utf16Start),
                              static_cast<std::int32_t>(text.utf16End), 0);
}

// Builds an id from the two marker bytes that `isProvisional` tests and a running serial, so each
// call gives a different id until 32 bits are used up.
core::DefinitionId Lowering::freshId() {
    core::ContentHash::Bytes bytes{};
    bytes[0] = 0xC4;
    bytes[1] = 0x4C;
    const std::uint32_t serial = serial_++;
    // The serial goes in lowest byte first: serial 258 is 0x0102 and fills bytes 2 to 5 with 2, 1,
    // 0, 0. Bytes 0 and 1 must stay untouched, as they carry the mark.
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[2 + i] = static_cast<std::uint8_t>(serial >> (8 * i));
    }
    return core::DefinitionId(core::DefinitionGroupId(core::ContentHash::of(bytes)), 0);
}

core::CoreDefinitionLinkPtr Lowering::link(const core::DefinitionId& id) { return core::DefinitionReference::External::make(id); }

// Gives out the ids before anything is lowered, so that definitions can refer to each other in any
// order, cycles included. Types keep the id the checker gave them; what is new is an id for the
// implicit constructor, reserved for each type whether or not it declares constructors, which
// keeps `implicitConstructorIds_` indexable by declaration.
void Lowering::assignIds() {
    for (std::size_t i = 0; i < program_.types.size(); ++i) {
        declarationById_.emplace(program_.types[i].id, static_cast<std::int32_t>(i));
        implicitConstructorIds_.push_back(freshId());
    }
    for (std::size_t i = 0; i < program_.callables.size(); ++i) {
        const CallableInfo& info = program_.callables[i];
        callableIds_.push_back(freshId());
        // Keyed by owner and field name, because `defaultLink` starts from a field of the type and
        // does not know the callable that initializes it.
        if (info.role == check::CallableRole::FieldInitializer) {
            initializerIds_.emplace(std::pair{info.owner, info.name}, callableIds_.back());
        }
        // A non-private interface method gets a second id for its signature. With a body it is
        // then reachable under two ids, the signature and the implementation; without one,
        // `callableLink` hands out only the signature id.
        if (info.role == check::CallableRole::Method && info.owner >= 0 && !info.isPrivate &&
            program_.types[static_cast<std::size_t>(info.owner)].kind == check::DeclarationKind::Interface) {
            signatureIds_.emplace(static_cast<std::int32_t>(i), freshId());
        }
        for (std::size_t p = 0; p < info.parameters.size(); ++p) {
            // Each default is a definition of its own, found again by the callable's index and the
            // parameter's position.
            if (info.parameters[p].hasDefault) {
                defaultIds_.emplace(std::pair{static_cast<std::int32_t>(i), p}, freshId());
            }
        }
    }
}

// Computes for each type how many fields its ancestors hold, which is where its own fields begin.
// If A has 2 fields, B extends A with 3 more and C extends B, the bases are 0 for A, 2 for B and 2
// + 3 = 5 for C.
void Lowering::computeLayouts() {
    fieldBase_.assign(program_.types.size(), -1);
    // Parents come first however the declarations are ordered; `extends` has no cycles in a checked program.
    const auto base = [&](auto&& self, std::int32_t declaration) -> std::int32_t {
        // The reference stays valid through the recursion because `fieldBase_` got its full size
        // beforehand and does not grow. A value of -1 means not computed yet, so each type is
        // worked out once.
        std::int32_t& slot = fieldBase_[static_cast<std::size_t>(declaration)];
        if (slot < 0) {
            // `declarationOf` yields -1 for a null parent as well as for one that is not declared
            // in the program; in both cases the layout starts at 0.
            const std::int32_t parent = declarationOf(type(declaration).parent);
            slot = parent < 0 ? 0
                              : self(self, parent) + static_cast<std::int32_t>(type(parent).fields.size());
        }
        return slot;
    };
    for (std::size_t i = 0; i < program_.types.size(); ++i) {
        base(base, static_cast<std::int32_t>(i));
    }
}

core::CoreFieldReference Lowering::fieldReference(std::int32_t declaration, std::int32_t field) const {
    return core::CoreFieldReference({.owner = typeLink(declaration), .ordinal = fieldOrdinal(declaration, field)});
}

// Maps a type back to its index in `program_.types`. The result is -1 for a null type, a built-in,
// a link that is not external and an id the program does not declare, so callers must test for a
// negative value before they index with it.
std::int32_t Lowering::declarationOf(const CoreTypePtr& type) const {
    if (!type || !type->is<core::CoreType::Declared>()) {
        return -1;
    }
    const auto& constructor = type->as<core::CoreType::Declared>().constructor();
    if (constructor->kind() != core::CoreTypeConstructor::Kind::User) {
        return -1;
    }
    // Both casts in this function are unchecked; the kind test ahead of each one is what makes it
    // valid.
    const auto& reference = static_cast<const core::CoreTypeConstructor::User&>(*constructor).definition();
    if (reference->kind() != core::CoreDefinitionLink::Kind::External) {
        return -1;
    }
    const auto found =
        declarationById_.find(static_cast<const core::DefinitionReference::External&>(*reference).definition());
    return found == declarationById_.end() ? -1 : found->second;
}

// Makes a non-null built-in type from its contract name. An unknown name is reported without a
// node, as the name comes from the lowering code and not from a place in the source.
CoreTypePtr Lowering::builtin(std::string_view name, std::vector<CoreTypePtr> arguments) const {
    const auto* definition = contracts_.type(name);
    if (definition == nullptr) {
        fail(absentNode, "no built-in type " + std::string(name));
    }
    // The value category is carried over by its number, so the contract enum and
    // `CoreValueCategory` must give equal numbers to equal categories. Reordering only one of them
    // would change types silently.
    return core::CoreType::Declared::make(
        core::CoreTypeConstructor::Builtin::make(core::BuiltinTypeId(definition->symbol().type().identity())),
        std::move(arguments), static_cast<core::CoreValueCategory>(static_cast<int>(definition->symbol().type().category())),
        core::CoreNullability::NON_NULL);
}

// Nullability is stripped first, so `T` and `T?` lead to the same view; a caller that needs the
// null case has to deal with it separately.
CoreTypePtr Lowering::view(const CoreTypePtr& type, std::int32_t declaration) const {
    return program_.relations->view(core::CoreTypeRelations::nonNullable(type), this->type(declaration).id);
}

// Chooses the definition a reference to this callable should name. An interface method with a body
// leads to that body, not to its signature; use `signatureLink` where the interface slot itself is
// meant.
core::CoreDefinitionLinkPtr Lowering::callableLink(std::int32_t callable) const {
    const auto found = signatureIds_.find(callable);
    if (found != signatureIds_.end() && !this->callable(callable).hasBody) {
        return link(found->second);  // a requirement has only its signature
    }
    return link(callableIds_[static_cast<std::size_t>(callable)]);
}

// Works only for the methods `assignIds` gave a signature id, that is non-private interface
// methods. Private ones and methods of other types fail.
core::CoreDefinitionLinkPtr Lowering::signatureLink(std::int32_t callable) const {
    const auto found = signatureIds_.find(callable);
    if (found == signatureIds_.end()) {
        fail(this->callable(callable).node, "'" + this->callable(callable).name + "' is no interface method");
    }
    return link(found->second);
}

// Follows `overrides` up to the method that overrides nothing, which stands for the whole chain.
// If 9 overrides 5 and 5 overrides 2, the slot of all three is 2.
std::int32_t Lowering::slotOf(std::int32_t callable) const {
    std::int32_t slot = callable;
    for (std::size_t steps = 0; this->callable(slot).overrides >= 0; ++steps) {
        // A chain without repeats has fewer links than there are callables, so going past that
        // count proves a cycle. Without this limit the loop would not end.
        if (steps > program_.callables.size()) {
            fail(this->callable(callable).node, "the overrides of '" + this->callable(callable).name + "' form a cycle");
        }
        slot = this->callable(slot).overrides;
    }
    return slot;
}

// A negative `callable` means the type has no written constructor for this use, and the reserved
// implicit one is linked.
core::CoreDefinitionLinkPtr Lowering::constructorLink(std::int32_t declaration, std::int32_t callable) const {
    return callable >= 0 ? callableLink(callable) : link(implicitConstructorIds_[static_cast<std::size_t>(declaration)]);
}

// Finds the definition that computes a parameter's default. With a negative `callable` the
// position is an index into the type's own fields, inherited ones not counted. Asking for a
// default that does not exist fails instead of giving a null link, so callers must know that there
// is one.
core::CoreDefinitionLinkPtr Lowering::defaultLink(std::int32_t declaration, std::int32_t callable,
                                                  std::size_t parameter) const {
    if (callable < 0) {
        // The implicit constructor's parameter defaults are its fields' initializers.
        const std::string& name = type(declaration).fields[parameter].name;
        const auto initializer = initializerIds_.find({declaration, name});
        if (initializer == initializerIds_.end()) {
            fail(type(declaration).node, "field '" + name + "' has no initializer");
        }
        return link(initializer->second);
    }
    const auto found = defaultIds_.find({callable, parameter});
    if (found == defaultIds_.end()) {
        fail(this->callable(callable).node, "parameter " + std::to_string(parameter) + " of '" +
                                                this->callable(callable).name + "' has no default");
    }
    return link(found->second);
}

// Looks up a `std.core` interface method by name. Overloads are not told apart: the first method
// of that name in declaration order is taken. The type has to be an interface, as `signatureLink`
// fails for other methods.
core::CoreDefinitionLinkPtr Lowering::protocolRequirement(std::string_view typeName, std::string_view name) const {
    for (std::size_t i = 0; i < program_.types.size(); ++i) {
        const TypeDeclaration& declaration = program_.types[i];
        if (declaration.packageName == "std.core" && declaration.name == typeName) {
            for (const std::int32_t method : declaration.methods) {
                if (callable(method).name == name) {
                    return signatureLink(method);
                }
            }
        }
    }
    fail(absentNode, "std.core." + std::string(typeName) + " has no method '" + std::string(name) + "'");
}

// ---- authored keys

namespace {

using Key = core::CoreAuthoredKey;

// A parameter list as written, without blanks: "name(String,List<T>?)".
std::string signatureText(const SyntaxTree& tree, std::string_view name, const std::vector<check::ParameterInfo>& parameters) {
    std::vector<std::string> types;
    for (const check::ParameterInfo& parameter : parameters) {
        std::string text;
        NodeId typeNode = absentNode;
        if (parameter.node != absentNode) {
            // A parameter may stand on a field declaration instead of a parameter node, and each
            // kind keeps its type in a slot of its own. Other kinds leave `typeNode` absent and
            // take the fallback below.
            switch (tree.node(parameter.node).kind) {
                case NodeKind::Parameter: typeNode = tree.child(parameter.node, slot(NodeKind::Parameter, "type")); break;
                case NodeKind::FieldDecl: typeNode = tree.child(parameter.node, slot(NodeKind::FieldDecl, "type")); break;
                default: break;
            }
        }
        if (typeNode != absentNode) {
            const TextSpan span = tree.span(typeNode);
            // Copies the type as the source spells it, minus blanks, so `Map<String, Int>` and
            // `Map<String,Int>` give one key. Spelling still counts: writing the same type in
            // another way changes the key.
            for (const char c : tree.file().text().substr(span.byteStart, span.byteEnd - span.byteStart)) {
                if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
                    text += c;
                }
            }
        } else {
            // With no written type to copy, the checked type's text is used, and `?` if that is
            // missing too.
            text = parameter.type ? parameter.type->toString() : "?";
        }
        types.push_back(std::move(text));
    }
    return Key::signature(name, types);
}

}  // namespace

// Builds the authored key of each type and then of each callable. Types must come first, because
// the keys of members, constructors and field initializers are built on the key of their owner.
// The coordinate in a key comes from `out_.coordinates`, so `prepareSources` must have run.
void Lowering::assignKeys() {
    for (std::size_t i = 0; i < program_.types.size(); ++i) {
        const TypeDeclaration& declaration = program_.types[i];
        // Interfaces and enums have key kinds of their own; each other declaration kind is keyed
        // as an aggregate.
        const Key::DeclarationKind kind = declaration.kind == check::DeclarationKind::Interface ? Key::DeclarationKind::INTERFACE
                                          : declaration.kind == check::DeclarationKind::Enum    ? Key::DeclarationKind::ENUM
                                                                                                 : Key::DeclarationKind::AGGREGATE;
        typeKeys_.push_back(Key::declaration(out_.coordinates[declaration.file], declaration.packageName, kind,
                                             declaration.name, declaration.name));
    }
    for (std::size_t i = 0; i < program_.callables.size(); ++i) {
        const CallableInfo& info = program_.callables[i];
        const SyntaxTree& syntax = tree(info.file);
        const std::string& packageName = set_.files[info.file].packageName;
        std::string key;
        switch (info.role) {
            case check::CallableRole::Function:
                key = Key::declaration(out_.coordinates[info.file], packageName, Key::DeclarationKind::FUNCTION, info.name,
                                       signatureText(syntax, info.name, info.parameters));
                break;
            case check::CallableRole::Extension:
            case check::CallableRole::Getter:
            case check::CallableRole::Setter:
            case check::CallableRole::Method: {
                const bool accessor = info.role == check::CallableRole::Getter || info.role == check::CallableRole::Setter;
                std::string name = info.name;
                // A getter and a setter share the property's name, so a prefix keeps them apart:
                // `size` gives `get:size` and `set:size`. The prefixed name goes into the
                // signature text as well.
                if (accessor) {
                    name = (info.role == check::CallableRole::Getter ? "get:" : "set:") + info.name;
                }
                if (info.owner >= 0) {
                    const bool inInterface = type(info.owner).kind == check::DeclarationKind::Interface;
                    key = Key::member(typeKey(info.owner), inInterface ? Key::MemberKind::INTERFACE_METHOD : Key::MemberKind::METHOD,
                                      name, signatureText(syntax, name, info.parameters));
                    // The body of an interface method gets a key derived from the member key,
                    // which leaves the plain member key distinct from it. This holds for private
                    // methods too, though they have no signature id.
                    if (inInterface && info.hasBody) {
                        key = Key::defaultImplementation(key);
                    }
                } else {
                    // Extension members: the extended type as written tells two
                    // extensions' members of one name apart.
                    std::string target = "?";
                    if (info.extension >= 0) {
                        const auto& extension = program_.extensions[static_cast<std::size_t>(info.extension)];
                        const NodeId targetNode = syntax.child(extension.node, slot(NodeKind::ExtensionDecl, "target"));
                        const TextSpan span = syntax.span(targetNode);
                        target.clear();
                        for (const char c : syntax.file().text().substr(span.byteStart, span.byteEnd - span.byteStart)) {
                            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
                                target += c;
                            }
                        }
                    }
                    // Members of an extension are keyed like functions of the package, not as
                    // members of the extended type. A method `first` on `List<T>` gets the
                    // signature text `List<T>.first()`.
                    key = Key::declaration(out_.coordinates[info.file], packageName, Key::DeclarationKind::FUNCTION,
                                           name, target + "." + signatureText(syntax, name, info.parameters));
                }
                break;
            }
            case check::CallableRole::Constructor: {
                // Constructors are keyed under the type's name, not under `info.name`; only the
                // parameter list tells several of them apart.
                const std::string& typeName = type(info.owner).name;
                key = Key::member(typeKey(info.owner), Key::MemberKind::CONSTRUCTOR, typeName,
                                  signatureText(syntax, typeName, info.parameters));
                break;
            }
            case check::CallableRole::Constant:
                // The bare name takes the place of a signature, so a constant `max` differs from a
                // function `max()` in the same package.
                key = Key::declaration(out_.coordinates[info.file], packageName, Key::DeclarationKind::FUNCTION, info.name,
                                       info.name);
                break;
            case check::CallableRole::FieldInitializer:
                // The key of the field itself is wrapped, so that the initializer and the field it
                // belongs to do not share one key.
                key = Key::fieldInitializer(Key::member(typeKey(info.owner), Key::MemberKind::FIELD, info.name, info.name));
                break;
        }
        // One key is appended per callable, which keeps `callableKeys_` on the same indexes as
        // `callableIds_`.
        callableKeys_.push_back(std::move(key));
    }
}

std::string Lowering::implicitConstructorKey(std::int32_t declaration) const {
    return Key::implicitConstructor(typeKey(declaration));
}

// Names a lambda by its path through the syntax tree, from the enclosing declaration down. No
// offsets go in, so edits elsewhere in the file leave the key alone, while moving the lambda to
// another slot changes it.
std::string Lowering::lambdaKey(const std::string& enclosingKey, std::size_t file, NodeId from, NodeId lambda) const {
    const SyntaxTree& syntax = tree(file);
    // Depth first from the enclosing declaration, remembering the slot taken at each step.
    struct Step {
        NodeId node;
        // The child to visit next. It is advanced before the descent, so on the finished path the
        // slot taken is `next - 1`.
        std::size_t next;
    };
    std::vector<Step> stack{{from, 0}};
    while (!stack.empty()) {
        Step& top = stack.back();
        if (top.node == lambda) {
            break;
        }
        const auto children = syntax.children(top.node);
        if (top.next == children.size()) {
            stack.pop_back();
            continue;
        }
        // `next` also moves past absent children, which keeps positions equal to slot numbers. The
        // child is read before the push, as `push_back` may move the stack and leave `top`
        // dangling.
        const NodeId child = children[top.next++];
        if (child != absentNode) {
            stack.push_back({child, 0});
        }
    }
    // The search ends with an empty stack only when the whole subtree was walked without meeting
    // the lambda.
    if (stack.empty()) {
        fail(lambda, "the lambda lies outside its enclosing declaration");
    }
    std::vector<Key::PathSegment> path;
    // Starts at 1 because the enclosing declaration at index 0 is already covered by
    // `enclosingKey`.
    for (std::size_t i = 1; i < stack.size(); ++i) {
        const NodeId parent = stack[i - 1].node;
        const std::size_t position = stack[i - 1].next - 1;
        // Slot names as the tree lists them; a variadic slot numbers its elements.
        std::string_view slots = slotsOf(syntax.node(parent).kind);
        std::vector<std::string_view> names;
        while (!slots.empty()) {
            const std::size_t blank = slots.find(' ');
            names.push_back(slots.substr(0, blank));
            slots = blank == std::string_view::npos ? std::string_view() : slots.substr(blank + 1);
        }
        std::string property = "element";
        std::int32_t ordinal = 0;
        if (!names.empty()) {
            // Positions past the last name belong to the last slot, which is how a variadic slot
            // takes many children. With the slots `name *args`, position 3 gives `at` = min(3, 1)
            // = 1, so the property is `args` and the ordinal 3 - 1 = 2.
            const std::size_t at = std::min(position, names.size() - 1);
            std::string_view name = names[at];
            if (name.starts_with('*')) {
                name.remove_prefix(1);
                ordinal = static_cast<std::int32_t>(position - at);
            }
            // The `*` and `?` marks describe the slot and are not part of its name, so neither may
            // reach the key.
            if (name.ends_with('?')) {
                name.remove_suffix(1);
            }
            property = std::string(name);
        }
        path.push_back({property, std::string(compiler::name(syntax.node(stack[i].node).kind)), "unique", ordinal});
    }
    return Key::lambda(enclosingKey, path);
}

// Records the failure and returns, so that the lowering can go on with other definitions. The
// position is that of the node's own token, while the span covers the whole node.
void Lowering::internalError(std::size_t file, NodeId node, const std::string& message) {
    const SyntaxTree& syntax = tree(file);
    Diagnostic diagnostic;
    diagnostic.code = DiagnosticCode::InternalError;
    // A plain pointer into the module set: the set must outlive the diagnostics, as it does in
    // `runLowerCommand`, which renders them while `set` is still in scope.
    diagnostic.file = set_.files[file].source.get();
    const Token& token = syntax.token(syntax.node(node).token);
    diagnostic.position = {token.byteStart, token.utf16Start, token.line, token.column};
    diagnostic.message = "internal error: the lowering cannot express this construct: " + message;
    const TextSpan span = syntax.span(node);
    diagnostic.spanStart = span.utf16Start;
    diagnostic.spanEnd = span.utf16End;
    out_.diagnostics.push_back(std::move(diagnostic));
}

}  // namespace detail

LoweredProgram lowerProgram(const check::ModuleSet& set, const check::CheckedProgram& program) {
    LoweredProgram out;
    // `out` is filled in place and returned even when some constructs failed, so callers must look
    // at `diagnostics` before they treat the definitions as complete.
    detail::Lowering(set, program, out).run();
    return out;
}

}  // namespace vesk::compiler::lower
