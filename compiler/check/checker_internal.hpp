#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "abi/builtin_contracts.hpp"
#include "compiler/check/checked_program.hpp"

// The checker's working state, shared by its parts: declarations.cpp
// (collection, imports, headers, members, declaration rules), types.cpp (type
// syntax, built-in types, substitution and inference), expressions.cpp and
// calls.cpp (expressions, members and calls), statements.cpp (bodies,
// statements and patterns).
namespace vesk::compiler::check::detail {

using core::CoreType;
using core::CoreTypePtr;

// A top-level name: a type declaration or a group of overloaded functions.
struct Symbol {
    enum class Kind : std::uint8_t { Type, Function } kind = Kind::Type;
    std::int32_t index = -1;
    std::int64_t onlyFile = -1;    // private declarations: visible in this file only
    std::int64_t onlyModule = -1;  // internal declarations: visible in this module only
};

// Type parameter names in scope: name to index, innermost last.
struct TypeScope {
    std::vector<std::pair<std::string, std::int32_t>> names{};
    [[nodiscard]] std::optional<std::int32_t> find(std::string_view name) const {
        for (auto it = names.rbegin(); it != names.rend(); ++it) {
            if (it->first == name) {
                return it->second;
            }
        }
        return std::nullopt;
    }
};

// Indices of a callee's own type parameters while a call infers them: far
// above any index a declaration uses, so they never meet the caller's.
inline constexpr std::int32_t inferenceBase = 1 << 20;

using Bindings = std::unordered_map<std::int32_t, CoreTypePtr>;

// The type of what the intrinsic table leaves open, and of what already failed.
[[nodiscard]] inline CoreTypePtr dynamicType() { return CoreType::Special::make(CoreType::SpecialKind::DYNAMIC); }

// The inference index of a callee's own type parameter `index`.
[[nodiscard]] inline CoreTypePtr inferenceParameter(std::size_t index) {
    return CoreType::Parameter::make(inferenceBase + static_cast<std::int32_t>(index), core::CoreNullability::NON_NULL);
}

// A callable seen from one call: its parameters and result with the owner's
// type arguments in place and its own type parameters as inference indices.
struct Signature {
    std::vector<ParameterInfo> parameters{};
    CoreTypePtr result{};
    std::vector<TypeParameterInfo> typeParameters{};  // inference indices inferenceBase + i
    Resolution target{};
};

// Where a type is written outside a body: whose type parameters (and their bounds) are in scope.
struct BoundContext {
    std::int32_t declaration = -1;
    std::int32_t extension = -1;
    std::int32_t callable = -1;
};

// A bound to check once the type relations exist (headers and members are
// resolved before they do).
struct PendingBound {
    std::size_t file = 0;
    NodeId node = absentNode;
    CoreTypePtr bound{};
    CoreTypePtr argument{};
    std::string message{};
    BoundContext context{};
};

struct LocalEntry {
    std::string name{};
    std::int32_t index = -1;
    std::size_t lambdaDepth = 0;
};

// Heterogeneous lookup of `std::string` keys by `std::string_view`.
struct NameHash {
    using is_transparent = void;
    [[nodiscard]] std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
};

// The locals one point of a body sees, innermost last, and by name: a body of thousands of locals
// looks each one up without scanning the others.
class VisibleLocals {
public:
    void push(LocalEntry entry) {
        byName_[entry.name].push_back(entries_.size());
        entries_.push_back(std::move(entry));
    }
    // Leaves a scope: drops the locals declared since `mark`.
    void truncate(std::size_t mark) {
        while (entries_.size() > mark) {
            const auto found = byName_.find(entries_.back().name);
            found->second.pop_back();
            if (found->second.empty()) {
                byName_.erase(found);
            }
            entries_.pop_back();
        }
    }
    [[nodiscard]] const LocalEntry* find(std::string_view name) const {
        const auto found = byName_.find(name);
        return found == byName_.end() ? nullptr : &entries_[found->second.back()];
    }
    [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }
    [[nodiscard]] const std::vector<LocalEntry>& entries() const noexcept { return entries_; }

private:
    std::vector<LocalEntry> entries_{};
    std::unordered_map<std::string, std::vector<std::size_t>, NameHash, std::equal_to<>> byName_{};
};

// What one declaration itself declares under a name: member lookups, variant patterns and
// constructions find it without scanning the declaration.
struct DeclaredName {
    std::int32_t field = -1;
    std::int32_t property = -1;
    std::int32_t variant = -1;
    std::vector<std::int32_t> methods{};  // callables, declaration order
};
using DeclaredNames = std::unordered_map<std::string, DeclaredName, NameHash, std::equal_to<>>;

struct LambdaFrame {
    NodeId node = absentNode;
    CoreTypePtr returnType{};  // null while inferred from the body
    std::vector<CoreTypePtr> returned{};
    std::size_t localsStart = 0;  // entries of `locals` visible before the lambda
    std::size_t loopDepth = 0;
    std::size_t switchDepth = 0;
};

struct SwitchFrame {
    CoreTypePtr expected{};  // null: the first yield decides
    CoreTypePtr type{};
    bool forValue = false;
};

struct Body {
    std::size_t file = 0;
    std::int32_t callable = -1;
    std::int32_t owner = -1;
    std::int32_t extension = -1;
    CoreTypePtr thisType{};  // null outside types and extensions
    bool constructor = false;
    CoreTypePtr returnType{};
    TypeScope typeScope{};
    VisibleLocals locals{};
    std::vector<LambdaFrame> lambdas{};
    std::vector<SwitchFrame> switches{};
    std::size_t loopDepth = 0;
    // In a field initializer: the field it sets (earlier fields with initializers are set by then).
    std::int32_t initializing = -1;
    // Flow typing: the nullable locals a null test has shown non-null at this point, by local index.
    std::set<std::int32_t> knownNonNull{};
    // Per loop being checked, innermost last: what is known at every `break` that leaves it (none yet: empty).
    std::vector<std::optional<std::set<std::int32_t>>> breakKnown{};
};

// What a condition shows of nullable locals when it is true and when it is false.
struct NullFacts {
    std::set<std::int32_t> whenTrue{};
    std::set<std::int32_t> whenFalse{};
};

class Checker {
public:
    Checker(const ModuleSet& set, CheckedProgram& program);
    void run();

