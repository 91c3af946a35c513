/*
 * Builds the list of built-in type definitions, with their members, constructors, iteration and
 * indexing, from a compile-time table and a run of hand-written entries. A name literal becomes a
 * BuiltinName, the index of a row in typeRows; a TypeScope takes that row, makes the type's
 * parameters and turns short calls into members with full symbols. The entries gather those
 * members in a Capabilities value, and define joins it with the row's category, shape,
 * documentation and hidden flag. Misspelled type names stop the build, while a wrong type
 * parameter name throws when the entries run.
 */
#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "abi/builtin_contracts.hpp"
#include "base/failure.hpp"

// The data of the built-in type contracts. Names of built-in types are checked while compiling: a name that is
// not a row of `typeRows` does not compile.
namespace vesk::abi::detail {
namespace {

using Category = AbiType::Category;
using SymbolKind = BuiltinContracts::SymbolKind;
using IndexKind = BuiltinContracts::IndexKind;
using TypeParameter = BuiltinContracts::TypeParameter;
using Parameter = BuiltinContracts::Parameter;
using Symbol = BuiltinContracts::Symbol;
using MemberDefinition = BuiltinContracts::MemberDefinition;
using ConstructorCapability = BuiltinContracts::ConstructorCapability;
using IterableCapability = BuiltinContracts::IterableCapability;
using IndexCapability = BuiltinContracts::IndexCapability;
using TypeDefinition = BuiltinContracts::TypeDefinition;
using enum IntrinsicId;

// The facts about a type that need no code: define puts them into the definition, and rowType
// reads the name and category for each use of the type. The views refer to string literals, so the
// rows can be constexpr and own nothing.
struct TypeRow {
    std::string_view name;
    Category category;
    RuntimeShape shape;
    std::string_view documentation;
    // Passed unchanged into the TypeDefinition; true for __JarBindingToken and NativeIterator,
    // false in the other rows.
    bool hidden;
};

// Documents the type itself where a row has no description of its own; members get their default
// text in TypeScope::member.
constexpr std::string_view builtIn = "Vesk built-in.";

// One row per built-in type, in the order of their runtime shapes.
constexpr std::array typeRows{
    TypeRow{"Any", Category::POLYMORPHIC, RuntimeShape::ANY, builtIn, false},
    TypeRow{"__JarBindingToken", Category::IDENTITY, RuntimeShape::ANY, "Unconstructible Java binding identity token.",
            true},
    TypeRow{"Integer", Category::VALUE, RuntimeShape::INTEGER, builtIn, false},
    TypeRow{"Long", Category::VALUE, RuntimeShape::LONG, builtIn, false},
    TypeRow{"Float", Category::VALUE, RuntimeShape::FLOAT, builtIn, false},
    TypeRow{"Double", Category::VALUE, RuntimeShape::DOUBLE, builtIn, false},
    TypeRow{"Number", Category::POLYMORPHIC, RuntimeShape::NUMBER, builtIn, false},
    TypeRow{"CodePoint", Category::VALUE, RuntimeShape::CODE_POINT, builtIn, false},
    TypeRow{"Boolean", Category::VALUE, RuntimeShape::BOOL, builtIn, false},
    TypeRow{"String", Category::VALUE, RuntimeShape::STRING, builtIn, false},
    TypeRow{"Void", Category::VOID, RuntimeShape::VOID, builtIn, false},
    TypeRow{"Class", Category::VALUE, RuntimeShape::CLASS, builtIn, false},
    TypeRow{"Field", Category::VALUE, RuntimeShape::FIELD, builtIn, false},
    TypeRow{"Constructor", Category::VALUE, RuntimeShape::CONSTRUCTOR, builtIn, false},
    TypeRow{"Function", Category::IDENTITY, RuntimeShape::FUNCTION, builtIn, false},
    TypeRow{"Parameter", Category::VALUE, RuntimeShape::PARAMETER, builtIn, false},
    TypeRow{"FunctionContext", Category::IDENTITY, RuntimeShape::FUNCTION_CONTEXT, builtIn, false},
    TypeRow{"ParameterContext", Category::IDENTITY, RuntimeShape::PARAMETER_CONTEXT, builtIn, false},
    TypeRow{"FieldContext", Category::IDENTITY, RuntimeShape::FIELD_CONTEXT, builtIn, false},
    TypeRow{"FunctionInvocation", Category::IDENTITY, RuntimeShape::FUNCTION_INVOCATION, builtIn, false},
    TypeRow{"FunctionCompletion", Category::IDENTITY, RuntimeShape::FUNCTION_COMPLETION, builtIn, false},
    TypeRow{"Array", Category::VALUE, RuntimeShape::ARRAY, "Fixed-length indexed values.", false},
    TypeRow{"List", Category::VALUE, RuntimeShape::LIST, "Dynamic-length sequence.", false},
    TypeRow{"Map", Category::VALUE, RuntimeShape::MAP, "Key-value container.", false},
    TypeRow{"Set", Category::VALUE, RuntimeShape::SET, "Unique-value container.", false},
    TypeRow{"Stack", Category::VALUE, RuntimeShape::STACK, "LIFO container with push, pop, and peek.", false},
    TypeRow{"Queue", Category::VALUE, RuntimeShape::QUEUE, "FIFO container with add, remove, and peek.", false},
    TypeRow{"Deque", Category::VALUE, RuntimeShape::DEQUE, "Double-ended queue.", false},
    TypeRow{"Pair", Category::VALUE, RuntimeShape::PAIR, "Pair with first and second values.", false},
    TypeRow{"Range", Category::VALUE, RuntimeShape::RANGE, "end-exclusive integer range.", false},
    TypeRow{"StringBuilder", Category::VALUE, RuntimeShape::STRING_BUILDER,
            "Mutable builder for efficient string concatenation.", false},
    TypeRow{"NativeIterator", Category::IDENTITY, RuntimeShape::NATIVE_ITERATOR, builtIn, true},
    TypeRow{"FieldIdentity", Category::VALUE, RuntimeShape::OPAQUE_VALUE, "Immutable typed identity of a field value.",
            false},
    TypeRow{"FieldHandle", Category::VALUE, RuntimeShape::OPAQUE_VALUE,
            "A persistent typed reference to mutable object field storage.", false},
};
// Has to be raised together with a new row. It counts rows only: the matching entry in
// builtinTypeDefinitions is a separate step.
static_assert(typeRows.size() == 34);

// A built-in type's name, checked against the rows while compiling.
class BuiltinName {
public:
    // Implicit on purpose: the table writes type names as plain literals.
    consteval BuiltinName(const char* name) : row_(rowOf(name)) {}

