#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "abi/builtin_contracts.hpp"
#include "base/failure.hpp"
#include "compiler/check/checked_program.hpp"
#include "compiler/check/module_set.hpp"
#include "compiler/lower/lowered_program.hpp"
#include "core/expression.hpp"
#include "core/pattern.hpp"
#include "core/statement.hpp"

// The lowering's working state: `Lowering` holds what the whole program shares
// (ids, authored keys, field layouts); `BodyLowering` turns one callable's
// syntax into its local table and body, numbering nodes in pre-order as it
// goes (declarations.cpp, statements.cpp, expressions.cpp, calls.cpp).
namespace vesk::compiler::lower::detail {

using check::CallableInfo;
using check::CheckedProgram;
using check::FileResults;
using check::Resolution;
using check::TargetKind;
using check::TypeDeclaration;
using core::CoreExpressionPtr;
using core::CoreStatementPtr;
using core::CoreTypePtr;

// A construct the lowering cannot express: reported as an internal error at
// its node, and the definition holding it is left out.
struct LoweringError {
    NodeId node = absentNode;
    std::string message;
};

[[noreturn]] void fail(NodeId node, std::string message);

// The qualified name of a built-in declared type ("std.core.List"), or empty.
[[nodiscard]] std::string builtinIdOf(const CoreTypePtr& type);

class Lowering {
public:
    Lowering(const check::ModuleSet& set, const CheckedProgram& program, LoweredProgram& out);
    void run();

    // ---- shared facts
    [[nodiscard]] const check::ModuleSet& set() const noexcept { return set_; }
    [[nodiscard]] const CheckedProgram& program() const noexcept { return program_; }
    [[nodiscard]] const SyntaxTree& tree(std::size_t file) const { return *set_.files[file].tree; }
    [[nodiscard]] const FileResults& results(std::size_t file) const { return program_.files[file]; }
    [[nodiscard]] const CallableInfo& callable(std::int32_t index) const {
        return program_.callables[static_cast<std::size_t>(index)];
    }
    [[nodiscard]] const TypeDeclaration& type(std::int32_t index) const {
        return program_.types[static_cast<std::size_t>(index)];
    }
    [[nodiscard]] source::SourceSpan span(std::size_t file, NodeId node) const;

    // ---- ids and links
    [[nodiscard]] core::DefinitionId freshId();
    [[nodiscard]] static core::CoreDefinitionLinkPtr link(const core::DefinitionId& id);
    [[nodiscard]] core::CoreDefinitionLinkPtr typeLink(std::int32_t declaration) const { return link(type(declaration).id); }
    [[nodiscard]] core::CoreDefinitionLinkPtr callableLink(std::int32_t callable) const;
    // The signature of an interface method (requirement or default).
    [[nodiscard]] core::CoreDefinitionLinkPtr signatureLink(std::int32_t callable) const;
    // The method that introduced the dispatch slot a class method fills.
    [[nodiscard]] std::int32_t slotOf(std::int32_t callable) const;
    // A type's constructor: `callable`, or the implicit one for -1.
    [[nodiscard]] core::CoreDefinitionLinkPtr constructorLink(std::int32_t declaration, std::int32_t callable) const;
    // The default-value callable of parameter `parameter` of a callable (the
    // implicit constructor's are its fields' initializers).
    [[nodiscard]] core::CoreDefinitionLinkPtr defaultLink(std::int32_t declaration, std::int32_t callable,
                                                          std::size_t parameter) const;

    // ---- layouts
    // The ordinal of field `field` of `declaration`: inherited fields come first.
    [[nodiscard]] std::int32_t fieldOrdinal(std::int32_t declaration, std::int32_t field) const {
        return fieldBase_[static_cast<std::size_t>(declaration)] + field;
    }
    [[nodiscard]] core::CoreFieldReference fieldReference(std::int32_t declaration, std::int32_t field) const;
    // The declaration of a user declared type (nullable or not), or -1.
    [[nodiscard]] std::int32_t declarationOf(const CoreTypePtr& type) const;
    // A built-in type by its contract name ("Boolean").
    [[nodiscard]] CoreTypePtr builtin(std::string_view name, std::vector<CoreTypePtr> arguments = {}) const;
    // The interface method of std.core's `Iterable` or `Iterator` named `name`.
    [[nodiscard]] core::CoreDefinitionLinkPtr protocolRequirement(std::string_view type, std::string_view name) const;
    // The first instance of `declaration` among the supertypes of `type`.
    [[nodiscard]] CoreTypePtr view(const CoreTypePtr& type, std::int32_t declaration) const;