    // ---- diagnostics (checker.cpp)
    // Reports at the node's main token with its whole span underlined; at most `DiagnosticList::limit` per
    // file (syntax errors included), then one VESK-COMPILE-TOO-MANY-ERRORS.
    void report(std::size_t file, NodeId node, DiagnosticCode code, std::string message,
                std::vector<DiagnosticNote> notes = {});
    [[nodiscard]] DiagnosticNote noteAt(std::size_t file, NodeId node, std::string message) const;
    // Whether an unknown `name` in `file` is already explained: an import of that name failed.
    [[nodiscard]] bool failedImport(std::size_t file, std::string_view name) const {
        return failedImports_[file].contains(std::string(name));
    }
    // Reports `name` unknown as `code` ("unknown name 'x'; did you mean 'y'?" from `known`), or as
    // VESK-COMPILE-NOT-VISIBLE when it names a private declaration of another file; silent after a failed import.
    void reportUnknown(std::size_t file, NodeId node, DiagnosticCode code, std::string_view what, std::string_view name,
                       const std::vector<std::string>& known);
    // A private or internal top-level declaration of that name that `file` does not see, in the package of
    // `file` (or `packageName`).
    [[nodiscard]] const Symbol* privateElsewhere(std::size_t file, std::string_view name,
                                                 std::string_view packageName = {}) const;
    // Names for "did you mean": what a body sees, the types a file sees, the members of a type.
    [[nodiscard]] std::vector<std::string> namesInScope(const Body& body);
    [[nodiscard]] std::vector<std::string> typeNamesInScope(std::size_t file, const TypeScope& scope) const;
    [[nodiscard]] std::vector<std::string> memberNames(const CoreTypePtr& type);
    [[nodiscard]] const SyntaxTree& tree(std::size_t file) const { return *set_.files[file].tree; }
    [[nodiscard]] std::string_view nameOf(std::size_t file, NodeId node) const {
        return tree(file).nameText(tree(file).node(node).token);
    }
    [[nodiscard]] std::string dotted(std::size_t file, NodeId qualifiedName) const;
    [[nodiscard]] bool mayUseIntrinsics(std::size_t file) const;