    // The index was found by rowOf during compilation, so it is in range. The reference stays
    // valid for the whole run because typeRows has static storage, which lets TypeScope keep it.
    [[nodiscard]] const TypeRow& row() const noexcept { return typeRows[row_]; }

private:
    // A linear search is enough because it runs only in the compiler. "Any" gives 0 and "Integer"
    // gives 2, since __JarBindingToken holds row 1. Of two rows with the same name, the first
    // would win.
    static consteval std::size_t rowOf(std::string_view name) {
        for (std::size_t row = 0; row < typeRows.size(); ++row) {
            if (typeRows[row].name == name) {
                return row;
            }
        }
        // A consteval call must be a constant expression, and reaching a throw prevents that. So
        // an unknown name is a compile error and this is never thrown at run time.
        throw "not a built-in type";
    }

    std::size_t row_;
};

// "Map" gives "std.core.Map"; type parameters extend this identity with a slash and their name.
std::string coreIdentity(std::string_view typeName) { return "std.core." + std::string(typeName); }

// A use of the row's type; Void is the VOID type.
AbiType rowType(const TypeRow& row, std::vector<AbiType> arguments) {
    // The kind follows from the category, so Void needs no special handling by callers. The
    // polymorphic rows, Any and Number, are DECLARED like the rest.
    const auto kind = row.category == Category::VOID ? AbiType::Kind::VOID : AbiType::Kind::DECLARED;
    return AbiType(kind, coreIdentity(row.name), std::string(row.name), std::move(arguments), row.category, false);
}

// builtin("List", {string}) gives a non-nullable DECLARED type with identity "std.core.List" and
// String as its one argument. The number of arguments is not compared with the type's parameters,
// so an entry must pass as many as the type takes: one for List, two for Field.
AbiType builtin(BuiltinName type, std::vector<AbiType> arguments = {}) {
    return rowType(type.row(), std::move(arguments));
}

// Returns a changed copy, so one local can serve in both forms: Map uses v for the value of put
// and nullable(v) for the result of get.
AbiType nullable(const AbiType& type) { return type.asNullable(); }

// Stands as an argument where the exact type is not known, as in Function<?>. It is not the
// declared type Any, whose identity is "std.core.Any" and whose kind is DECLARED.
AbiType existential() {
    return AbiType(AbiType::Kind::EXISTENTIAL, "std.core.existential", "?", {}, Category::POLYMORPHIC, false);
}

// The table's one error type: the argument of StringBuilder.append.
AbiType errorValue() { return AbiType(AbiType::Kind::ERROR, "<error>", "value", {}, Category::DYNAMIC, false); }

// The identity is passed in whole because its form depends on the owner: type parameters and
// method type parameters build it differently. The plain name, such as "K", is stored both in the
// type and in the parameter.
TypeParameter makeTypeParameter(std::string identity, std::string_view name) {
    AbiType type(AbiType::Kind::TYPE_PARAMETER, std::move(identity), std::string(name), {}, Category::POLYMORPHIC,
                 false);
    // The name is copied from the view and not from the type, which is moved away in the same
    // call. Both optional parts stay empty for every parameter in this table.
    return TypeParameter(std::string(name), std::move(type), std::nullopt, std::nullopt);
}

// Every parameter in the table is made here, so the trailing flag is false for all of them.
Parameter param(std::string_view name, AbiType type) { return Parameter(std::string(name), std::move(type), false); }

// What a type offers beyond its symbol; written with designated initializers, absent parts left out.
struct Capabilities {
    // Designated initializers must follow the declaration order, so moving a field in this struct
    // breaks the entries that name it together with others. An empty optional here means the
    // definition carries no constructor.
    std::optional<ConstructorCapability> constructor = std::nullopt;
    // Set only for Array and List, each time to the same intrinsic as the type's constructor.
    std::optional<IntrinsicId> collectionLiteral = std::nullopt;
    // True for Array alone. List also has a literal intrinsic but leaves this false, which keeps a
    // single default among the types.
    bool defaultCollectionLiteral = false;
    std::optional<IterableCapability> iterable = std::nullopt;
    std::optional<IndexCapability> index = std::nullopt;
    // The order written in an entry is the order handed to the definition.
    std::vector<MemberDefinition> members = {};
    // Used only for the filled method of Array and List; its members come from typeMethod, while
    // those in the list above come from method, genericMethod and field.
    std::vector<MemberDefinition> typeMembers = {};
};

// Builds the symbols of one built-in type and its members.
class TypeScope {
public:
    // The order of the names matters, since define passes the parameters on in that order and uses
    // such as builtin("Map", {k, v}) give their arguments by position. For Map, {"K", "V"}
    // produces "std.core.Map/K" and then "std.core.Map/V". An empty list makes a type without
    // parameters.
    TypeScope(BuiltinName type, std::initializer_list<std::string_view> parameterNames) : row_(type.row()) {
        for (const std::string_view parameterName : parameterNames) {
            parameters_.push_back(makeTypeParameter(coreIdentity(row_.name) + "/" + std::string(parameterName),
                                                parameterName));
        }
    }

