/*
 * Builds by hand the small lowered program that the assembler and artifact tests share.
 * loweredFixture adds ten definitions, each with a provisional id, a role, a name, source spans
 * and an authored key, and the helpers above it build the types, links and bodies. Definitions
 * name each other only by provisional id, so one can be linked to before it is added. The tests
 * quote counts, orders and node indexes that come from here, so a change to the fixture reaches
 * into their expectations.
 */
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compiler/lower/lowered_program.hpp"
#include "core/body.hpp"
#include "core/expression.hpp"
#include "core/statement.hpp"

// A small lowered program, as the lowering would hand it over: a mutual
// recursion of two functions, an aggregate with a constructor and a method,
// an interface with a signature, two identical default values and an
// annotation applied to a function.
namespace vesk::compiler::testing {

namespace core = vesk::core;

// Provisional id n, marked as the lowering marks them.
inline core::DefinitionId provisional(std::uint8_t n) {
    // Two provisional ids differ only in the last byte, which carries n; the first two bytes are
    // the mark and the rest stays zero. The member index is 0 throughout, because groups are
    // formed only later, by the assembler.
    core::ContentHash::Bytes bytes{};
    bytes[0] = 0xC4;
    bytes[1] = 0x4B;
    bytes[31] = n;
    return {core::DefinitionGroupId(core::ContentHash::of(bytes)), 0};
}

// Each link starts out as an external one, even between functions that call each other. The
// assembler turns those that stay inside one group into recursive-member links.
inline core::CoreDefinitionLinkPtr link(std::uint8_t n) {
    return core::DefinitionReference::External::make(provisional(n));
}

// A non-null value type without type arguments.
inline core::CoreTypePtr builtin(const char* name) {
    return core::CoreType::Declared::make(core::CoreTypeConstructor::Builtin::make(core::BuiltinTypeId(name)), {},
                                          core::CoreValueCategory::VALUE, core::CoreNullability::NON_NULL);
}

inline core::CoreTypePtr integer() { return builtin("std.core.Integer"); }

// User types built here have identity, which suits Counter and Shape. Doc is declared as a value
// and is not referred to through this helper.
inline core::CoreTypePtr user(std::uint8_t n) {
    return core::CoreType::Declared::make(core::CoreTypeConstructor::User::make(link(n)), {},
                                          core::CoreValueCategory::IDENTITY, core::CoreNullability::NON_NULL);
}

// The module coordinate must agree with the one loweredFixture registers for the source file.
inline core::CoreNominalTypeKey nominal(const char* name) {
    return {coordinates::ModuleCoordinate("app", 1), "app", name, core::CoreVisibility::PUBLIC, std::nullopt};
}

// Ids of the fixture's definitions.
enum Fixture : std::uint8_t {
    // The numbers run from 1 for isEven to 10 for doc and end up in the last byte of the
    // provisional ids, so they must stay distinct. The enum is unscoped so that its names pass as
    // std::uint8_t to provisional and link without a cast.
    isEven = 1, isOdd, counter, counterNew, counterNext, shape, shapeArea, defaultA, defaultB, doc
};

// The defaults give the base program; each field makes one variation that a test compares with it.
struct FixtureOptions {
    // Becomes the literal in isOdd's body. The source text keeps saying + 1 whatever is set here.
    std::int32_t isOddLiteral = 1;  // an edit of one body
    bool reversed = false;          // the definitions in the opposite order
};

// The block takes node 0 and the return statement node 1, so the value passed in must number its
// nodes from 2 upwards.
inline core::CoreBlockPtr returning(core::CoreExpressionPtr value) {
    return core::CoreBlock::make(
        {.nodeIndex = 0, .statements = {core::CoreStatement::ReturnStatement::make({.nodeIndex = 1, .value = value})}});
}

// fun isEven(n: Integer): Integer = isOdd(n); fun isOdd(n: Integer): Integer = isEven(n) + literal.
inline core::CoreDefinitionPtr parity(std::uint8_t callee, std::optional<std::int32_t> literal) {
    using E = core::CoreExpression;
    // The call is node 2, the key under which loweredFixture records the callee among the
    // references.
    core::CoreExpressionPtr value = E::Call::make(
        {.nodeIndex = 2,
         .target = link(callee),
         .arguments = {core::CoreArgument({.value = E::LocalRead::make({.nodeIndex = 3, .localIndex = 0,
                                                                         .type = integer()}),
                                           .parameterIndex = 0})},
         .type = integer()});
    // With a literal, the call becomes the left side of an addition, node 4, and the right side
    // wraps the literal in an intrinsic, nodes 5 and 6. This is the one use of an intrinsic in the
    // fixture, so it is what fills the artifact's intrinsic table.
    if (literal) {
        value = E::Binary::make({.nodeIndex = 4,
                                 .left = value,
                                 .operator_ = core::CoreBinaryOperator::ADD,
                                 .right = E::Intrinsic::make({.nodeIndex = 5,
                                                              .intrinsic = abi::IntrinsicId::TO_STRING,
                                                              .arguments = {core::CoreArgument(
                                                                  {.value = E::Literal::make({.nodeIndex = 6,
                                                                                              .value = *literal,
                                                                                              .type = integer()}),
                                                                   .parameterIndex = 0})},
                                                              .type = integer()}),
                                 .type = integer()});
    }
    // The parameter n, the local with index 0 and the read in the body mean the same variable, so
    // the three indexes must agree.
    return core::CoreDefinition::Callable::make(
        {.parameters = {core::CoreCallableParameter({.name = "n", .type = integer(), .localIndex = 0})},
         .returnType = integer(),
         .locals = {core::CoreLocal({.index = 0, .type = integer(), .kind = core::CoreLocalKind::PARAMETER})},
         .body = returning(value)});
}

// Local 0 is the receiver. Its type links back to the owner, and together with the owner's link to
// the method this closes the cycle that puts both into one group.
inline core::CoreDefinitionPtr method(std::uint8_t owner, core::CoreTypePtr returnType, core::CoreBlockPtr body) {
    return core::CoreDefinition::Callable::make(
        {.receiverType = user(owner),
         .returnType = std::move(returnType),
         .locals = {core::CoreLocal({.index = 0, .type = user(owner), .kind = core::CoreLocalKind::RECEIVER})},
         .body = std::move(body)});
}

inline lower::LoweredProgram loweredFixture(const FixtureOptions& options = {}) {
    using D = core::CoreDefinition;
    using Role = core::CoreDefinitionRole;
    lower::LoweredProgram program;
    // The start offsets passed to add point into this text. The first line is 43 characters long
    // with its newline, so isOdd starts at 43; the second has 47, which puts Counter at 90.
    const std::string text =
        "fun isEven(n: Integer): Integer = isOdd(n)\nfun isOdd(n: Integer): Integer = isEven(n) + 1\n"
        "aggregate Counter { fun next(): Integer = 1 }\ninterface Shape { fun area(): Integer }\n";
    const auto file = std::make_shared<const source::SourceFile>(source::DocumentId("file:///app/parity.vesk"),
                                                                 "app/parity.vesk", text);
    program.sources.push_back(file);
    program.coordinates.emplace_back(coordinates::ModuleCoordinate("app", 1), "app/parity.vesk");
    // The parts of a key are written as length, colon and text, as in 3:app and
    // 15:app/parity.vesk. These lengths are typed by hand, so another path needs another number.
    const std::string source = "authored/21:3:app1:115:app/parity.vesk3:app";

    // Adds one definition. The calls below fix the order of the definitions, and a test that
    // erases the second one relies on it.
    const auto add = [&](Fixture id, core::CoreDefinitionPtr definition, Role role, const std::string& name,
                         std::optional<std::string> key, std::int32_t start,
                         std::map<std::int32_t, core::DefinitionId> references = {}) {
        const source::SourceSpan root(file, start, start + 10, 0);
        // The keys are node indexes: 0 for the root and 2 for the call or literal in the bodies
        // built here. The entry for 2 is added whether or not the definition has such a node.
        std::map<std::int32_t, source::SourceSpan> spans{{0, root}};
        spans.emplace(2, source::SourceSpan(file, start + 2, start + 4, 0));
        program.definitions.push_back({provisional(id), std::move(definition), role,
                                       core::CoreDefinitionOrigin(name, root, std::move(spans), std::move(key),
                                                                  {{0, "n"}}),
                                       std::move(references)});
    };
    // The 9 is the length of "(Integer)", which follows the name in the signature part. For isEven
    // the key ends in 8:function6:isEven15:isEven(Integer).
    const auto function = [&](const char* name) {
        return source + "8:function" + std::to_string(std::string(name).size()) + ":" + name +
               std::to_string(std::string(name).size() + 9) + ":" + name + "(Integer)";
    };
    // The references repeat, by node index, where the body's links go: node 2 of isEven is the
    // call of isOdd.
    add(isEven, parity(isOdd, std::nullopt), Role::FUNCTION, "isEven", function("isEven"), 0,
        {{2, provisional(isOdd)}});
    add(isOdd, parity(isEven, options.isOddLiteral), Role::FUNCTION, "isOdd", function("isOdd"), 43,
        {{2, provisional(isEven)}});

    const std::string counterKey = source + "9:aggregate7:Counter7:Counter";
    // Counter links to its method, as both slot and target of the dispatch entry, and to its
    // constructor.
    add(counter,
        D::Aggregate::make({.nominalType = nominal("Counter"),
                            .kind = core::CoreAggregateKind::CLASS,
                            .valueCategory = core::CoreValueCategory::IDENTITY,
                            .fieldCount = 1,
                            .fields = {core::CoreField(
                                {.name = "count", .ordinal = 0, .type = integer()})},
                            .dispatch = {core::CoreMethodDispatch(
                                {.slot = link(counterNext), .target = link(counterNext), .receiverType = user(counter)})},
                            .constructors = {link(counterNew)}}),
        Role::AGGREGATE, "Counter", counterKey, 90);
    // The text declares no constructor, so this one takes Counter's key with a suffix and
    // Counter's start offset. Its body is empty and it returns nothing.
    add(counterNew, method(counter, core::CoreType::Special::make(core::CoreType::SpecialKind::VOID),
                           core::CoreBlock::make({.nodeIndex = 0})),
        Role::CONSTRUCTOR, "Counter", counterKey + "/constructor", 90);
    // The owner's whole key goes in as one part with its length in front, so that length is
    // computed, while those of METHOD, next and next() are written out.
    add(counterNext,
        method(counter, integer(),
               returning(core::CoreExpression::Literal::make({.nodeIndex = 2, .value = 1, .type = integer()}))),
        Role::METHOD, "next", "authored/" + std::to_string(counterKey.size()) + ":" + counterKey + "6:METHOD4:next6:next()",
        110);

    const std::string shapeKey = source + "9:interface5:Shape5:Shape";
    add(shape,
        D::Interface::make({.nominalType = nominal("Shape"), .declaredMethods = {link(shapeArea)}}),
        Role::INTERFACE, "Shape", shapeKey, 135);
    add(shapeArea, D::MethodSignature::make({.name = "area", .receiverType = user(shape), .returnType = integer()}),
        Role::METHOD_SIGNATURE, "area",
        "authored/" + std::to_string(shapeKey.size()) + ":" + shapeKey + "16:INTERFACE_METHOD4:area6:area()", 153);

    // Called twice, so the two defaults are separate objects with equal content. The assembler has
    // to merge them by what they hold, not by pointer. They differ in name, key and position only.
    const auto zero = [] {
        return core::CoreDefinition::Callable::make(
            {.returnType = integer(),
             .body = returning(core::CoreExpression::Literal::make({.nodeIndex = 2, .value = 0, .type = integer()}))});
    };
    add(defaultA, zero(), Role::DEFAULT_VALUE, "isEven/argument/0", function("isEven") + "/argument/0", 11);
    add(defaultB, zero(), Role::DEFAULT_VALUE, "isOdd/argument/0", function("isOdd") + "/argument/0", 54);

    // Only the annotation below refers to Doc, so it forms a group of its own.
    add(doc,
        D::Aggregate::make({.nominalType = nominal("Doc"),
                            .kind = core::CoreAggregateKind::ANNOTATION,
                            .valueCategory = core::CoreValueCategory::VALUE,
                            .fieldCount = 1,
                            .fields = {core::CoreField({.name = "text", .ordinal = 0, .type = builtin("std.core.String")})}}),
        Role::AGGREGATE, "Doc", source + "9:aggregate3:Doc3:Doc", 0);
    // Applies Doc to isEven with two values, a string and the class of Counter. The path step
    // VALUE 1 counts from zero and so means the second value, the one that refers to a definition.
    program.annotations.push_back(
        {.id = core::CoreAnnotationApplicationId(program.coordinates[0], 0),
         .target = provisional(isEven),
         .path = {},
         .annotation = provisional(doc),
         .values = {core::CoreAnnotationValue(builtin("std.core.String"),
                                              core::CoreAnnotationValue::Literal::make({.value = "parity"})),
                    core::CoreAnnotationValue(
                        builtin("std.reflect.Class"),
                        core::CoreAnnotationReference::ClassReference::make({.reflectedType = user(counter)}))},
         .references = {{core::CoreAnnotationPath({core::CoreAnnotationPath::Step(core::CoreAnnotationPath::Kind::VALUE, 1)}),
                         provisional(counter)}}});
    // Only the definitions change their order; the sources, coordinates and annotations stay as
    // they are.
    if (options.reversed) {
        std::reverse(program.definitions.begin(), program.definitions.end());
    }
    return program;
}

}  // namespace vesk::compiler::testing