    // ---- declarations (declarations.cpp)
    void collect();
    void resolveDependencies();
    // Whether a text of module `from` may use declarations of module `to`.
    [[nodiscard]] bool reaches(std::size_t from, std::size_t to) const;
    [[nodiscard]] std::size_t moduleOf(const Symbol& symbol) const;
    void resolveImports();
    void resolveHeaders();
    void buildRelations();
    void addBuiltinConformances();
    // How a built-in type meets the methods of `interfaces` with its own members, `own` extension methods
    // first, then interface defaults; reports what is missing at `file`/`node` unless `file` is absent.
    [[nodiscard]] std::vector<Witness> builtinWitnesses(const CoreTypePtr& target, const std::vector<CoreTypePtr>& interfaces,
                                                        const std::vector<std::int32_t>& own,
                                                        std::optional<std::size_t> file, NodeId node);
    // The members of every type and extension and the signatures of every callable, then the overload and
    // method-field clashes; one named member per kind of member.
    void resolveMembers();
    [[nodiscard]] std::vector<ParameterInfo> resolveParameters(std::size_t file, NodeId list, const TypeScope& scope,
                                                               bool defaultsAllowed);
    // A function or method: its own type parameters after the owner's.
    void resolveSignature(std::int32_t callable, const TypeScope& ownerScope);
    std::int32_t addCallable(CallableInfo callable);
    [[nodiscard]] PropertyInfo resolveProperty(std::size_t file, NodeId node, const TypeScope& scope,
                                               std::int32_t owner, std::int32_t extension);
    void resolveTypeMembers(std::size_t type);
    void resolveField(std::size_t type, NodeId item, const TypeScope& scope, std::set<std::string>& names);
    void resolveTypeProperty(std::size_t type, NodeId item, const TypeScope& scope, std::set<std::string>& names);
    void resolveMethod(std::size_t type, NodeId item, const TypeScope& scope);
    void resolveConstructor(std::size_t type, NodeId item, const TypeScope& scope);
    void resolveVariant(std::size_t type, NodeId item, const TypeScope& scope, std::set<std::string>& names);
    void resolveExtensionMembers(std::size_t extension);
    [[nodiscard]] bool sameParameters(std::int32_t a, std::int32_t b) const;
    void checkOverloads(const std::vector<std::int32_t>& group);
    void checkOverloadTable(const std::unordered_map<std::string, std::vector<Symbol>>& table);
    void checkMethodFieldClashes();
    void indexMembers();
    // Whether the declaration or a parent class implements an interface (memoized).
    [[nodiscard]] bool interfacesAbove(std::int32_t declaration);
    // What `declaration` declares as `name`, or null.
    [[nodiscard]] const DeclaredName* declaredName(std::int32_t declaration, std::string_view name) const {
        const auto& names = declaredNames_[static_cast<std::size_t>(declaration)];
        const auto found = names.find(name);
        return found == names.end() ? nullptr : &found->second;
    }
    [[nodiscard]] std::optional<std::size_t> variantNamed(std::int32_t declaration, std::string_view name) const {
        const DeclaredName* found = declaredName(declaration, name);
        return found != nullptr && found->variant >= 0 ? std::optional<std::size_t>(found->variant) : std::nullopt;
    }
    void checkDeclarationRules();
    void checkExtensionWitnesses();
    // Fields and methods named like inherited ones, extension members hiding members, structs holding themselves.
    void checkMemberClashes();
    // Whether the parent constructor may run without arguments (so `super(...)` may be left out).
    [[nodiscard]] bool constructibleWithoutArguments(std::int32_t declaration) const;
    void checkParentConstruction(std::int32_t declaration);
    [[nodiscard]] const std::vector<Symbol>* lookupTopLevel(std::size_t file, std::string_view name) const;
    [[nodiscard]] const std::vector<Symbol>* lookupInPackage(std::string_view packageName, std::string_view name) const;
    [[nodiscard]] bool visibleIn(const Symbol& symbol, std::size_t file) const {
        return (symbol.onlyFile < 0 || static_cast<std::size_t>(symbol.onlyFile) == file) &&
               (symbol.onlyModule < 0 || static_cast<std::size_t>(symbol.onlyModule) == set_.files[file].module);
    }

    // ---- constants (constants.cpp): top-level `let`s hold constant expressions and name no constant that
    // leads back to them.
    void checkConstants();
    [[nodiscard]] bool isConstantDeclaration(std::size_t file, NodeId node) const {
        const auto found = program_.files[file].callableOf.find(node);
        return found != program_.files[file].callableOf.end() &&
               program_.callables[static_cast<std::size_t>(found->second)].role == CallableRole::Constant;
    }