    // The type's own parameter ("std.core.Map/K"); a type method's type parameter is one of these too.
    [[nodiscard]] const TypeParameter& typeParameter(std::string_view name) const {
        // The list is filled only by the constructor, so the returned reference stays valid as
        // long as the scope lives. With at most two names per type, a linear search is enough.
        for (const TypeParameter& parameter : parameters_) {
            if (parameter.name() == name) {
                return parameter;
            }
        }
        // Unlike a wrong type name, a wrong parameter name compiles. Asking for "Q" on Map throws
        // "no type parameter Q on Map" while the table is being built, so every caller of
        // builtinTypeDefinitions would meet it.
        throw base::ArgumentError("no type parameter " + std::string(name) + " on " + std::string(row_.name));
    }

    // Gives the parameter as a type, ready for signatures; typeParameter gives the declaration
    // that typeMethod lists.
    [[nodiscard]] const AbiType& variable(std::string_view name) const { return typeParameter(name).type(); }

    // An instance method's own type parameter ("std.core.Class/annotation/A").
    [[nodiscard]] TypeParameter methodTypeParameter(std::string_view method, std::string_view name) const {
        // The method name in the identity keeps equal letters apart: Field has
        // "std.core.Field/annotation/A" and "std.core.Field/hasAnnotation/A". The result is not
        // added to parameters_, so variable cannot find it. An entry must keep the returned value
        // and use it both in the method's type parameter list and in its signature.
        return makeTypeParameter(
            coreIdentity(row_.name) + "/" + std::string(method) + "/" + std::string(name), name);
    }

    // For methods without type parameters of their own; the signature may still use the type's, as
    // List.get does with T. Leaving out the documentation selects the default text built in
    // member.
    [[nodiscard]] MemberDefinition method(std::string_view name, std::vector<Parameter> parameters, AbiType result,
                                          IntrinsicId intrinsic,
                                          std::optional<std::string_view> documentation = std::nullopt) const {
        return member(SymbolKind::METHOD, "method", name, {}, std::move(parameters), std::move(result), intrinsic,
                      std::nullopt, documentation);
    }

    // The type parameters passed here belong to the method, so they should come from
    // methodTypeParameter and not from the scope's own list.
    [[nodiscard]] MemberDefinition genericMethod(std::string_view name, std::vector<TypeParameter> typeParameters,
                                                 std::vector<Parameter> parameters, AbiType result,
                                                 IntrinsicId intrinsic,
                                                 std::optional<std::string_view> documentation = std::nullopt) const {
        return member(SymbolKind::METHOD, "method", name, std::move(typeParameters), std::move(parameters),
                      std::move(result), intrinsic, std::nullopt, documentation);
    }

    // Has no documentation argument, so the text is always the default, with the kind word as
    // written: "Vesk List type_method". The type parameters have to be listed again even when they
    // are the type's own, as filled does with T.
    [[nodiscard]] MemberDefinition typeMethod(std::string_view name, std::vector<TypeParameter> typeParameters,
                                              std::vector<Parameter> parameters, AbiType result,
                                              IntrinsicId intrinsic) const {
        return member(SymbolKind::TYPE_METHOD, "type_method", name, std::move(typeParameters),
                      std::move(parameters), std::move(result), intrinsic, std::nullopt, std::nullopt);
    }

    // The field's type takes the place that a method's result has in the symbol. An empty write
    // leaves the member with a read intrinsic only, as for String.isBlank, while the fields of
    // Pair give both.
    [[nodiscard]] MemberDefinition field(std::string_view name, AbiType type, IntrinsicId read,
                                         std::optional<IntrinsicId> write,
                                         std::optional<std::string_view> documentation = std::nullopt) const {
        return member(SymbolKind::FIELD, "field", name, {}, {}, std::move(type), read, write, documentation);
    }

