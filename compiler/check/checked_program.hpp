#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "abi/intrinsic_id.hpp"
#include "compiler/diagnostics/diagnostic.hpp"
#include "compiler/check/module_set.hpp"
#include "core/core_type.hpp"
#include "core/content_hash.hpp"
#include "core/definition_id.hpp"
#include "core/nominal_type_key.hpp"
#include "core/relations/type_relations.hpp"

// The checked program: every declaration with its core types, and for every
// file the type of each expression node and the target of each name, member,
// call and pattern, so the lowering stage emits core IR without resolving
// anything again. Types are core types; user types carry provisional
// definition ids (`TypeDeclaration::id`) that the lowering replaces by the
// content ids of the definition groups it forms.
namespace vesk::compiler::check {

using core::CoreTypePtr;

enum class DeclarationKind : std::uint8_t { Class, Struct, Annotation, Interface, Enum };

struct TypeParameterInfo {
    std::string name{};
    CoreTypePtr bound{};        // null when unbounded
    CoreTypePtr defaultType{};  // null when there is none
    NodeId node = absentNode;
};

// Until the checker numbers a declaration it holds this id of all-zero bytes.
inline core::DefinitionId unnumberedId() {
    return core::DefinitionId(core::DefinitionGroupId(core::ContentHash::of(core::ContentHash::Bytes{})), 0);
}

struct ParameterInfo {
    std::string name{};
    CoreTypePtr type{};
    bool hasDefault = false;
    NodeId node = absentNode;
};

// FieldInitializer: a field's `= value`, run when the object is made (the
// node is the field).
// `Constant`: a top-level `let`, a callable without parameters whose body is the initializer; a read of its
// name calls it.
enum class CallableRole : std::uint8_t { Function, Method, Constructor, Getter, Setter, Extension, FieldInitializer, Constant };

// A local of a callable's body: parameters first, in order, then variables,
// pattern bindings, loop variables, catch variables and lambda parameters in
// the order they are declared. Lambda bodies share the table of the callable
// they are written in; `LambdaInfo` says which of those locals a lambda
// declares and which it captures.
struct LocalInfo {
    std::string name{};
    CoreTypePtr type{};
    bool mutable_ = false;
    NodeId node = absentNode;
};

struct CallableInfo {
    CallableRole role = CallableRole::Function;
    std::string name{};
    std::size_t file = 0;
    NodeId node = absentNode;
    std::int32_t owner = -1;      // the type declaration of a method, constructor or accessor
    std::int32_t extension = -1;  // the extension of an extension function or accessor
    // Type parameter indices below this belong to the owner (or the extension).
    std::int32_t ownerTypeParameterCount = 0;
    std::vector<TypeParameterInfo> typeParameters{};  // the callable's own
    std::vector<ParameterInfo> parameters{};
    CoreTypePtr result{};
    bool isPrivate = false;
    bool isOverride = false;
    bool hasBody = false;
    std::int32_t overrides = -1;  // the parent class method a method replaces (its dispatch slot)
    std::vector<LocalInfo> locals{};
};

// How a type meets one method of an interface it implements: an implementing
// callable (its own, a parent class's, an extension's, or the interface's
// default), or for a built-in type, the intrinsic of its member.
struct Witness {
    std::int32_t requirement = -1;     // the interface's method
    std::int32_t implementation = -1;  // a callable, or -1 with `intrinsic`
    std::optional<abi::IntrinsicId> intrinsic{};
};

struct FieldInfo {
    std::string name{};
    CoreTypePtr type{};
    bool mutable_ = false;
    bool hasInitializer = false;
    bool isPrivate = false;
    NodeId node = absentNode;
};

struct PropertyInfo {
    std::string name{};
    CoreTypePtr type{};
    std::int32_t getter = -1;  // callables
    std::int32_t setter = -1;
    bool isPrivate = false;
    NodeId node = absentNode;
};

struct VariantInfo {
    std::string name{};
    std::vector<ParameterInfo> fields{};
    NodeId node = absentNode;
};

struct TypeDeclaration {
    DeclarationKind kind = DeclarationKind::Class;
    std::string name{};
    std::string packageName{};
    std::size_t file = 0;
    NodeId node = absentNode;
    bool isPrivate = false;
    core::CoreNominalTypeKey key{};
    core::DefinitionId id = unnumberedId();  // provisional
    std::vector<TypeParameterInfo> typeParameters{};
    CoreTypePtr parent{};                   // classes only; null without `extends`
    std::vector<CoreTypePtr> interfaces{};  // `implements`, or an interface's `extends`
    std::vector<FieldInfo> fields{};
    std::vector<PropertyInfo> properties{};
    std::vector<std::int32_t> methods{};       // callables, declaration order
    std::vector<std::int32_t> constructors{};  // callables; empty with the implicit constructor
    std::vector<VariantInfo> variants{};
    std::vector<Witness> witnesses{};  // classes and structs: every method of every implemented interface
};

struct ExtensionDeclaration {
    std::size_t file = 0;
    NodeId node = absentNode;
    core::DefinitionId id = unnumberedId();  // provisional, of its built-in conformance
    std::vector<TypeParameterInfo> typeParameters{};
    CoreTypePtr target{};
    std::vector<CoreTypePtr> interfaces{};
    std::vector<std::int32_t> methods{};
    std::vector<PropertyInfo> properties{};
    std::vector<Witness> witnesses{};  // every method of the interfaces it makes the target implement
};

// A conformance of a built-in type that no text declares: the collections are `std.core.Iterable` of
// their element (as the built-in contract table's iteration gives it), `NativeIterator<T>` is
// `std.core.Iterator<T>`. Like an extension's, over its own type parameters 0..n-1.
struct BuiltinConformanceInfo {
    core::DefinitionId id = unnumberedId();  // provisional
    std::size_t typeParameterCount = 0;
    CoreTypePtr target{};         // the built-in type over the parameters ("List" of parameter 0)
    CoreTypePtr interfaceType{};  // the interface it conforms to, over the same parameters
    std::vector<Witness> witnesses{};
};

// What a name, member, call, reference or pattern node stands for.
enum class TargetKind : std::uint8_t {
    Local,                // index: the local
    Field,                // declaration, index: the field (receiver: this when implicit)
    Property,             // declaration, index: the property; callable: the getter
    Method,               // callable; virtualCall for class methods, interfaceCall for requirements
    Function,             // callable: a free function or extension function
    Constructor,          // declaration, callable (-1: the implicit constructor)
    SuperConstructor,     // declaration, callable
    Variant,              // declaration, index: the variant
    BuiltinMember,        // builtinType, index into its members; intrinsic
    BuiltinTypeMember,    // builtinType, index into its type members; intrinsic
    BuiltinConstructor,   // builtinType; intrinsic
    Intrinsic,            // intrinsic (host calls: JAR_INVOKE, JAR_INVOKE_VOID)
    Invoke,               // a call of a function value
    Type,                 // a type used as a receiver or class literal
    ClassLiteral,         // `T::class`
    ValueClass,           // `value::class`
    FieldHandle,          // `this::field`: declaration, index
    FieldLiteral,         // `Type::field`: declaration, index; typeArguments: the owner type
    MethodReference,      // `o::m`: callable
    FunctionReference,    // `::f`: callable
    Index,                // intrinsic (read), writeIntrinsic
    // `for` and repeated elements: a built-in iterable (builtinType, intrinsic: its iterator) or the
    // Iterable protocol (declaration: std.core.Iterable; typeArguments: the element type).
    Iteration,
};

struct Resolution {
    TargetKind kind = TargetKind::Local;
    std::int32_t declaration = -1;
    std::int32_t index = -1;
    std::int32_t callable = -1;
    std::string builtinType{};  // the contract name ("List")
    std::optional<abi::IntrinsicId> intrinsic{};
    std::optional<abi::IntrinsicId> writeIntrinsic{};
    bool virtualCall = false;
    bool interfaceCall = false;
    bool implicitThis = false;
    // Calls: for each argument in written order, the parameter it binds.
    std::vector<std::int32_t> argumentParameters{};
    // Calls: the callee's own type arguments, inferred or written.
    std::vector<CoreTypePtr> typeArguments{};
};

struct LambdaInfo {
    std::vector<std::int32_t> parameters{};  // locals the lambda declares as its parameters
    std::vector<std::int32_t> captures{};    // locals of enclosing bodies it reads
    bool capturesThis = false;
    CoreTypePtr type{};  // its function type
};

// A block `{ ... }` passed to a parameter annotated `@BuildWith(value: B::class)`: a new B gets each
// expression statement of the block through `add`, and the block's value is its `finish()`.
struct BuilderBlock {
    CoreTypePtr builder{};  // B, which conforms to ResultBuilder<element, result>
    CoreTypePtr element{};
    CoreTypePtr result{};
    std::int32_t declaration = -1;  // B's declaration
    std::int32_t constructor = -1;  // B's constructor taking no arguments (-1: the implicit one)
    std::int32_t add = -1;  // the ResultBuilder requirements
    std::int32_t finish = -1;
};

struct FileResults {
    std::vector<CoreTypePtr> types{};  // by NodeId: the type of each checked expression
    std::unordered_map<NodeId, Resolution> resolutions{};
    std::unordered_map<NodeId, LambdaInfo> lambdas{};
    std::unordered_map<NodeId, std::int32_t> locals{};  // declaring nodes to their local
    std::unordered_map<NodeId, std::int32_t> callableOf{};  // declaration nodes to callables
    std::unordered_set<NodeId> coveringSwitches{};  // switches whose cases cover every value of the subject
    std::unordered_map<NodeId, BuilderBlock> builderBlocks{};  // by the block's lambda node
};

struct CheckedProgram {
    std::vector<TypeDeclaration> types{};
    std::vector<ExtensionDeclaration> extensions{};
    std::vector<BuiltinConformanceInfo> builtinConformances{};
    std::vector<CallableInfo> callables{};
    std::vector<FileResults> files{};  // parallel to ModuleSet::files
    std::vector<Diagnostic> diagnostics{};
    std::shared_ptr<const core::CoreTypeRelations> relations{};
};

// Checks every text of the set; diagnostics of loading come first.
[[nodiscard]] CheckedProgram checkModuleSet(const ModuleSet& set);

}  // namespace vesk::compiler::check