    // ---- annotations (annotations.cpp)
    void checkAnnotations();
    void checkAnnotation(std::size_t file, NodeId annotation, std::string_view target);
    // A parameter interceptor on `parameter`: on a function's or method's
    // parameter of exactly the type it intercepts.
    void checkParameterInterceptor(std::size_t file, NodeId parameter, NodeId annotation);
    [[nodiscard]] std::int32_t annotationInterface(std::string_view name) const;
    [[nodiscard]] bool isConstant(std::size_t file, NodeId node, std::size_t depth = 0) const;
    [[nodiscard]] bool isAnnotationValueType(const CoreTypePtr& type) const;

    // ---- constructors (initialization.cpp)
    void checkInitialization();

    // ---- types (types.cpp)
    [[nodiscard]] CoreTypePtr resolveType(std::size_t file, NodeId node, const TypeScope& scope);
    [[nodiscard]] CoreTypePtr builtinType(std::string_view name, std::vector<CoreTypePtr> arguments);
    [[nodiscard]] CoreTypePtr declaredType(std::int32_t declaration, std::vector<CoreTypePtr> arguments);
    [[nodiscard]] CoreTypePtr selfType(std::int32_t declaration);
    [[nodiscard]] CoreTypePtr fromAbi(const abi::AbiType& type, const std::map<std::string, CoreTypePtr>& names);
    [[nodiscard]] std::vector<TypeParameterInfo> resolveTypeParameters(std::size_t file, NodeId list,
                                                                       TypeScope& scope, std::int32_t first);
    [[nodiscard]] bool assignable(const CoreTypePtr& target, const CoreTypePtr& source) const;
    // Reports `message` unless `argument` is within `bound`; before the relations exist, later.
    void requireWithinBound(std::size_t file, NodeId node, CoreTypePtr bound, CoreTypePtr argument,
                            std::string message);
    void checkPendingBounds();
    // The bounds of the type parameters in scope of a declaration, extension or callable.
    [[nodiscard]] std::unordered_map<std::int32_t, CoreTypePtr> boundsOf(const BoundContext& context) const;
    [[nodiscard]] static CoreTypePtr nonNull(const CoreTypePtr& type);
    [[nodiscard]] static bool isSpecial(const CoreTypePtr& type, CoreType::SpecialKind kind);
    [[nodiscard]] static bool isVoid(const CoreTypePtr& type) { return isSpecial(type, CoreType::SpecialKind::VOID); }
    [[nodiscard]] static bool isDynamic(const CoreTypePtr& type) {
        return isSpecial(type, CoreType::SpecialKind::DYNAMIC);
    }
    [[nodiscard]] static bool isBuiltin(const CoreTypePtr& type, std::string_view name);
    // The contract name of a built-in declared type ("List"), or empty.
    [[nodiscard]] static std::string builtinName(const CoreTypePtr& type);
    // The declaration of a user declared type, or -1.
    [[nodiscard]] std::int32_t declarationOf(const CoreTypePtr& type) const;
    [[nodiscard]] static CoreTypePtr substituteAll(const CoreTypePtr& type, const Bindings& bindings);
    [[nodiscard]] static CoreTypePtr substituteArguments(const CoreTypePtr& type,
                                                         const std::vector<CoreTypePtr>& arguments);
    [[nodiscard]] static bool mentionsInference(const CoreTypePtr& type);
    // Binds inference indices of `templateType` from `actual`, through supertypes.
    void infer(const CoreTypePtr& templateType, const CoreTypePtr& actual, Bindings& bindings);
    // A type as the program writes it: type parameters by their declared names (those of `shownScope_` and,
    // for a callee's own parameters while a call is checked, `shownInference_`).
    [[nodiscard]] std::string show(const CoreTypePtr& type) const;
    // "an Integer", "a nullable String", "null".
    [[nodiscard]] std::string described(const CoreTypePtr& type) const;
    // "fun name(a: A, b: B): R" of a callable, as declared.
    [[nodiscard]] std::string signatureText(std::int32_t callable);
    // The type parameter names a callable's (or declaration's) types are written with.
    [[nodiscard]] TypeScope scopeOfCallable(std::int32_t callable) const;
    // The first instance of `declaration` among the supertypes of `type` (itself included).
    [[nodiscard]] CoreTypePtr supertypeOf(const CoreTypePtr& type, std::int32_t declaration) const;
    // Visits the user declarations among `start` and their parents and interfaces, breadth first, each once,
    // with its type arguments as seen from the start; a visitor answering false ends the walk.
    void walkSupertypes(std::vector<CoreTypePtr> start,
                        const std::function<bool(std::int32_t, const std::vector<CoreTypePtr>&)>& visit) const;
    [[nodiscard]] CoreTypePtr iterableElement(const CoreTypePtr& type, Resolution& how);