    // A type applied to its own type parameters, as its methods receive it.
    [[nodiscard]] CoreTypePtr selfType(std::int32_t declaration) const;
    [[nodiscard]] static std::vector<core::CoreTypeParameter> typeParameters(
        const std::vector<check::TypeParameterInfo>& parameters, std::int32_t first);
    // The type parameters a callable's body sees: its owner's (or extension's), then its own.
    [[nodiscard]] std::vector<core::CoreTypeParameter> scopeTypeParameters(const CallableInfo& info) const;
    // What object construction sees of a constructor (-1: the implicit one).
    [[nodiscard]] core::CoreConstructorParameters constructorParameters(std::int32_t declaration,
                                                                        std::int32_t callable) const;

    // ---- authored keys
    [[nodiscard]] const std::string& typeKey(std::int32_t declaration) const {
        return typeKeys_[static_cast<std::size_t>(declaration)];
    }
    [[nodiscard]] const std::string& callableKey(std::int32_t callable) const {
        return callableKeys_[static_cast<std::size_t>(callable)];
    }
    [[nodiscard]] std::string implicitConstructorKey(std::int32_t declaration) const;
    // "<key>/lambda/<path>": the path of syntax slots from `from` down to `lambda`.
    [[nodiscard]] std::string lambdaKey(const std::string& enclosingKey, std::size_t file, NodeId from,
                                        NodeId lambda) const;

    // A lowered local declared by an annotatable statement, for its annotations.
    void noteLocal(std::size_t file, NodeId node, const core::DefinitionId& owner, std::int32_t local);

    // ---- output
    void add(LoweredDefinition definition) { out_.definitions.push_back(std::move(definition)); }
    void internalError(std::size_t file, NodeId node, const std::string& message);
    [[nodiscard]] const std::shared_ptr<const source::SourceFile>& source(std::size_t file) const {
        return out_.sources[file];
    }

private:
    void prepareSources();
    void assignIds();
    void assignKeys();
    void computeLayouts();
    // declarations.cpp
    void lowerType(std::int32_t declaration);
    void lowerAggregate(std::int32_t declaration);
    void lowerInterface(std::int32_t declaration);
    void lowerEnum(std::int32_t declaration);
    void lowerExtension(std::size_t extension);
    void lowerBuiltinConformance(const check::BuiltinConformanceInfo& info);
    void lowerCallable(std::int32_t callable);
    void lowerImplicitConstructor(std::int32_t declaration);
    void lowerSignature(std::int32_t callable);
    void lowerDefaults(std::int32_t callable);
    // annotations.cpp
    void lowerAnnotations();
    void lowerAnnotation(std::size_t file, NodeId owner, NodeId annotation, std::int32_t ordinal);
    // Records each application of an interceptor annotation on a function, a
    // method or a parameter of one in the callable's interceptor lists, in the
    // order written, for the interpreter to run around the call.
    void attachInterceptors();
    // The constant an annotation argument (or an annotation field's initializer) stands for.
    [[nodiscard]] core::CoreAnnotationValue constant(std::size_t file, NodeId node, const CoreTypePtr& type,
                                                     const core::CoreAnnotationPath& path, LoweredAnnotation& into) const;
    [[nodiscard]] std::vector<core::CoreWitness> witnesses(const std::vector<check::Witness>& from,
                                                           const std::set<std::int32_t>& interfaces) const;
    // An interface and every interface it extends, directly or not.
    [[nodiscard]] std::set<std::int32_t> interfaceClosure(const CoreTypePtr& interfaceType) const;
    [[nodiscard]] std::vector<core::CoreConformance> conformances(std::int32_t declaration) const;
    [[nodiscard]] std::vector<core::CoreMethodDispatch> dispatch(std::int32_t declaration) const;
    // Runs `lower`, turning its failure into an internal error at `node`.
    template <typename Lower>
    void guarded(std::size_t file, NodeId node, Lower&& lower);