    // Takes the capabilities by value so that their parts can be moved into the definition. The
    // scope itself is only read, and its parameters are copied into the symbol. Without an
    // argument the definition holds just the row's data and the type parameters.
    [[nodiscard]] TypeDefinition define(Capabilities capabilities = {}) const {
        // The symbol's own type has no arguments, even for a generic type: Map is plain
        // "std.core.Map" here, and K and V travel in the separate parameter list.
        Symbol symbol(std::string(row_.name), SymbolKind::TYPE, rowType(row_, {}), parameters_, {},
                      std::string(row_.documentation));
        // Each part is moved out once, and the parameter is not read afterwards. The shape and the
        // hidden flag come from the row, so an entry cannot contradict the table.
        return TypeDefinition(std::move(symbol), row_.shape, std::move(capabilities.constructor),
                              capabilities.collectionLiteral, capabilities.defaultCollectionLiteral,
                              std::move(capabilities.iterable), std::move(capabilities.index),
                              std::move(capabilities.members), std::move(capabilities.typeMembers), row_.hidden);
    }

private:
    // A member documented, unless the table says otherwise, as "Vesk <type> <kindWord>" ("Vesk List method").
    [[nodiscard]] MemberDefinition member(SymbolKind kind, std::string_view kindWord, std::string_view name,
                                          std::vector<TypeParameter> typeParameters,
                                          std::vector<Parameter> parameters, AbiType type, IntrinsicId intrinsic,
                                          std::optional<IntrinsicId> writeIntrinsic,
                                          std::optional<std::string_view> documentation) const {
        // A given text replaces the default completely. Without one, Pair.first becomes "Vesk Pair
        // field".
        std::string text = documentation ? std::string(*documentation)
                                         : "Vesk " + std::string(row_.name) + " " + std::string(kindWord);
        // The kind goes into the symbol and only the word for it into the text, so the two are
        // passed separately and must agree; the public helpers pair them up.
        Symbol symbol(std::string(name), kind, std::move(type), std::move(typeParameters), std::move(parameters),
                      std::move(text));
        return MemberDefinition(std::move(symbol), intrinsic, writeIntrinsic);
    }