    // ---- bodies (statements.cpp)
    void checkBodies();
    void checkCallableBody(std::int32_t callable);
    void checkBlock(Body& body, NodeId block);
    // A loop's body, once; returns what is known at its `break`s (nothing without one).
    [[nodiscard]] std::optional<std::set<std::int32_t>> checkLoopBody(Body& body, NodeId block);
    void checkStatement(Body& body, NodeId statement);
    // Whether control never runs past the node: it returns or throws on every path (or yields, with `yieldEnds`).
    [[nodiscard]] bool terminates(std::size_t file, NodeId node, bool yieldEnds = false) const;
    // Whether a `break` in the node leaves the loop whose body it is.
    [[nodiscard]] bool breaks(std::size_t file, NodeId node) const;
    std::int32_t declareLocal(Body& body, NodeId node, std::string name, CoreTypePtr type, bool mutable_);
    [[nodiscard]] CoreTypePtr checkSwitch(Body& body, NodeId node, const CoreTypePtr& expected, bool forValue);
    // Checks a pattern against the switched type; puts it in `total` when it matches every value, and so its
    // sub-patterns that do.
    void checkPattern(Body& body, NodeId pattern, const CoreTypePtr& type, std::unordered_set<NodeId>& total);
    // The check of one pattern: whether it matches every value.
    [[nodiscard]] bool checkPatternNode(Body& body, NodeId pattern, const CoreTypePtr& type,
                                        std::unordered_set<NodeId>& total);
    // Whether rows of checked patterns, one per type (absent: matches everything), cover every value of the
    // types: each variant of an enum with its fields covered by the rows that name it, both Booleans, or a row
    // that matches everything.
    [[nodiscard]] bool covers(std::size_t file, const std::vector<std::vector<NodeId>>& rows,
                              const std::vector<CoreTypePtr>& types, const std::unordered_set<NodeId>& total) const;
    void checkAssignment(Body& body, NodeId statement);

    // The message for a value written where a wildcard stands.
    [[nodiscard]] std::string wildcardWrite(const CoreTypePtr& found) const;
    // Why values of the type have no text form for `++` and printLine (function values, field literals), or nothing.
    [[nodiscard]] std::optional<std::string> withoutTextForm(const CoreTypePtr& type) const;

    // ---- flow typing (narrowing.cpp)
    // The local an identifier names (-1 for anything else).
    [[nodiscard]] std::int32_t testedLocal(const Body& body, NodeId node) const;
    // Whether the node reads a local known non-null here.
    [[nodiscard]] bool isNarrowed(const Body& body, NodeId node) const;
    // A local's type at this point: its declared type, non-null where a test has shown it.
    [[nodiscard]] CoreTypePtr localType(const Body& body, const LocalEntry& local) const;
    [[nodiscard]] NullFacts nullFacts(const Body& body, NodeId condition) const;
    // The facts of a `&&` (`conjunction`) or `||` whose left side gave `facts`, with right side `right`.
    void extendFacts(const Body& body, NullFacts& facts, bool conjunction, NodeId right) const;
    // Drops what is known of the locals the node may assign (lambdas aside).
    void forgetAssignedIn(Body& body, NodeId node);
    void forgetAssignedIn(const Body& body, std::set<std::int32_t>& known, NodeId node) const;
    // What was known before the node, less what the node may assign.
    void restoreKnown(Body& body, std::set<std::int32_t> known, NodeId node);
    // Whether control may run past the end of the block (it neither returns, throws nor breaks).
    [[nodiscard]] bool completes(std::size_t file, NodeId block) const;