    const check::ModuleSet& set_;
    const CheckedProgram& program_;
    LoweredProgram& out_;
    const abi::BuiltinContracts& contracts_;
    std::uint32_t serial_ = 0;
    std::vector<core::DefinitionId> callableIds_;
    std::unordered_map<std::int32_t, core::DefinitionId> signatureIds_;  // interface methods
    std::vector<core::DefinitionId> implicitConstructorIds_;             // per type
    std::map<std::pair<std::int32_t, std::size_t>, core::DefinitionId> defaultIds_;
    // The field initializer callables, by (type, field name).
    std::map<std::pair<std::int32_t, std::string>, core::DefinitionId> initializerIds_;
    std::vector<std::string> typeKeys_;
    std::vector<std::string> callableKeys_;
    std::vector<std::int32_t> fieldBase_;
    std::unordered_map<core::DefinitionId, std::int32_t> declarationById_;
    std::map<std::pair<std::size_t, NodeId>, std::pair<core::DefinitionId, std::int32_t>> annotatedLocals_;
};

template <typename Lower>
void Lowering::guarded(std::size_t file, NodeId node, Lower&& lower) {
    try {
        lower();
    } catch (const LoweringError& error) {
        internalError(file, error.node != absentNode ? error.node : node, error.message);
    } catch (const base::Failure& failure) {
        internalError(file, node, base::messageOf(failure));
    }
}

// One callable being lowered: its local table, node numbering and spans.
class BodyLowering {
public:
    // The shape of the callable: what the first locals hold.
    struct Shape {
        std::optional<CoreTypePtr> receiverType{};  // methods and constructors
        std::vector<core::CoreTypeParameter> typeParameters{};  // the callable's own
        CoreTypePtr returnType{};
    };

    // The type parameters in scope, numbered from 0 (lambdas take them all).
    std::vector<core::CoreTypeParameter> scopeTypeParameters{};

    BodyLowering(Lowering& lowering, std::size_t file, std::int32_t checkerCallable, std::string key, NodeId root,
                 core::DefinitionId id);

    // ---- the table (the order of calls is the table's order)
    void receiver(const CoreTypePtr& type);
    // `this` as parameter 0 named "$receiver" (defaults, field initializers, extension members).
    void thisParameter(const CoreTypePtr& type);
    std::int32_t capture(const CoreTypePtr& type, std::optional<std::int32_t> checkerLocal, bool isThis);
    std::int32_t parameter(std::string name, const CoreTypePtr& type, std::optional<std::int32_t> checkerLocal);
    void reifiedTypes(std::int32_t count);
    [[nodiscard]] std::int32_t hidden(const CoreTypePtr& type, core::CoreLocalKind kind, std::string name);

    // ---- numbering
    [[nodiscard]] std::int32_t number(NodeId node);

    // ---- bodies (statements.cpp)
    [[nodiscard]] core::CoreBlockPtr block(NodeId block);
    // A loop's body. One that holds a `continue` of its loop runs as the body of an inner `while true`
    // loop: `continue` leaves the inner loop, the end of the body too, and a `break` of the loop sets a
    // hidden flag before it, which the outer body tests after the inner loop.
    [[nodiscard]] core::CoreBlockPtr loopBody(NodeId block);
    // A constructor's body (`block` absent for the implicit one): parameter
    // defaults, the parent's constructor, field initializers, the statements.
    [[nodiscard]] core::CoreBlockPtr constructorBody(std::int32_t declaration, std::int32_t callable, NodeId block);
    [[nodiscard]] core::CoreBlockPtr emptyBlock(NodeId at);
    [[nodiscard]] CoreStatementPtr statement(NodeId node);
    // The body of a lambda whose one statement is an expression that gives its value.
    [[nodiscard]] core::CoreBlockPtr valueBody(NodeId block, NodeId value);

