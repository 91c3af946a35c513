/*
 * Pins the table of built-in types held by BuiltinContracts::instance(): its order, shapes,
 * members, intrinsics, printed types and documentation. The tests look entries up through
 * typeNamed and memberOf, which throw when a name is absent, so a test fails with the missing name
 * instead of dereferencing null. forEachType walks nested type trees for rules that must hold
 * across the table. Expected values are written out as literals, so a deliberate change to the
 * table needs the matching literals changed here too.
 */
#include "abi/builtin_contracts.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vesk::abi {
namespace {

using Contracts = BuiltinContracts;
using Category = AbiType::Category;

// Turns the null result of a failed lookup into an exception, which GoogleTest reports as a
// failure of the running test. The reference points to the table's own entry, so comparing entries
// by address stays meaningful.
const Contracts::TypeDefinition& typeNamed(std::string_view name) {
    const auto* type = Contracts::instance().type(name);
    if (type == nullptr) {
        throw std::runtime_error("no built-in type " + std::string(name));
    }
    return *type;
}

// Searches the instance members first and the type members second, and returns the first match by
// name. An instance member would therefore hide a type method of the same name. For List and
// filled, the first list has no match and the second supplies the type method.
const Contracts::MemberDefinition& memberOf(std::string_view type, std::string_view member) {
    const auto& definition = typeNamed(type);
    // The braces hold pointers, so neither list is copied. Both accessors must return references
    // to the same type for this loop to compile.
    for (const auto* members : {&definition.members(), &definition.typeMembers()}) {
        for (const auto& candidate : *members) {
            if (candidate.symbol().name() == member) {
                return candidate;
            }
        }
    }
    throw std::runtime_error("no member " + std::string(member) + " of " + std::string(type));
}

// Keeps the table order and leaves type members out, so comparing the result with a literal list
// checks the order of instance members as well as their names.
std::vector<std::string> memberNames(const Contracts::TypeDefinition& type) {
    std::vector<std::string> names;
    for (const auto& member : type.members()) {
        names.push_back(member.symbol().name());
    }
    return names;
}

// Every type that appears in a contract: symbols, parameters, capabilities, and their arguments.
void forEachType(const std::function<void(const Contracts::TypeDefinition&, const AbiType&)>& visit) {
    // A std::function is needed because the lambda calls itself by name. It captures by reference,
    // which holds as long as the walk stays inside this function.
    std::function<void(const Contracts::TypeDefinition&, const AbiType&)> walk =
        [&](const Contracts::TypeDefinition& owner, const AbiType& type) {
            // The type is visited before its arguments. A List of Field with arguments T and an
            // existential is seen as List, Field, T, existential.
            visit(owner, type);
            for (const auto& argument : type.arguments()) {
                walk(owner, argument);
            }
        };
    // The owner passed along is the table entry whose contract mentions the type, not the entry
    // for the type being visited. Checks on type parameters depend on this.
    const auto walkSymbol = [&](const Contracts::TypeDefinition& owner, const Contracts::Symbol& symbol) {
        walk(owner, symbol.type());
        for (const auto& parameter : symbol.typeParameters()) {
            walk(owner, parameter.type());
        }
        for (const auto& parameter : symbol.parameters()) {
            walk(owner, parameter.type());
        }
    };
    for (const auto& type : Contracts::instance().types()) {
        walkSymbol(type, type.symbol());
        for (const auto* members : {&type.members(), &type.typeMembers()}) {
            for (const auto& member : *members) {
                walkSymbol(type, member.symbol());
            }
        }
        // Iteration, indexing and construction are optional parts of a type, so their presence is
        // tested before they are read.
        if (type.iterable()) {
            walk(type, type.iterable()->elementType());
        }
        if (type.index()) {
            walk(type, type.index()->keyType());
            walk(type, type.index()->resultType());
        }
        if (type.constructor()) {
            for (const auto& parameter : type.constructor()->parameters()) {
                walk(type, parameter.type());
            }
        }
    }
}

// Fixes the table order by name and ties it to the order of the RuntimeShape constants, so a new
// type has to be placed by its shape and not simply appended.
TEST(BuiltinContractsTest, HoldsTheThirtyFourTypesInShapeOrder) {
    const std::vector<std::string> expected = {
        "Any", "__JarBindingToken", "Integer", "Long", "Float", "Double", "Number", "CodePoint", "Boolean",
        "String", "Void", "Class", "Field", "Constructor", "Function", "Parameter", "FunctionContext",
        "ParameterContext", "FieldContext", "FunctionInvocation", "FunctionCompletion", "Array", "List", "Map",
        "Set", "Stack", "Queue", "Deque", "Pair", "Range", "StringBuilder", "NativeIterator", "FieldIdentity",
        "FieldHandle"};
    const auto& types = Contracts::instance().types();
    // Must stop the test on a mismatch, because the loop runs over the table's size and would
    // otherwise index past the end of the expected names.
    ASSERT_EQ(types.size(), 34U);
    for (std::size_t i = 0; i < types.size(); ++i) {
        SCOPED_TRACE(expected[i]);
        EXPECT_EQ(types[i].symbol().name(), expected[i]);
        // Compares addresses, so the lookup has to hand out the table's own entry and not an equal
        // copy.
        EXPECT_EQ(Contracts::instance().type(expected[i]), &types[i]);
        EXPECT_EQ(types[i].symbol().kind(), Contracts::SymbolKind::TYPE);
        // Equal ordinals are allowed because types can share a shape. There are 34 types and 33
        // shapes, of which OPAQUE_RESOURCE is ruled out below, so at least two entries repeat the
        // shape of the one before.
        if (i > 0) {
            EXPECT_LE(vesk::base::ordinal(types[i - 1].runtimeShape()), vesk::base::ordinal(types[i].runtimeShape()));
        }
        EXPECT_NE(types[i].runtimeShape(), RuntimeShape::OPAQUE_RESOURCE);
    }
    // Both calls must yield the same object, since other checks compare addresses inside the
    // table.
    EXPECT_EQ(&Contracts::instance(), &Contracts::instance());
}

// Near misses must return null: wrong case, surrounding spaces, a shortened name and the full
// identity. The key is the short name Class, not std.core.Class.
TEST(BuiltinContractsTest, LooksTypesUpByExactNameOnly) {
    for (const std::string name : {"class", "CLASS", "Unit", "", " Class", "Class ", "std.core.Class", "Clas"}) {
        // The quotes in the failure output make empty and space-padded names visible.
        EXPECT_EQ(Contracts::instance().type(name), nullptr) << '"' << name << '"';
    }
    // Hidden types are still found by name; the flag is information for the caller and does not
    // block the lookup.
    EXPECT_TRUE(typeNamed("__JarBindingToken").hidden());
    EXPECT_TRUE(typeNamed("NativeIterator").hidden());
    EXPECT_FALSE(typeNamed("List").hidden());
}

// Shows how identities are built. The type's own parameter is its identity, a slash and the
// parameter name, as in std.core.Class/T, while a parameter declared by a member has the member
// name in between, as in std.core.Class/annotation/A.
TEST(BuiltinContractsTest, DescribesClass) {
    const auto& type = typeNamed("Class");
    EXPECT_EQ(type.symbol().type().identity(), "std.core.Class");
    EXPECT_EQ(type.symbol().type().name(), "Class");
    EXPECT_EQ(type.symbol().type().kind(), AbiType::Kind::DECLARED);
    EXPECT_EQ(type.symbol().type().category(), Category::VALUE);
    EXPECT_TRUE(type.symbol().type().arguments().empty());
    EXPECT_EQ(type.runtimeShape(), RuntimeShape::CLASS);
    // Guards the element access below, which would be undefined on an empty list.
    ASSERT_EQ(type.symbol().typeParameters().size(), 1U);
    EXPECT_EQ(type.symbol().typeParameters()[0].name(), "T");
    EXPECT_EQ(type.symbol().typeParameters()[0].type().identity(), "std.core.Class/T");
    EXPECT_EQ(memberNames(type), (std::vector<std::string>{"name", "annotation", "fields", "functions",
                                                           "constructors", "isValue", "snapshot"}));
    const auto& annotation = memberOf("Class", "annotation").symbol();
    ASSERT_EQ(annotation.typeParameters().size(), 1U);
    EXPECT_EQ(annotation.typeParameters()[0].type().identity(), "std.core.Class/annotation/A");
    // The result type is the method's own parameter A in its nullable form, not the T of Class.
    EXPECT_EQ(annotation.type(), annotation.typeParameters()[0].type().asNullable());
}

// Counts each symbol of the table once by kind, 165 in total: 34 types, 126 methods, 3 fields and
// 2 type methods. Adding or removing a member changes one of these numbers.
TEST(BuiltinContractsTest, CountsSymbolsByKind) {
    std::map<Contracts::SymbolKind, int> counts;
    for (const auto& type : Contracts::instance().types()) {
        ++counts[type.symbol().kind()];
        for (const auto& member : type.members()) {
            ++counts[member.symbol().kind()];
            // The kind and the list must agree: type methods belong in typeMembers alone, and that
            // list may hold nothing else.
            EXPECT_NE(member.symbol().kind(), Contracts::SymbolKind::TYPE_METHOD) << member.symbol().name();
        }
        for (const auto& member : type.typeMembers()) {
            ++counts[member.symbol().kind()];
            EXPECT_EQ(member.symbol().kind(), Contracts::SymbolKind::TYPE_METHOD) << member.symbol().name();
        }
    }
    EXPECT_EQ(counts[Contracts::SymbolKind::TYPE], 34);
    EXPECT_EQ(counts[Contracts::SymbolKind::METHOD], 126);
    EXPECT_EQ(counts[Contracts::SymbolKind::FIELD], 3);
    EXPECT_EQ(counts[Contracts::SymbolKind::TYPE_METHOD], 2);
    // Indexing a std::map creates a missing entry with zero, so this passes when no symbol of that
    // kind was counted.
    EXPECT_EQ(counts[Contracts::SymbolKind::FUNCTION], 0);
}

// Checks which types share one intrinsic under the same member name, and which have an operation
// of their own despite the common name.
TEST(BuiltinContractsTest, SharesIntrinsicsAcrossTypes) {
    // Collects the owners for which both the intrinsic and the member name match, in table order,
    // so the expected lists must follow that order too. StringBuilder is missing from the toString
    // list because its toString uses BUILDER_TO_STRING.
    const auto typesUsing = [](IntrinsicId intrinsic, std::string_view memberName) {
        std::vector<std::string> names;
        for (const auto& type : Contracts::instance().types()) {
            for (const auto& member : type.members()) {
                if (member.intrinsic() == intrinsic && member.symbol().name() == memberName) {
                    names.push_back(type.symbol().name());
                }
            }
        }
        return names;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(typesUsing(IntrinsicId::SIZE, "size"),
              (Names{"Array", "List", "Map", "Set", "Stack", "Queue", "Deque", "Range", "StringBuilder"}));
    EXPECT_EQ(typesUsing(IntrinsicId::IS_EMPTY, "isEmpty"), (Names{"List", "Map", "Set", "Stack", "Queue", "Deque"}));
    EXPECT_EQ(typesUsing(IntrinsicId::TO_STRING, "toString"),
              (Names{"Integer", "Long", "Float", "Double", "Number", "CodePoint", "Boolean", "String", "Range"}));
    // String has an intrinsic of its own for isEmpty, which is why it does not appear in the
    // shared list above.
    EXPECT_EQ(memberOf("String", "isEmpty").intrinsic(), IntrinsicId::STRING_IS_EMPTY);
    EXPECT_EQ(memberOf("StringBuilder", "toString").intrinsic(), IntrinsicId::BUILDER_TO_STRING);
    // Two member names lead to one intrinsic here, so a change to that operation affects
    // compareCodePoints and compareTo alike.
    EXPECT_EQ(memberOf("String", "compareCodePoints").intrinsic(), IntrinsicId::STRING_COMPARE_CODE_POINTS);
    EXPECT_EQ(memberOf("String", "compareTo").intrinsic(), IntrinsicId::STRING_COMPARE_CODE_POINTS);
    // Taking the head off and looking at it are separate operations.
    EXPECT_EQ(memberOf("Queue", "remove").intrinsic(), IntrinsicId::QUEUE_REMOVE);
    EXPECT_EQ(memberOf("Queue", "peek").intrinsic(), IntrinsicId::QUEUE_PEEK);
    EXPECT_EQ(memberOf("Stack", "pop").intrinsic(), IntrinsicId::STACK_POP);
    EXPECT_EQ(memberOf("Stack", "peek").intrinsic(), IntrinsicId::STACK_PEEK);
}

// Checks the optional parts that bind language syntax to intrinsics: literals, constructors,
// iteration and indexing. Absent parts are tested as well as present ones.
TEST(BuiltinContractsTest, BindsConstructionLiteralsIterationAndIndexing) {
    std::vector<std::string> literalTypes;
    for (const auto& type : Contracts::instance().types()) {
        if (type.collectionLiteral()) {
            literalTypes.push_back(type.symbol().name());
        }
        // Array and List both accept a collection literal, but Array alone is the default.
        EXPECT_EQ(type.defaultCollectionLiteral(), type.symbol().name() == "Array") << type.symbol().name();
    }
    EXPECT_EQ(literalTypes, (std::vector<std::string>{"Array", "List"}));
    EXPECT_EQ(typeNamed("Array").collectionLiteral(), IntrinsicId::ARRAY_CONSTRUCT);
    EXPECT_EQ(typeNamed("List").collectionLiteral(), IntrinsicId::LIST_CONSTRUCT);
    // Ends the test before the next line would dereference an absent constructor.
    ASSERT_TRUE(typeNamed("Map").constructor());
    EXPECT_EQ(typeNamed("Map").constructor()->intrinsic(), IntrinsicId::MAP_CONSTRUCT);

    const auto& map = typeNamed("Map");
    ASSERT_TRUE(map.index());
    EXPECT_EQ(map.index()->kind(), Contracts::IndexKind::VALUE);
    EXPECT_EQ(map.index()->keyType().identity(), "std.core.Map/K");
    EXPECT_EQ(map.index()->resultType().identity(), "std.core.Map/V");
    EXPECT_EQ(map.index()->readIntrinsic(), IntrinsicId::MAP_INDEX_READ);
    EXPECT_EQ(map.index()->writeIntrinsic(), IntrinsicId::MAP_INDEX_WRITE);
    ASSERT_TRUE(map.iterable());
    EXPECT_EQ(map.iterable()->elementType().identity(), "std.core.Pair");
    // Iterating a map yields Pair with the arguments K and V in that order, and they must equal
    // the types used by the index, so the two contracts cannot drift apart.
    EXPECT_EQ(map.iterable()->elementType().arguments(),
              (std::vector<AbiType>{map.index()->keyType(), map.index()->resultType()}));
    const auto& get = memberOf("Map", "get").symbol().type();
    EXPECT_EQ(get.identity(), "std.core.Map/V");
    // Nullability is kept apart from identity: get still reports std.core.Map/V, and the flag
    // alone shows that the result may be null.
    EXPECT_TRUE(get.nullable());

    const auto& list = typeNamed("List");
    // List is indexed by position with an Integer key, whereas Map uses the VALUE kind with its
    // own K as key.
    EXPECT_EQ(list.index()->kind(), Contracts::IndexKind::INTEGER);
    EXPECT_EQ(list.index()->keyType().identity(), "std.core.Integer");
    EXPECT_EQ(list.iterable()->intrinsic(), IntrinsicId::LIST_ITERATOR);
    EXPECT_EQ(typeNamed("Range").iterable()->elementType().identity(), "std.core.Integer");
    // Having elements does not imply an index: Set has none. Likewise Pair holds two values but
    // cannot be iterated.
    EXPECT_FALSE(typeNamed("Set").index());
    EXPECT_FALSE(typeNamed("Pair").iterable());

    const auto& pair = typeNamed("Pair").constructor()->parameters();
    ASSERT_EQ(pair.size(), 2U);
    EXPECT_EQ(pair[0].name(), "first");
    EXPECT_EQ(pair[0].type().identity(), "std.core.Pair/A");
    EXPECT_FALSE(pair[0].hasDefault());
}

// A field's plain intrinsic is its read operation, and a write operation is optional.
// String.isBlank lacks one and is read-only, while the fields of Pair have separate read and write
// intrinsics.
TEST(BuiltinContractsTest, DistinguishesFieldsFromMethods) {
    const auto& isBlank = memberOf("String", "isBlank");
    EXPECT_EQ(isBlank.symbol().kind(), Contracts::SymbolKind::FIELD);
    EXPECT_EQ(isBlank.intrinsic(), IntrinsicId::STRING_IS_BLANK);
    EXPECT_FALSE(isBlank.writeIntrinsic());
    EXPECT_TRUE(isBlank.symbol().parameters().empty());
    const auto& first = memberOf("Pair", "first");
    EXPECT_EQ(first.symbol().kind(), Contracts::SymbolKind::FIELD);
    EXPECT_EQ(first.intrinsic(), IntrinsicId::PAIR_FIRST_READ);
    EXPECT_EQ(first.writeIntrinsic(), IntrinsicId::PAIR_FIRST_WRITE);
    EXPECT_EQ(memberOf("Pair", "second").writeIntrinsic(), IntrinsicId::PAIR_SECOND_WRITE);
    for (const auto& type : Contracts::instance().types()) {
        for (const auto& member : type.members()) {
            const bool pairField = type.symbol().name() == "Pair";
            // Works in both directions: each instance member of Pair must have a write intrinsic,
            // and no instance member of another type may have one. Adding a method to Pair or a
            // writable field elsewhere breaks this rule.
            EXPECT_EQ(member.writeIntrinsic().has_value(), pairField) << member.symbol().name();
        }
    }
}

// Compares whole printed types, so a change in kind, identity, arguments, category or nullability
// at any depth of nesting shows up in the text.
TEST(BuiltinContractsTest, PrintsSignatureTypesExactly) {
    // The existential argument carries no owner in its identity, so the same text can be reused
    // inside different signatures below.
    const std::string existential =
        "AbiType[kind=EXISTENTIAL, identity=std.core.existential, name=?, arguments=[], category=POLYMORPHIC, "
        "nullable=false]";
    EXPECT_EQ(memberOf("Function", "owner").symbol().type().toString(),
              "AbiType[kind=DECLARED, identity=std.core.Class, name=Class, arguments=[" + existential +
                  "], category=VALUE, nullable=true]");
    // Three levels deep: a List of Field, whose arguments are the T of Class and an existential.
    // The T keeps the identity std.core.Class/T even though it appears inside Field.
    EXPECT_EQ(memberOf("Class", "fields").symbol().type().toString(),
              "AbiType[kind=DECLARED, identity=std.core.List, name=List, arguments=[AbiType[kind=DECLARED, "
              "identity=std.core.Field, name=Field, arguments=[AbiType[kind=TYPE_PARAMETER, "
              "identity=std.core.Class/T, name=T, arguments=[], category=POLYMORPHIC, nullable=false], " +
                  existential + "], category=VALUE, nullable=false]], category=VALUE, nullable=false]");
    // The value accepted by append is given kind ERROR with category DYNAMIC instead of a declared
    // type, and that type's name repeats the parameter name.
    EXPECT_EQ(memberOf("StringBuilder", "append").symbol().parameters()[0].toString(),
              "Parameter[name=value, type=AbiType[kind=ERROR, identity=<error>, name=value, arguments=[], "
              "category=DYNAMIC, nullable=false], hasDefault=false]");
    EXPECT_EQ(memberOf("Field", "write").symbol().type().toString(),
              "AbiType[kind=VOID, identity=std.core.Void, name=Void, arguments=[], category=VOID, nullable=false]");
    // A method without a result uses the very type that the Void entry describes, so both must
    // stay equal.
    EXPECT_EQ(typeNamed("Void").symbol().type(), memberOf("Field", "write").symbol().type());
}

// A type method reuses the parameter of its type. For List, filled has std.core.List/T and not an
// identity with the method name in it, so its parameter equals the one on the type symbol.
TEST(BuiltinContractsTest, GivesTypeMethodsTheTypesOwnParameter) {
    for (const std::string type : {"Array", "List"}) {
        SCOPED_TRACE(type);
        const auto& filled = memberOf(type, "filled").symbol();
        EXPECT_EQ(filled.kind(), Contracts::SymbolKind::TYPE_METHOD);
        ASSERT_EQ(filled.typeParameters().size(), 1U);
        EXPECT_EQ(filled.typeParameters()[0], typeNamed(type).symbol().typeParameters()[0]);
        EXPECT_EQ(filled.typeParameters()[0].type().identity(), "std.core." + type + "/T");
        EXPECT_EQ(filled.type().identity(), "std.core." + type);
        EXPECT_EQ(filled.parameters().size(), 2U);
    }
    // In contrast, hasAnnotation declares its own A, so the method name is part of the identity.
    // The parameter is found as the first argument of the type of the first method parameter.
    EXPECT_EQ(memberOf("Field", "hasAnnotation").symbol().parameters()[0].type().arguments()[0].identity(),
              "std.core.Field/hasAnnotation/A");
}

// Covers both specific texts and the general form, which is Vesk, the type name and the symbol
// kind in lower case: the type method List.filled reads "Vesk List type_method".
TEST(BuiltinContractsTest, KeepsTheFixedDocumentation) {
    struct Case {
        std::string type;
        std::string member;  // empty for the type's own symbol
        std::string documentation;
    };
    const std::vector<Case> cases = {
        {"Any", "", "Vesk built-in."},
        {"__JarBindingToken", "", "Unconstructible Java binding identity token."},
        {"Stack", "", "LIFO container with push, pop, and peek."},
        {"Range", "", "end-exclusive integer range."},
        {"FieldHandle", "", "A persistent typed reference to mutable object field storage."},
        {"List", "add", "Vesk List method"},
        {"Pair", "first", "Vesk Pair field"},
        {"List", "filled", "Vesk List type_method"},
        {"String", "isBlank", "Reports whether the string is empty or contains only Unicode whitespace."},
        {"Class", "snapshot",
         "Captures this class descriptor and its reflected members in the currently selected revision."},
        {"Field", "identity", "Snapshot a non-null field value as a typed identity."},
        {"Field", "bind", "Typed field handle operation."},
        {"FieldHandle", "write", "Typed field handle operation."},
        {"Parameter", "annotation", "Reads a runtime annotation on the declaration."},
        {"Class", "annotation", "Vesk Class method"},
    };
    // The member name alone does not decide the text: annotation has a specific one on Parameter
    // but the general form on Class.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type + "." + c.member);
        // An empty member name selects the type's own symbol, so memberOf is not asked for a
        // nameless member, which would throw.
        const auto& symbol = c.member.empty() ? typeNamed(c.type).symbol() : memberOf(c.type, c.member).symbol();
        EXPECT_EQ(symbol.documentation(), c.documentation);
    }
}

// Works in two passes: first the category of each table entry is recorded by identity, then all
// types used in contracts are walked and compared with that record. A type mentioned in a
// signature must not disagree with its own entry.
TEST(BuiltinContractsTest, GivesEveryTypeTheCategoryOfItsIdentity) {
    std::map<std::string, Category> categories;
    for (const auto& type : Contracts::instance().types()) {
        categories.emplace(type.symbol().type().identity(), type.symbol().type().category());
    }
    EXPECT_EQ(categories.at("std.core.Any"), Category::POLYMORPHIC);
    EXPECT_EQ(categories.at("std.core.Function"), Category::IDENTITY);
    EXPECT_EQ(categories.at("std.core.Void"), Category::VOID);
    std::set<std::string> typeParameterIdentities;
    forEachType([&](const Contracts::TypeDefinition& owner, const AbiType& type) {
        switch (type.kind()) {
            case AbiType::Kind::DECLARED:
            case AbiType::Kind::VOID:
                // at throws for an unknown identity, so a signature that names a declared type
                // without a table entry fails the test as well.
                EXPECT_EQ(type.category(), categories.at(type.identity())) << type.toString();
                EXPECT_EQ(type.identity(), "std.core." + type.name());
                break;
            case AbiType::Kind::TYPE_PARAMETER:
                EXPECT_EQ(type.category(), Category::POLYMORPHIC);
                // rfind limited to position 0 tests for a prefix: 0 means the identity starts with
                // the owner's. For the owner Map, std.core.Map/K passes, while a parameter
                // belonging to another type gives npos.
                EXPECT_EQ(type.identity().rfind(owner.symbol().type().identity() + "/", 0), 0U) << type.identity();
                typeParameterIdentities.insert(type.identity());
                break;
            case AbiType::Kind::EXISTENTIAL:
                EXPECT_EQ(type.category(), Category::POLYMORPHIC);
                break;
            case AbiType::Kind::ERROR:
                EXPECT_EQ(type.category(), Category::DYNAMIC);
                break;
            // The table must not contain these kinds, so meeting one is a failure in itself.
            case AbiType::Kind::REFERENCE:
            case AbiType::Kind::NULL_TYPE:
                ADD_FAILURE() << "unused kind in the table: " << type.toString();
                break;
        }
    });
    // Shows that the walk really reached type parameters; without such a check, the cases above
    // would also pass if nothing had been visited.
    EXPECT_TRUE(typeParameterIdentities.contains("std.core.Map/K"));
    EXPECT_TRUE(typeParameterIdentities.contains("std.core.Function/Signature"));
}

// Checks that equality, hash and text depend on content and not on the address of an entry.
TEST(BuiltinContractsTest, ComparesAndHashesOverAllComponents) {
    const auto& types = Contracts::instance().types();
    // Held by value, so the entries are separate objects and equality below cannot come from
    // comparing an object with itself.
    const auto rebuilt = detail::builtinTypeDefinitions();
    ASSERT_EQ(rebuilt.size(), types.size());
    for (std::size_t i = 0; i < types.size(); ++i) {
        EXPECT_EQ(rebuilt[i], types[i]);
        EXPECT_EQ(rebuilt[i].hashCode(), types[i].hashCode());
        EXPECT_EQ(rebuilt[i].toString(), types[i].toString());
    }
    EXPECT_NE(typeNamed("Stack"), typeNamed("Queue"));
    const AbiType& type = typeNamed("List").symbol().type();
    EXPECT_NE(type, type.asNullable());
    // Hashes may collide in general, but here they must differ, which pins that the nullable flag
    // takes part in the hash.
    EXPECT_NE(type.hashCode(), type.asNullable().hashCode());
}

}  // namespace
}  // namespace vesk::abi