    // ---- expressions (expressions.cpp)
    CoreTypePtr expression(Body& body, NodeId node, const CoreTypePtr& expected);
    CoreTypePtr expectType(Body& body, NodeId node, const CoreTypePtr& expected);
    CoreTypePtr record(Body& body, NodeId node, CoreTypePtr type);
    void resolve(Body& body, NodeId node, Resolution resolution);
    [[nodiscard]] CoreTypePtr identifier(Body& body, NodeId node);
    [[nodiscard]] CoreTypePtr member(Body& body, NodeId node, const CoreTypePtr& expected = nullptr);
    // The integer literals that give a lambda's result: its lone expression statement, or the values of its
    // returns when each is one; empty otherwise.
    [[nodiscard]] std::vector<NodeId> literalResults(std::size_t file, NodeId lambda) const;
    [[nodiscard]] CoreTypePtr binary(Body& body, NodeId node, const CoreTypePtr& expected);
    // One link of an operator chain: `typedLeft` is the type of the link before it (null for the first,
    // which types its own left operand); `facts` carries a `&&` or `||` chain's null facts so far.
    [[nodiscard]] CoreTypePtr binaryLink(Body& body, NodeId node, const CoreTypePtr& expected,
                                         const CoreTypePtr& typedLeft, NullFacts& facts);
    [[nodiscard]] CoreTypePtr lambda(Body& body, NodeId node, const CoreTypePtr& expected);
    [[nodiscard]] CoreTypePtr collection(Body& body, NodeId node, const CoreTypePtr& expected);
    [[nodiscard]] CoreTypePtr conditional(Body& body, NodeId node, const CoreTypePtr& expected);
    [[nodiscard]] CoreTypePtr reference(Body& body, NodeId node);
    [[nodiscard]] CoreTypePtr indexRead(Body& body, NodeId node);
    const LocalEntry* findLocal(Body& body, std::string_view name);
    void noteCapture(Body& body, const LocalEntry& local);
    // A use of `this` at `at`; `declaration` and `field` name the field read, if it is one.
    void noteThis(Body& body, NodeId at, std::int32_t declaration = -1, std::int32_t field = -1);
    // A receiver that names a type ("E" in "E.A"), or null.
    [[nodiscard]] CoreTypePtr typeReceiver(Body& body, NodeId node);
    [[nodiscard]] std::vector<CoreTypePtr> explicitTypeArguments(Body& body, NodeId node, std::size_t skip);

    // ---- members and calls (calls.cpp)
    struct FoundMember {
        enum class Kind : std::uint8_t { None, Field, Property, Method, BuiltinField, BuiltinMethod } kind = Kind::None;
        std::int32_t declaration = -1;
        std::int32_t index = -1;  // field/property index, member index
        std::vector<std::int32_t> callables{};  // methods (overloads)
        std::vector<CoreTypePtr> ownerArguments{};  // the declaring type's arguments as seen from the receiver
        std::string builtinType{};
        std::int32_t extension = -1;
    };
    [[nodiscard]] FoundMember findMember(const CoreTypePtr& receiver, std::string_view name);
    // The member `name` of a user declaration and its supertypes, over the declaration's own type parameters.
    [[nodiscard]] FoundMember declaredMember(std::int32_t declaration, std::string_view name);
    std::vector<std::unordered_map<std::string, FoundMember, NameHash, std::equal_to<>>> memberCache_{};
    [[nodiscard]] CoreTypePtr call(Body& body, NodeId node, const CoreTypePtr& expected);
    [[nodiscard]] CoreTypePtr nameCall(Body& body, NodeId node, NodeId callee, const CoreTypePtr& expected);
    [[nodiscard]] CoreTypePtr superCall(Body& body, NodeId node, NodeId callee, const CoreTypePtr& expected);
    [[nodiscard]] CoreTypePtr memberCall(Body& body, NodeId node, NodeId callee, const CoreTypePtr& expected);
    void checkArgumentsLoosely(Body& body, NodeId callNode);
    [[nodiscard]] std::vector<Signature> builtinMethods(const FoundMember& found, std::string_view name,
                                                        bool implicitThis);
    [[nodiscard]] Signature signatureOf(std::int32_t callable, const std::vector<CoreTypePtr>& ownerArguments);
    [[nodiscard]] Signature builtinSignature(const abi::BuiltinContracts::TypeDefinition& type,
                                             const abi::BuiltinContracts::Symbol& symbol,
                                             const std::vector<CoreTypePtr>& ownerArguments);
    // Picks one of the candidates for the arguments and checks them; returns the result type.
    CoreTypePtr applyCall(Body& body, NodeId call, NodeId nameNode, std::vector<Signature> candidates,
                          const std::vector<CoreTypePtr>& explicitArguments, const CoreTypePtr& expected,
                          std::string_view what);
    CoreTypePtr invokeValue(Body& body, NodeId call, const CoreTypePtr& function, const CoreTypePtr& expected);
    CoreTypePtr intrinsicCall(Body& body, NodeId call, NodeId callee);
    [[nodiscard]] std::vector<Signature> constructorsOf(const CoreTypePtr& type, Body& body, NodeId at);
    [[nodiscard]] std::vector<Signature> functionsNamed(Body& body, std::string_view name);