    // ---- expressions (expressions.cpp, calls.cpp)
    [[nodiscard]] CoreExpressionPtr expression(NodeId node);
    [[nodiscard]] CoreExpressionPtr thisValue(NodeId at);
    [[nodiscard]] core::CoreRuntimeType runtimeType(const CoreTypePtr& type) const;
    [[nodiscard]] std::vector<core::CoreRuntimeType> runtimeTypes(const std::vector<CoreTypePtr>& types) const;
    [[nodiscard]] CoreTypePtr typeOf(NodeId node) const;
    [[nodiscard]] const Resolution& resolution(NodeId node) const;
    [[nodiscard]] const Resolution* findResolution(NodeId node) const;

    [[nodiscard]] core::CoreDefinitionOrigin origin(std::string name, NodeId declaration) const;
    // Records that node `index` refers to the definition `link` names; returns the link.
    [[nodiscard]] core::CoreDefinitionLinkPtr refer(std::int32_t index, core::CoreDefinitionLinkPtr link);
    // The definition made from this body, with its origin and references.
    [[nodiscard]] LoweredDefinition lowered(core::CoreDefinitionPtr definition, core::CoreDefinitionRole role,
                                            std::string name, NodeId declaration) const;
    [[nodiscard]] core::CoreDefinitionPtr finish(const Shape& shape, std::vector<core::CoreCallableParameter> parameters,
                                                 core::CoreBlockPtr body);
    [[nodiscard]] const std::vector<core::CoreCallableParameter>& parameters() const noexcept { return parameters_; }
    [[nodiscard]] std::int32_t reifiedLocal(std::int32_t typeParameter) const;
    [[nodiscard]] std::int32_t localOf(std::int32_t checkerLocal) const;
    [[nodiscard]] std::int32_t declare(NodeId node);
    [[nodiscard]] Lowering& lowering() noexcept { return lowering_; }
    [[nodiscard]] const SyntaxTree& tree() const noexcept { return tree_; }
    [[nodiscard]] std::size_t file() const noexcept { return file_; }
    [[nodiscard]] const CallableInfo& info() const { return lowering_.callable(checkerCallable_); }

private:
    // statements.cpp
    [[nodiscard]] CoreStatementPtr assignment(NodeId node);
    [[nodiscard]] CoreStatementPtr forStatement(NodeId node);
    [[nodiscard]] CoreStatementPtr tryStatement(NodeId node);
    [[nodiscard]] CoreStatementPtr ifStatement(NodeId node);
    [[nodiscard]] core::CoreIterationPtr iteration(const Resolution& how) const;
    // The statements of a block; a `break` of a loop with a `continue` becomes two.
    void blockStatements(NodeId block, std::vector<CoreStatementPtr>& into);
    // expressions.cpp
    [[nodiscard]] CoreExpressionPtr literal(NodeId node);
    [[nodiscard]] core::CoreLiteralValue literalValue(NodeId node) const;
    [[nodiscard]] CoreExpressionPtr identifier(NodeId node);
    [[nodiscard]] CoreExpressionPtr member(NodeId node);
    [[nodiscard]] CoreExpressionPtr binary(NodeId node);
    // The `links` of an operator chain (outermost first) over its first operand, or over local `start`
    // holding the value of the links below them.
    [[nodiscard]] CoreExpressionPtr chainLinks(std::span<const NodeId> links, std::optional<std::int32_t> start);
    [[nodiscard]] CoreExpressionPtr unary(NodeId node);
    // A field read, getter call or built-in member on a receiver already lowered.
    [[nodiscard]] CoreExpressionPtr memberOf(std::int32_t index, CoreExpressionPtr receiver, const Resolution& how,
                                             const CoreTypePtr& type, const CoreTypePtr& receiverType);
    [[nodiscard]] CoreExpressionPtr lambda(NodeId node);
    [[nodiscard]] CoreExpressionPtr builderBlock(NodeId node, const check::BuilderBlock& builder);
    [[nodiscard]] CoreExpressionPtr collection(NodeId node);
    [[nodiscard]] core::CoreCollectionElementPtr element(NodeId node, const CoreTypePtr& elementType);
    [[nodiscard]] CoreExpressionPtr switchExpression(NodeId node);
    [[nodiscard]] CoreExpressionPtr conditional(NodeId node);
    [[nodiscard]] core::CorePatternPtr pattern(NodeId node, const CoreTypePtr& subject);
    [[nodiscard]] CoreExpressionPtr reference(NodeId node);
    // FIELD_LITERAL of a field (a resolution naming its declaration and index) of `owner`, typed
    // `fieldType`, as node `index` with the span of `at`.
    [[nodiscard]] CoreExpressionPtr fieldLiteral(NodeId at, std::int32_t index, const Resolution& field,
                                                 const CoreTypePtr& owner, const CoreTypePtr& fieldType);
    [[nodiscard]] CoreExpressionPtr index(NodeId node);
    [[nodiscard]] CoreExpressionPtr fieldRead(std::int32_t index, CoreExpressionPtr receiver, const Resolution& field,
                                              bool nullSafe, const CoreTypePtr& type);
    [[nodiscard]] CoreExpressionPtr getterCall(std::int32_t index, CoreExpressionPtr receiver,
                                               const Resolution& property, bool nullSafe, const CoreTypePtr& type,
                                               const CoreTypePtr& receiverType);
    // calls.cpp
    [[nodiscard]] CoreExpressionPtr call(NodeId node);
    struct Argument {
        NodeId value = absentNode;
        std::int32_t parameter = -1;
    };
    [[nodiscard]] std::vector<Argument> arguments(NodeId call) const;
    // The arguments of a call, lowered in written order.
    [[nodiscard]] std::vector<core::CoreArgument> lowered(const std::vector<Argument>& arguments, std::int32_t shift = 0);
    // `receiverLocal`: the receiver was already evaluated into this local (a null-safe call's).
    [[nodiscard]] CoreExpressionPtr userCall(NodeId node, const Resolution& target, std::optional<NodeId> receiverNode,
                                             bool nullSafe, const CoreTypePtr& type,
                                             std::optional<std::int32_t> receiverLocal = std::nullopt);
    // `receiver?.x` for forms that do not test their receiver themselves: the
    // receiver kept in a local when it is not null, else null.
    [[nodiscard]] CoreExpressionPtr nullGuarded(NodeId node, NodeId receiverNode, const CoreTypePtr& type,
                                                const std::function<CoreExpressionPtr(std::int32_t)>& present);
    [[nodiscard]] CoreExpressionPtr construction(NodeId node, const Resolution& target, const CoreTypePtr& type);
    [[nodiscard]] CoreExpressionPtr intrinsicCall(NodeId node, const Resolution& target, std::optional<NodeId> receiverNode,
                                                  bool nullSafe, const CoreTypePtr& type);
    [[nodiscard]] std::optional<core::CoreRuntimeType> memberTypeArgument(const Resolution& how) const;
    // The reified type arguments of an extension member called on `receiverType`: the extension's, then `own`.
    [[nodiscard]] std::vector<core::CoreRuntimeType> extensionArguments(const CoreTypePtr& receiverType,
                                                                        std::int32_t extension,
                                                                        const std::vector<CoreTypePtr>& own) const;
    [[nodiscard]] std::vector<core::CoreRuntimeType> ownerArguments(const CoreTypePtr& receiverType,
                                                                    std::int32_t owner) const;

    Lowering& lowering_;
    const std::size_t file_;
    const SyntaxTree& tree_;
    const FileResults& results_;
    const std::int32_t checkerCallable_;
    const std::string key_;
    const NodeId root_;
    const core::DefinitionId id_;
    std::vector<core::CoreLocal> locals_;
    // The enclosing loops of the statement being lowered, innermost last.
    struct LoopFrame {
        bool wrapped = false;                // the body runs inside an inner loop (it continues)
        std::optional<std::int32_t> exit{};  // the flag a `break` sets in a wrapped body
    };
    std::vector<LoopFrame> loops_;
    std::vector<core::CoreTypePtr> captureTypes_;
    std::vector<std::int32_t> captureLocals_;
    std::vector<core::CoreCallableParameter> parameters_;
    std::vector<std::int32_t> reified_;
    std::unordered_map<std::int32_t, std::int32_t> localOf_;  // checker local to core local
    std::optional<std::int32_t> thisLocal_;
    std::int32_t nextNode_ = 1;
    std::map<std::int32_t, source::SourceSpan> spans_;
    std::map<std::int32_t, std::string> localNames_;
    std::map<std::int32_t, core::DefinitionId> references_;
};

}  // namespace vesk::compiler::lower::detail