    // Refers into the static table, so a scope may be a temporary, as in TypeScope("Void",
    // {}).define().
    const TypeRow& row_;
    std::vector<TypeParameter> parameters_;
};

}  // namespace

// Builds a new list on each call, in the same order as typeRows. A new type needs a row there and
// an entry here at the same position; a row without an entry would compile but be absent from the
// result.
std::vector<TypeDefinition> builtinTypeDefinitions() {
    // These common types are built once and copied into each signature that names them.
    const AbiType integer = builtin("Integer");
    const AbiType boolean = builtin("Boolean");
    const AbiType string = builtin("String");
    const AbiType voidType = builtin("Void");
    // The local any is the existential type, not the built-in type named Any. Field<T, ?> and
    // Function<?> below are written with it.
    const AbiType any = existential();
    // The types with this method share TO_STRING, except StringBuilder, which passes its own
    // intrinsic.
    const auto toString = [&](const TypeScope& scope, IntrinsicId intrinsic = TO_STRING) {
        return scope.method("toString", {}, string, intrinsic);
    };
    // One intrinsic serves every type that has size. String has no such method: its three sizes
    // count bytes, code points and graphemes under separate names and intrinsics.
    const auto size = [&](const TypeScope& scope) { return scope.method("size", {}, integer, SIZE); };
    // Shared by the containers; String binds its isEmpty to STRING_IS_EMPTY instead.
    const auto isEmpty = [&](const TypeScope& scope) { return scope.method("isEmpty", {}, boolean, IS_EMPTY); };
    // `annotation<A>(): A?` of the reflection handles.
    const auto annotation = [&](const TypeScope& scope, IntrinsicId intrinsic,
                                std::optional<std::string_view> documentation = std::nullopt) {
        // The same value is used in the type parameter list and in the result, so both carry one
        // identity, for example "std.core.Class/annotation/A". Only the result is made nullable;
        // the parameter A itself is not.
        const TypeParameter a = scope.methodTypeParameter("annotation", "A");
        return scope.genericMethod("annotation", {a}, {}, nullable(a.type()), intrinsic, documentation);
    };
    // The empty constructor and the iterable of the element collections.
    const auto collection = [&](const TypeScope& scope, IntrinsicId construct, IntrinsicId iterator) {
        // The scope must have a parameter called T, or variable throws. Set, Stack, Queue and
        // Deque start from this and then assign their members. Array and List also need a literal
        // and an index and so spell out their parts, and Map iterates over pairs.
        return Capabilities{.constructor = ConstructorCapability({}, construct),
                            .iterable = IterableCapability(scope.variable("T"), iterator)};
    };

    std::vector<TypeDefinition> types;
    // Types with nothing beyond their row call define without capabilities; their category, shape
    // and hidden flag still come from typeRows.
    types.push_back(TypeScope("Any", {}).define());
    types.push_back(TypeScope("__JarBindingToken", {}).define());
    // Each literal is checked on its own while compiling. The loop adds the types in this order,
    // so it has to match the rows from Integer to Number.
    const std::initializer_list<BuiltinName> numbers{"Integer", "Long", "Float", "Double", "Number"};
    for (const BuiltinName number : numbers) {
        const TypeScope scope(number, {});
        types.push_back(scope.define({.members = {toString(scope)}}));
    }
    {
        // asciiDigitValue is typed as plain Integer, so its signature has no null for a character
        // that is no digit. The decimal and ASCII digit tests are bound to different intrinsics
        // and are not interchangeable.
        const TypeScope s("CodePoint", {});
        types.push_back(s.define({.members = {
                                      s.method("scalarValue", {}, integer, CODE_POINT_SCALAR_VALUE),
                                      s.method("isDecimalDigit", {}, boolean, CODE_POINT_IS_DECIMAL_DIGIT),
                                      s.method("isLetter", {}, boolean, CODE_POINT_IS_LETTER),
                                      s.method("isWhitespace", {}, boolean, CODE_POINT_IS_WHITESPACE),
                                      s.method("isUppercase", {}, boolean, CODE_POINT_IS_UPPERCASE),
                                      s.method("isLowercase", {}, boolean, CODE_POINT_IS_LOWERCASE),
                                      s.method("isAsciiDigit", {}, boolean, CODE_POINT_IS_ASCII_DIGIT),
                                      s.method("asciiDigitValue", {}, integer, CODE_POINT_ASCII_DIGIT_VALUE),
                                      toString(s),
                                  }}));
    }
    {
        const TypeScope s("Boolean", {});
        types.push_back(s.define({.members = {toString(s)}}));
    }
    {
        const TypeScope s("String", {});
        // A lambda and not a constant, so that each method gets a fresh vector to move from. The
        // names start and end are the same for both slices, but one counts code points and the
        // other graphemes.
        const auto range = [&] { return std::vector{param("start", integer), param("end", integer)}; };
        const auto replacement = [&] { return std::vector{param("target", string), param("replacement", string)}; };
        // compareCodePoints and compareTo are two names for one intrinsic and differ only in their
        // parameter's name, so a change to that intrinsic affects both. isBlank is a field without
        // a write intrinsic, whereas isEmpty is a method.
        types.push_back(s.define({.members = {
            s.method("byteSize", {}, integer, STRING_BYTE_SIZE),
            s.method("codePointSize", {}, integer, STRING_CODE_POINT_SIZE),
            s.method("graphemeSize", {}, integer, STRING_GRAPHEME_SIZE),
            s.method("codePoints", {}, builtin("Array", {builtin("CodePoint")}), STRING_CODE_POINTS),
            s.method("graphemes", {}, builtin("Array", {string}), STRING_GRAPHEMES),
            s.method("sliceCodePoints", range(), string, STRING_SLICE_CODE_POINTS),
            s.method("split", {param("separator", string)}, builtin("Array", {string}), STRING_SPLIT),
            s.method("isEmpty", {}, boolean, STRING_IS_EMPTY),
            s.field("isBlank", boolean, STRING_IS_BLANK, std::nullopt,
                    "Reports whether the string is empty or contains only Unicode whitespace."),
            s.method("contains", {param("value", string)}, boolean, STRING_CONTAINS),
            s.method("startsWith", {param("prefix", string)}, boolean, STRING_STARTS_WITH),
            s.method("endsWith", {param("suffix", string)}, boolean, STRING_ENDS_WITH),
            s.method("sliceGraphemes", range(), string, STRING_SLICE_GRAPHEMES),
            s.method("replace", replacement(), string, STRING_REPLACE),
            s.method("replaceFirst", replacement(), string, STRING_REPLACE_FIRST),
            s.method("trim", {}, string, STRING_TRIM),
            s.method("trimStart", {}, string, STRING_TRIM_START),
            s.method("trimEnd", {}, string, STRING_TRIM_END),
            s.method("toLowercase", {}, string, STRING_TO_LOWERCASE),
            s.method("toUppercase", {}, string, STRING_TO_UPPERCASE),
            s.method("equalsIgnoreCaseAscii", {param("other", string)}, boolean, STRING_EQUALS_IGNORE_CASE_ASCII),
            s.method("compareCodePoints", {param("right", string)}, integer, STRING_COMPARE_CODE_POINTS),
            s.method("compareTo", {param("other", string)}, integer, STRING_COMPARE_CODE_POINTS),
            s.method("normalizeNfc", {}, string, STRING_NORMALIZE_NFC),
            s.method("normalizeNfd", {}, string, STRING_NORMALIZE_NFD),
            s.method("normalizeNfkc", {}, string, STRING_NORMALIZE_NFKC),
            s.method("normalizeNfkd", {}, string, STRING_NORMALIZE_NFKD),
            s.method("isNormalizedNfc", {}, boolean, STRING_IS_NORMALIZED_NFC),
            s.method("isNormalizedNfd", {}, boolean, STRING_IS_NORMALIZED_NFD),
            s.method("isNormalizedNfkc", {}, boolean, STRING_IS_NORMALIZED_NFKC),
            s.method("isNormalizedNfkd", {}, boolean, STRING_IS_NORMALIZED_NFKD),
            toString(s),
        }}));
    }
    // The Void row's category makes rowType choose the VOID kind, so this symbol has the same type
    // as the voidType used for results.
    types.push_back(TypeScope("Void", {}).define());
    {
        const TypeScope s("Class", {"T"});
        const AbiType& t = s.variable("T");
        // The reflected type is known and the types of its members are not: fields gives
        // List<Field<T, ?>>, keeping T as owner, and functions gives List<Function<?>>.
        // constructors and snapshot both keep T.
        types.push_back(s.define({.members = {
            s.method("name", {}, string, CLASS_NAME),
            annotation(s, CLASS_ANNOTATION),
            s.method("fields", {}, builtin("List", {builtin("Field", {t, any})}), CLASS_FIELDS),
            s.method("functions", {}, builtin("List", {builtin("Function", {any})}), CLASS_FUNCTIONS),
            s.method("constructors", {}, builtin("List", {builtin("Constructor", {t})}), CLASS_CONSTRUCTORS),
            s.method("isValue", {}, boolean, CLASS_IS_VALUE, "Whether the reflected type has value semantics."),
            s.method("snapshot", {}, builtin("Class", {t}), CLASS_SNAPSHOT,
                     "Captures this class descriptor and its reflected members in the currently selected revision."),
        }}));
    }
    {
        const TypeScope s("Field", {"Owner", "Value"});
        const AbiType& owner = s.variable("Owner");
        const AbiType& value = s.variable("Value");
        // Made outside the member list because it is needed twice: as the method's type parameter
        // and inside the Class<A> of its argument. The A of annotation is a different parameter,
        // made by the lambda.
        const TypeParameter a = s.methodTypeParameter("hasAnnotation", "A");
        // Owner types the receivers and Value the data, so read takes an Owner and returns a
        // Value. In copy both arguments are of type Owner, so their types do not guard the order:
        // target comes first, then source. bind gives FieldHandle<Value>, which keeps the value
        // type but not the owner, while FieldIdentity has no parameters.
        types.push_back(s.define({.members = {
            s.method("name", {}, string, FIELD_NAME),
            s.method("type", {}, builtin("Class", {value}), FIELD_TYPE),
            s.method("owner", {}, builtin("Class", {owner}), FIELD_OWNER),
            annotation(s, FIELD_ANNOTATION),
            s.method("read", {param("receiver", owner)}, value, FIELD_READ),
            s.method("isPublic", {}, boolean, FIELD_IS_PUBLIC, "Whether the field is public."),
            s.method("write", {param("receiver", owner), param("value", value)}, voidType, FIELD_WRITE,
                     "Writes the field value using the ordinary field-write rules."),
            s.method("copy", {param("target", owner), param("source", owner)}, voidType, FIELD_COPY,
                     "Copies the field value between two class instances using the ordinary field-write rules."),
            s.genericMethod("hasAnnotation", {a}, {param("annotation", builtin("Class", {a.type()}))}, boolean,
                            FIELD_HAS_ANNOTATION, "Whether a runtime annotation conforms to the requested type."),
            s.method("identity", {param("receiver", owner)}, builtin("FieldIdentity"), FIELD_IDENTITY,
                     "Snapshot a non-null field value as a typed identity."),
            s.method("bind", {param("receiver", owner)}, builtin("FieldHandle", {value}), FIELD_BIND,
                     "Typed field handle operation."),
        }}));
    }
    {
        // The owner is typed Class<T>, so a constructor reached through Class<T>.constructors
        // leads back to the same T.
        const TypeScope s("Constructor", {"T"});
        types.push_back(
            s.define({.members = {s.method("owner", {}, builtin("Class", {s.variable("T")}), CONSTRUCTOR_OWNER)}}));
    }
    {
        const TypeScope s("Function", {"Signature"});
        // snapshot returns the Signature parameter itself and not a Function around it. owner is
        // Class<?> and nullable, so users of the signature have to allow for a function without an
        // owner.
        types.push_back(s.define({.members = {
            s.method("name", {}, string, FUNCTION_NAME),
            s.method("owner", {}, nullable(builtin("Class", {any})), FUNCTION_OWNER),
            s.method("parameters", {}, builtin("List", {builtin("Parameter", {any})}), FUNCTION_PARAMETERS),
            annotation(s, FUNCTION_ANNOTATION, "Reads a runtime annotation on the declaration."),
            s.method("snapshot", {}, s.variable("Signature"), FUNCTION_SNAPSHOT,
                     "Captures the currently callable revision and its metadata."),
        }}));
    }
    {
        const TypeScope s("Parameter", {"Value"});
        // The parameter's own type is kept as Class<Value>, but function gives Function<?>, since
        // Value says nothing about the whole signature.
        types.push_back(s.define({.members = {
            s.method("name", {}, string, PARAMETER_NAME),
            s.method("type", {}, builtin("Class", {s.variable("Value")}), PARAMETER_TYPE),
            s.method("function", {}, builtin("Function", {any}), PARAMETER_FUNCTION),
            annotation(s, PARAMETER_ANNOTATION, "Reads a runtime annotation on the declaration."),
        }}));
    }
    {
        const TypeScope s("FunctionContext", {});
        types.push_back(
            s.define({.members = {s.method("function", {}, builtin("Function", {any}), FUNCTION_CONTEXT_FUNCTION)}}));
    }
    {
        const TypeScope s("ParameterContext", {});
        types.push_back(s.define(
            {.members = {s.method("parameter", {}, builtin("Parameter", {any}), PARAMETER_CONTEXT_PARAMETER)}}));
    }
    {
        // Field takes two arguments, owner and value, so both are existential here; the function
        // and parameter contexts need just one.
        const TypeScope s("FieldContext", {});
        types.push_back(
            s.define({.members = {s.method("field", {}, builtin("Field", {any, any}), FIELD_CONTEXT_FIELD)}}));
    }
    {
        // proceed takes no arguments and returns R, so the result type of the call is all that
        // this type carries.
        const TypeScope s("FunctionInvocation", {"R"});
        types.push_back(
            s.define({.members = {s.method("proceed", {}, s.variable("R"), FUNCTION_INVOCATION_PROCEED)}}));
    }
    {
        const TypeScope s("FunctionCompletion", {});
        types.push_back(s.define({.members = {s.method("succeeded", {}, boolean, FUNCTION_COMPLETION_SUCCEEDED)}}));
    }
    {
        const TypeScope s("Array", {"T"});
        const AbiType& t = s.variable("T");
        // The literal uses the same intrinsic as the empty constructor, and the index is typed by
        // Integer with both read and write. filled lists the type's own T, "std.core.Array/T", as
        // its type parameter, so T in its argument and in its Array<T> result is that same
        // parameter. There is no member that adds or removes elements.
        types.push_back(s.define({
            .constructor = ConstructorCapability({}, ARRAY_CONSTRUCT),
            .collectionLiteral = ARRAY_CONSTRUCT,
            .defaultCollectionLiteral = true,
            .iterable = IterableCapability(t, ARRAY_ITERATOR),
            .index = IndexCapability(IndexKind::INTEGER, integer, t, ARRAY_INDEX_READ, ARRAY_INDEX_WRITE),
            .members = {size(s), s.method("last", {}, t, ARRAY_LAST),
                        s.method("reversed", {}, builtin("Array", {t}), ARRAY_REVERSED)},
            .typeMembers = {s.typeMethod("filled", {s.typeParameter("T")},
                                         {param("size", integer), param("value", t)}, builtin("Array", {t}),
                                         ARRAY_FILLED)},
        }));
    }
    {
        const TypeScope s("List", {"T"});
        const AbiType& t = s.variable("T");
        // Like Array, but without the default literal flag and with members that change the
        // length. Reading by index and calling get have the same types yet separate intrinsics, so
        // a change to one leaves the other as it was.
        types.push_back(s.define({
            .constructor = ConstructorCapability({}, LIST_CONSTRUCT),
            .collectionLiteral = LIST_CONSTRUCT,
            .iterable = IterableCapability(t, LIST_ITERATOR),
            .index = IndexCapability(IndexKind::INTEGER, integer, t, LIST_INDEX_READ, LIST_INDEX_WRITE),
            .members =
                {
                    s.method("add", {param("value", t)}, voidType, LIST_ADD),
                    s.method("get", {param("index", integer)}, t, LIST_GET),
                    s.method("removeAt", {param("index", integer)}, t, LIST_REMOVE_AT),
                    s.method("last", {}, t, LIST_LAST),
                    s.method("removeLast", {}, t, LIST_REMOVE_LAST),
                    s.method("reversed", {}, builtin("List", {t}), LIST_REVERSED),
                    size(s),
                    isEmpty(s),
                },
            .typeMembers = {s.typeMethod("filled", {s.typeParameter("T")},
                                         {param("size", integer), param("value", t)}, builtin("List", {t}),
                                         LIST_FILLED)},
        }));
    }
    {
        const TypeScope s("Map", {"K", "V"});
        const AbiType& k = s.variable("K");
        const AbiType& v = s.variable("V");
        // Indexing uses the VALUE kind with K as the key, not an Integer position. It is typed V,
        // while get is typed V?, so only get can express a missing key in its type. Iteration
        // yields Pair<K, V>, whose arguments must keep the order of Pair's own A and B.
        types.push_back(s.define({
            .constructor = ConstructorCapability({}, MAP_CONSTRUCT),
            .iterable = IterableCapability(builtin("Pair", {k, v}), MAP_ITERATOR),
            .index = IndexCapability(IndexKind::VALUE, k, v, MAP_INDEX_READ, MAP_INDEX_WRITE),
            .members =
                {
                    s.method("put", {param("key", k), param("value", v)}, voidType, MAP_PUT),
                    s.method("get", {param("key", k)}, nullable(v), MAP_GET),
                    s.method("containsKey", {param("key", k)}, boolean, MAP_CONTAINS_KEY),
                    s.method("remove", {param("key", k)}, boolean, MAP_REMOVE),
                    size(s),
                    isEmpty(s),
                },
        }));
    }
    {
        const TypeScope s("Set", {"T"});
        const AbiType& t = s.variable("T");
        Capabilities set = collection(s, SET_CONSTRUCT, SET_ITERATOR);
        // Assigning replaces the whole member list, which collection left empty; the constructor
        // and iterable set there remain. add returns Boolean here but Void for List and Queue.
        set.members = {
            s.method("add", {param("value", t)}, boolean, SET_ADD),
            s.method("contains", {param("value", t)}, boolean, SET_CONTAINS),
            s.method("remove", {param("value", t)}, boolean, SET_REMOVE),
            size(s),
            isEmpty(s),
        };
        // Moved because define takes its argument by value; the local is not used again. Stack,
        // Queue and Deque end the same way.
        types.push_back(s.define(std::move(set)));
    }
    {
        const TypeScope s("Stack", {"T"});
        const AbiType& t = s.variable("T");
        Capabilities stack = collection(s, STACK_CONSTRUCT, STACK_ITERATOR);
        // pop and peek are typed T and not T?, so an empty stack is not expressed in the
        // signatures; the same holds for Queue and Deque.
        stack.members = {
            s.method("push", {param("value", t)}, voidType, STACK_PUSH),
            s.method("pop", {}, t, STACK_POP),
            s.method("peek", {}, t, STACK_PEEK),
            size(s),
            isEmpty(s),
        };
        types.push_back(s.define(std::move(stack)));
    }
    {
        const TypeScope s("Queue", {"T"});
        const AbiType& t = s.variable("T");
        Capabilities queue = collection(s, QUEUE_CONSTRUCT, QUEUE_ITERATOR);
        // remove takes no argument and returns an element, unlike the remove of Set and Map, which
        // takes a value or key and returns Boolean.
        queue.members = {
            s.method("add", {param("value", t)}, voidType, QUEUE_ADD),
            s.method("remove", {}, t, QUEUE_REMOVE),
            s.method("peek", {}, t, QUEUE_PEEK),
            size(s),
            isEmpty(s),
        };
        types.push_back(s.define(std::move(queue)));
    }
    {
        const TypeScope s("Deque", {"T"});
        const AbiType& t = s.variable("T");
        Capabilities deque = collection(s, DEQUE_CONSTRUCT, DEQUE_ITERATOR);
        // Each operation exists once per end with its own intrinsic, so swapping two of them here
        // would compile and quietly reverse the ends.
        deque.members = {
            s.method("addFirst", {param("value", t)}, voidType, DEQUE_ADD_FIRST),
            s.method("addLast", {param("value", t)}, voidType, DEQUE_ADD_LAST),
            s.method("removeFirst", {}, t, DEQUE_REMOVE_FIRST),
            s.method("removeLast", {}, t, DEQUE_REMOVE_LAST),
            s.method("peekFirst", {}, t, DEQUE_PEEK_FIRST),
            s.method("peekLast", {}, t, DEQUE_PEEK_LAST),
            size(s),
            isEmpty(s),
        };
        types.push_back(s.define(std::move(deque)));
    }
    {
        const TypeScope s("Pair", {"A", "B"});
        const AbiType& a = s.variable("A");
        const AbiType& b = s.variable("B");
        // The constructor's parameters repeat the names and types of the two fields, in the same
        // order. Both fields have write intrinsics, so a pair can be changed after construction.
        types.push_back(s.define({
            .constructor = ConstructorCapability({param("first", a), param("second", b)}, PAIR_CONSTRUCT),
            .members = {s.field("first", a, PAIR_FIRST_READ, PAIR_FIRST_WRITE),
                        s.field("second", b, PAIR_SECOND_READ, PAIR_SECOND_WRITE)},
        }));
    }
    {
        const TypeScope s("Range", {});
        // Not generic: both bounds and the iterated elements are Integer. The bounds are
        // constructor parameters only, so they cannot be read back as members.
        types.push_back(s.define({
            .constructor = ConstructorCapability({param("start", integer), param("end", integer)}, RANGE_CONSTRUCT),
            .iterable = IterableCapability(integer, RANGE_ITERATOR),
            .members = {size(s), toString(s)},
        }));
    }
    {
        const TypeScope s("StringBuilder", {});
        // append returns StringBuilder, which lets calls be chained. toString needs its own
        // intrinsic, while size uses the shared one.
        types.push_back(s.define({
            .constructor = ConstructorCapability({}, STRING_BUILDER_CONSTRUCT),
            .members = {s.method("append", {param("value", errorValue())}, builtin("StringBuilder"), BUILDER_APPEND),
                        toString(s, BUILDER_TO_STRING), size(s)},
        }));
    }
    // Keeps its parameter T although it has no members; the row marks it hidden.
    types.push_back(TypeScope("NativeIterator", {"T"}).define());
    types.push_back(TypeScope("FieldIdentity", {}).define());
    {
        const TypeScope s("FieldHandle", {"Value"});
        const AbiType& value = s.variable("Value");
        // No receiver is needed, unlike Field.read and Field.write: Field.bind takes the object
        // and returns this handle, so only the value type remains in the signatures.
        types.push_back(s.define({.members = {
            s.method("read", {}, value, FIELD_HANDLE_READ, "Typed field handle operation."),
            s.method("write", {param("value", value)}, voidType, FIELD_HANDLE_WRITE, "Typed field handle operation."),
        }}));
    }
    return types;
}

}  // namespace vesk::abi::detail