    // ---- result builders (builders.cpp)
    // The builder of the candidate's parameter when it is annotated `@BuildWith`, or null.
    [[nodiscard]] const BuilderBlock* builderOf(const Signature& candidate, std::size_t parameter);
    // Checks a block argument of a builder parameter; its type is the builder's result.
    CoreTypePtr builderBlock(Body& body, NodeId node, const BuilderBlock& builder);
    // By callable and parameter; null entries for parameters without a usable builder.
    std::map<std::pair<std::int32_t, std::size_t>, std::optional<BuilderBlock>> builders_{};

    const ModuleSet& set_;
    CheckedProgram& program_;
    const abi::BuiltinContracts& contracts_;
    std::unordered_map<std::string, std::unordered_map<std::string, std::vector<Symbol>>> packages_{};
    std::vector<std::unordered_map<std::string, std::vector<Symbol>>> imports_{};  // per file
    std::vector<std::unordered_map<std::string, std::vector<Symbol>>> fileLocal_{};  // per file (manifests)
    std::unordered_map<core::DefinitionId, std::int32_t> declarationById_{};
    std::unordered_map<std::string, core::CoreTypeConstructorPtr> builtinConstructors_{};
    std::vector<TypeScope> declarationScopes_{};  // per type declaration
    std::vector<DeclaredNames> declaredNames_{};  // per type declaration
    // Per member name, how many type declarations declare a method (or a field or property) of that name:
    // a name only one declares clashes with nothing and replaces nothing.
    std::unordered_map<std::string, std::size_t> methodDeclarers_{};
    std::unordered_map<std::string, std::size_t> fieldDeclarers_{};  // fields and properties
    std::vector<std::int8_t> interfacesAbove_{};  // per declaration: -1 not known yet
    std::vector<TypeScope> extensionScopes_{};    // per extension
    std::vector<std::vector<bool>> reachable_{};
    // Per file, the byte offsets of syntax errors: a checker diagnostic there would only repeat them.
    std::vector<std::set<std::uint32_t>> syntaxErrors_{};
    // Per file: the parser gave up on it (nested too deeply, too many errors), so its bodies are not
    // checked; its declarations still are, so other texts see them.
    std::vector<bool> abandoned_{};
    // The bounds of the type parameters in scope of the body being checked.
    std::unordered_map<std::int32_t, CoreTypePtr> bounds_{};
    // Outside bodies: whose type parameters the types being resolved see, and the bounds left to check.
    BoundContext boundContext_{};
    std::vector<PendingBound> pendingBounds_{};
    // Per file: diagnostics so far (syntax ones included), for the cap; imports that failed.
    std::vector<std::size_t> reported_{};
    std::vector<std::set<std::string>> failedImports_{};
    // Whose type parameter names `show` prints: the scope being checked, and a callee's own parameters.
    const TypeScope* shownScope_ = nullptr;
    const std::vector<TypeParameterInfo>* shownInference_ = nullptr;
};

// Sets what `show` names type parameters by for the guard's lifetime.
class ShownNames {
public:
    ShownNames(Checker& checker, const TypeScope* scope)
        : checker_(checker), scope_(checker.shownScope_), inference_(checker.shownInference_) {
        checker.shownScope_ = scope;
    }
    ShownNames(Checker& checker, const std::vector<TypeParameterInfo>* inference)
        : checker_(checker), scope_(checker.shownScope_), inference_(checker.shownInference_) {
        checker.shownInference_ = inference;
    }
    ShownNames(const ShownNames&) = delete;
    ShownNames& operator=(const ShownNames&) = delete;
    ~ShownNames() {
        checker_.shownScope_ = scope_;
        checker_.shownInference_ = inference_;
    }

private:
    Checker& checker_;
    const TypeScope* scope_;
    const std::vector<TypeParameterInfo>* inference_;
};

}  // namespace vesk::compiler::check::detail
