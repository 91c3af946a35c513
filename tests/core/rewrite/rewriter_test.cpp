/*
 * Checks CoreRewriter::map, which takes a definition and a link mapper and returns a rebuilt
 * definition whose definition links are those the mapper returned. The tests assemble definitions
 * from small helpers that give links chosen member indices, so a link can be recognised again by
 * its number. Recorder and linksOf turn a rewrite into the list of indices the mapper was handed,
 * and the tests compare that list with the expected visiting order. Comparing dereferenced
 * definitions tests equality by value, while comparing pointers tests whether an object was
 * rebuilt or reused. The remaining tests cover mappers that throw, return an empty link or produce
 * a definition that fails its checks.
 */
#include "core/rewrite/core_rewriter.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "core/fixtures.hpp"
#include "support/failures.hpp"

namespace vesk::core {
namespace {

using namespace vesk::testing;
using testing::external;
using testing::integerType;
using D = CoreDefinition;
using E = CoreExpression;
using S = CoreStatement;
using abi::IntrinsicId;

// Has no type arguments, so the type carries exactly one link and adds exactly one number, member,
// to a recorded list.
CoreTypePtr user(std::int32_t member, CoreNullability nullability = CoreNullability::NON_NULL) {
    return CoreType::Declared::make(CoreTypeConstructor::User::make(external(member)), {},
                                    CoreValueCategory::IDENTITY, nullability);
}

// Carries no link, so a local of this type leaves no trace in a recorded list.
CoreTypePtr dynamicType() { return CoreType::Special::make(CoreType::SpecialKind::DYNAMIC); }

// The default integer type holds no link. Pass a user type when the read itself should show up in
// the visiting order.
CoreExpressionPtr read(std::int32_t node, std::int32_t local, CoreTypePtr type = integerType()) {
    return testing::localRead(node, local, std::move(type));
}

CoreStatementPtr evaluate(std::int32_t node, CoreExpressionPtr expression) {
    return S::ExpressionStatement::make({.nodeIndex = node, .expression = std::move(expression)});
}

// The qualified testing::block is needed here: an unqualified call would find this function again
// and recurse without end.
CoreBlockPtr block(std::int32_t node, std::vector<CoreStatementPtr> statements = {}) {
    return testing::block(node, std::move(statements));
}

// The second argument stays empty, so the links inside type are the only ones the runtime type can
// contribute.
CoreRuntimeType runtime(CoreTypePtr type) { return CoreRuntimeType(std::move(type), {}); }

// The ordinal is a plain number; the owner is the one part of the reference that reaches the
// mapper.
CoreFieldReference field(std::int32_t owner) { return CoreFieldReference({.owner = external(owner), .ordinal = 0}); }

// Hands back the very pointer it was given, so a difference in object identity after a rewrite
// comes from the rewriter and not from the mapper.
CoreDefinitionLinkPtr same(const CoreDefinitionLinkPtr& link) { return link; }

// Every link a rewrite passes to its mapper, as the member index of its target.
struct Recorder {
    // One entry per call, in call order and with duplicates kept, so a link that occurs at two
    // places in a definition is listed twice.
    std::vector<std::int32_t> seen;

    // The cast is unchecked, so the recorder may only meet external links; a group-relative link
    // would make it undefined behaviour. The link is returned unchanged, which keeps the rebuilt
    // definition valid while recording.
    CoreDefinitionLinkPtr operator()(const CoreDefinitionLinkPtr& link) {
        seen.push_back(static_cast<const DefinitionReference::External&>(*link).definition().memberIndex());
        return link;
    }
};

// Runs a full rewrite only for its calls to the mapper and drops the result. The definition must
// therefore also pass the checks made while it is rebuilt, or the exception leaves this function
// before a list is returned.
std::vector<std::int32_t> linksOf(const CoreDefinitionPtr& definition) {
    Recorder recorder;
    // std::ref makes the calls land in this local recorder. Were the mapper stored as a copy, the
    // copy would collect the numbers and the list returned below would be empty.
    static_cast<void>(CoreRewriter::map(definition, std::ref(recorder)));
    return recorder.seen;
}

// A function whose body holds every statement kind and every expression kind,
// every pattern, collection element and iteration kind.
CoreDefinitionPtr everyNodeKind() {
    // Uses a plain expression, a conditional element and a repeated element, in that order. A
    // later test fetches the repeated one as element 2 to look at its builtin iteration, so new
    // elements belong at the end.
    const auto collection = E::CollectionLiteral::make(
        {.nodeIndex = 2,
         .elements = {testing::literal(3, 1),
                      CoreCollectionElement::Conditional::make({.nodeIndex = 4,
                                                                .condition = testing::literal(5, true),
                                                                .thenElement = testing::literal(6, 2)}),
                      CoreCollectionElement::Repeated::make(
                          {.nodeIndex = 7,
                           .iteratorLocal = 1,
                           .variableLocal = 2,
                           .iterable = read(8, 0, user(20)),
                           .iteration = CoreIteration::Builtin::make({.intrinsic = IntrinsicId::LIST_ITERATOR}),
                           .element = read(9, 2)})},
         .materializer = IntrinsicId::LIST_CONSTRUCT,
         .runtimeType = runtime(user(21)),
         .type = user(21)});
    // Binds local 3 and reads it back in the body. The initializer is a null literal, so its type
    // has to be the nullable form of the user type.
    const auto let = E::Let::make({.nodeIndex = 11,
                                   .localIndex = 3,
                                   .initializer = E::NullLiteral::make({.nodeIndex = 12, .type = user(22, CoreNullability::NULLABLE)}),
                                   .body = read(13, 3)});
    const auto fieldRead = E::FieldRead::make(
        {.nodeIndex = 16, .receiver = read(17, 0, user(20)), .field = field(23), .nullSafe = true, .type = integerType()});
    const auto binary = E::Binary::make({.nodeIndex = 20,
                                         .left = read(21, 1),
                                         .operator_ = CoreBinaryOperator::ADD,
                                         .right = testing::literal(22, 1),
                                         .type = integerType()});
    // The address node has a reference type and the dereference around it has the integer type
    // being referred to; the two types need to change together.
    const auto dereference = E::Dereference::make(
        {.nodeIndex = 25,
         .reference = E::AddressField::make({.nodeIndex = 26,
                                             .receiver = read(27, 0, user(20)),
                                             .field = field(23),
                                             .type = CoreType::Reference::make(integerType())}),
         .type = integerType()});
    const auto call = E::Call::make({.nodeIndex = 29,
                                     .target = external(24),
                                     .receiver = read(30, 0, user(20)),
                                     .arguments = {CoreArgument({.value = read(31, 1), .parameterIndex = 0})},
                                     .reifiedArguments = {runtime(user(25))},
                                     .receiverTypeArguments = {},
                                     .virtual_ = true,
                                     .type = integerType()});
    // The callee is a closure, so this one call covers the closure's target link, its captured
    // value and its function type.
    const auto invoke = E::Invoke::make(
        {.nodeIndex = 35,
         .callee = E::Closure::make({.nodeIndex = 36,
                                     .target = external(26),
                                     .captures = {read(37, 1)},
                                     .type = CoreType::Function::make(integerType(), {}, CoreNullability::NON_NULL)}),
         .arguments = {},
         .type = integerType()});
    // Interface iteration names three methods by link, unlike the builtin iteration of the
    // collection above, which holds just an intrinsic. Between them the two loops cover both ways
    // of iterating.
    const auto forStatement = S::ForStatement::make(
        {.nodeIndex = 38,
         .iteratorLocal = 1,
         .variableLocal = 2,
         .indexLocal = 3,
         .iterable = read(39, 0, user(20)),
         .body = block(40),
         .iteration = CoreIteration::Interface::make({.iteratorRequirement = external(27),
                                                      .hasNextRequirement = external(28),
                                                      .nextRequirement = external(29)})});
    // The catch clause has the same type, user 30, as the constructed exception and as local 4,
    // which receives it. No finally block is given.
    const auto tryStatement = S::TryStatement::make(
        {.nodeIndex = 41,
         .body = block(42, {S::ThrowStatement::make(
                               {.nodeIndex = 43,
                                .exception = E::Construct::make({.nodeIndex = 44,
                                                                 .target = external(30),
                                                                 .initializer = external(31),
                                                                 .runtimeType = runtime(user(30)),
                                                                 .type = user(30)})})}),
         .catches = {CoreCatchClause({.type = user(30), .localIndex = 4, .body = block(45)})}});
    // Takes two node indices, node for the block and node + 1 for the yield inside it, so the
    // value starts at node + 2: yield(49, ...) uses 49 and 50 and its read is node 51.
    const auto yield = [](std::int32_t node, CoreExpressionPtr value) {
        return block(node, {S::YieldStatement::make({.nodeIndex = node + 1, .value = std::move(value)})});
    };
    // The order of the cases matters to a later test, which expects the wildcard pattern in case 2
    // and, in case 0, a variant pattern whose second argument is the wildcard.
    const auto switchExpression = E::Switch::make(
        {.nodeIndex = 46,
         .value = E::EnumConstruct::make({.nodeIndex = 47,
                                          .target = external(32),
                                          .variantKey = "Some",
                                          .runtimeType = runtime(user(32)),
                                          .arguments = {CoreArgument({.value = read(48, 1), .parameterIndex = 0})},
                                          .type = user(32)}),
         .cases = {CoreSwitchCase({.pattern = CorePattern::Variant::make(
                                       {.variantKey = "Some",
                                        .arguments = {CorePattern::Binding::make({.localIndex = 4, .runtimeType = runtime(integerType())}),
                                                      CorePattern::Wildcard::instance()}}),
                                   .body = yield(49, read(51, 4))}),
                   CoreSwitchCase({.pattern = CorePattern::Literal::make({.value = 7, .type = integerType()}),
                                   .body = yield(52, E::Index::make({.nodeIndex = 54,
                                                                      .receiver = read(55, 0, user(20)),
                                                                      .index = testing::literal(56, 0),
                                                                      .readIntrinsic = IntrinsicId::LIST_GET,
                                                                      .type = integerType()}))}),
                   CoreSwitchCase({.pattern = CorePattern::Wildcard::instance(),
                                   .body = yield(57, E::CopyObject::make({.nodeIndex = 59,
                                                                          .receiver = read(60, 0, user(20)),
                                                                          .type = user(20)}))})},
         .type = integerType()});
    const auto interfaceCall = E::InterfaceCall::make({.nodeIndex = 62,
                                                       .requirement = external(33),
                                                       .receiver = read(63, 0, user(20)),
                                                       .reifiedArguments = {runtime(user(34))},
                                                       .type = integerType()});
    const auto intrinsic = E::Intrinsic::make({.nodeIndex = 65,
                                               .intrinsic = IntrinsicId::LIST_GET,
                                               .receiver = read(66, 0, user(20)),
                                               .runtimeType = runtime(user(35)),
                                               .runtimeDependencies = {user(36)},
                                               .type = integerType()});
    // Tests address these statements by position: 0 is the declaration with the collection, 6 the
    // if statement, 7 the conditional loop and 10 the switch. Inserting a statement before one of
    // them shifts the numbers, so append new kinds just before the return or adjust the tests.
    const auto body = block(
        0, {S::LocalDeclaration::make({.nodeIndex = 1, .localIndex = 1, .initializer = collection}),
            S::LocalAssignment::make({.nodeIndex = 10, .localIndex = 3, .value = let}),
            S::FieldAssignment::make(
                {.nodeIndex = 14, .receiver = read(15, 0, user(20)), .field = field(23), .value = fieldRead}),
            S::IntrinsicAssignment::make({.nodeIndex = 18,
                                          .intrinsic = IntrinsicId::LIST_GET,
                                          .receiver = read(19, 0, user(20)),
                                          .value = binary}),
            S::ReferenceAssignment::make(
                {.nodeIndex = 23,
                 .reference = E::AddressLocal::make({.nodeIndex = 24, .localIndex = 1, .type = CoreType::Reference::make(integerType())}),
                 .value = dereference}),
            evaluate(28, call),
            S::IfStatement::make(
                {.nodeIndex = 32,
                 .condition = E::Unary::make({.nodeIndex = 33,
                                              .operator_ = CoreUnaryOperator::NOT,
                                              .operand = testing::literal(34, true, testing::booleanType()),
                                              .type = testing::booleanType()}),
                 .thenBlock = block(67, {S::BreakStatement::make({.nodeIndex = 68})}),
                 .elseBlock = block(69)}),
            S::ConditionalForStatement::make(
                {.nodeIndex = 70,
                 .condition = E::ParameterProvided::make({.nodeIndex = 71, .parameterIndex = 0}),
                 .body = block(72, {evaluate(73, invoke)})}),
            forStatement, tryStatement, evaluate(61, switchExpression), evaluate(64, interfaceCall),
            evaluate(74, intrinsic), S::ReturnStatement::make({.nodeIndex = 75})});
    // The parameter and its local 0 share user type 20, and the return type between them has no
    // link. The first two links a mapper sees are therefore 20 and 20, which the failing-mapper
    // test relies on.
    return D::Callable::make(
        {.parameters = {CoreCallableParameter({.name = "count", .type = user(20), .localIndex = 0})},
         .returnType = integerType(),
         .locals = {CoreLocal({.index = 0, .type = user(20), .kind = CoreLocalKind::PARAMETER}),
                    CoreLocal({.index = 1, .type = integerType(), .kind = CoreLocalKind::VARIABLE}),
                    CoreLocal({.index = 2, .type = integerType(), .kind = CoreLocalKind::VARIABLE}),
                    CoreLocal({.index = 3, .type = integerType(), .kind = CoreLocalKind::VARIABLE}),
                    CoreLocal({.index = 4, .type = user(30), .kind = CoreLocalKind::VARIABLE})},
         .body = body});
}

// Returns a reference into the definition, so the caller has to keep the definition alive while
// using it.
const D::Callable& callable(const CoreDefinitionPtr& definition) { return definition->as<D::Callable>(); }
// Looks only at the top level of the body; statements in nested blocks have to be reached from the
// one returned. at() throws for a position past the end instead of reading beyond the list.
const CoreStatementPtr& statement(const CoreDefinitionPtr& definition, std::size_t index) {
    return callable(definition).body()->statements().at(index);
}

// Even when the mapper changes nothing, the rewriter must not take a shortcut and return its
// input: the result equals the input by value, yet the definition, its body and each top-level
// statement are different objects.
TEST(CoreRewriter, IdentityMapperGivesAnEqualDefinitionOfNewRecords) {
    const CoreDefinitionPtr input = everyNodeKind();
    const CoreDefinitionPtr output = CoreRewriter::map(input, same);
    EXPECT_EQ(*output, *input);
    // Compares the pointers, where the line before compares what they point to.
    EXPECT_NE(output, input);
    EXPECT_NE(callable(output).body(), callable(input).body());
    for (std::size_t i = 0; i < callable(input).body()->statements().size(); ++i) {
        EXPECT_NE(statement(output, i), statement(input, i)) << i;
    }
    // Types are rebuilt by CoreTypes::mapLinks.
    EXPECT_NE(callable(output).locals()[0].type(), callable(input).locals()[0].type());
}

// The counterpart of the test above: nodes of a kind that has no place for a link need no copy and
// are shared between input and output. The comparisons are by pointer, since equality by value
// would also hold for a needless copy.
TEST(CoreRewriter, RowsWithoutLinksComeBackAsTheSameObjects) {
    const CoreDefinitionPtr input = everyNodeKind();
    const CoreDefinitionPtr output = CoreRewriter::map(input, same);

    const auto provided = [](const CoreDefinitionPtr& d) {
        return statement(d, 7)->as<S::ConditionalForStatement>().condition();
    };
    EXPECT_EQ(provided(output), provided(input));

    const auto breakOf = [](const CoreDefinitionPtr& d) {
        return statement(d, 6)->as<S::IfStatement>().thenBlock()->statements()[0];
    };
    // The break statement is shared although the if statement around it is a new object, so reuse
    // is decided node by node and not for a whole subtree.
    EXPECT_EQ(breakOf(output), breakOf(input));

    // The lambda returns by value, so each call yields its own copy of the case list. The patterns
    // in it are pointers, and copying them leaves the identity being tested intact.
    const auto cases = [](const CoreDefinitionPtr& d) {
        return statement(d, 10)->as<S::ExpressionStatement>().expression()->as<E::Switch>().cases();
    };
    EXPECT_EQ(cases(output)[2].pattern(), CorePattern::Wildcard::instance());
    EXPECT_EQ(cases(output)[0].pattern()->as<CorePattern::Variant>().arguments()[1], CorePattern::Wildcard::instance());
    // This variant pattern holds only an integer binding and a wildcard, so there is no link in
    // it, and still it is rebuilt. What counts is whether the kind of node can contain links, not
    // whether this one does.
    EXPECT_NE(cases(output)[0].pattern(), cases(input)[0].pattern());

    // Element 2 is the repeated element. Its iteration carries just an intrinsic identifier, so
    // the same object can serve both definitions.
    const auto builtinIteration = [](const CoreDefinitionPtr& d) {
        const auto& literal = statement(d, 0)->as<S::LocalDeclaration>().initializer()->as<E::CollectionLiteral>();
        return literal.elements()[2]->as<CoreCollectionElement::Repeated>().iteration();
    };
    EXPECT_EQ(builtinIteration(output), builtinIteration(input));
}

// Pins the visiting order, which callers with a stateful mapper can observe. Member indices are
// handed out in the expected order, so a misplaced visit shows up as a number out of sequence.
TEST(CoreRewriter, MapperSeesTheLinksOfACallableInReadingOrder) {
    // Receiver, type parameters, capture types, parameters with their
    // interceptors, interceptors, return type, locals, body; within the call its
    // target, receiver, arguments, reified arguments, receiver type arguments,
    // type.
    const auto annotationValue =
        CoreAnnotationValue(user(7), CoreAnnotationReference::ClassReference::make({.reflectedType = user(8)}));
    // The locals have to line up with the signature: local 0 is the receiver, captureLocals names
    // local 1, the parameter uses local 2 and reifiedTypeLocals names local 3. Locals 0, 1 and 2
    // repeat the types 1, 4 and 5 of the parts they stand for.
    const CoreDefinitionPtr method = D::Callable::make(
        {.receiverType = user(1),
         .typeParameters = {CoreTypeParameter(0, user(2), user(3))},
         .captureTypes = {user(4)},
         .captureLocals = {1},
         .parameters = {CoreCallableParameter(
             {.name = "a",
              .type = user(5),
              .localIndex = 2,
              .interceptors = {CoreInterceptor({.annotation = external(6), .values = {annotationValue}})}})},
         .reifiedTypeLocals = {3},
         .interceptors = {CoreInterceptor({.annotation = external(9)})},
         .returnType = user(10),
         .locals = {CoreLocal({.index = 0, .type = user(1), .kind = CoreLocalKind::RECEIVER}),
                    CoreLocal({.index = 1, .type = user(4), .kind = CoreLocalKind::CAPTURE}),
                    CoreLocal({.index = 2, .type = user(5), .kind = CoreLocalKind::PARAMETER}),
                    CoreLocal({.index = 3, .type = dynamicType(), .kind = CoreLocalKind::REIFIED_TYPE}),
                    CoreLocal({.index = 4, .type = user(11), .kind = CoreLocalKind::VARIABLE})},
         .body = block(0, {evaluate(1, E::Call::make({.nodeIndex = 2,
                                                      .target = external(12),
                                                      .receiver = read(3, 0, user(13)),
                                                      .arguments = {CoreArgument({.value = read(4, 2, user(14))})},
                                                      .reifiedArguments = {runtime(user(15))},
                                                      .receiverTypeArguments = {runtime(user(16))},
                                                      .type = user(17)}))})});
    // The signature gives 1 to 10. The locals then give 1, 4, 5 and 11, with nothing from the
    // dynamic local 3, and the call gives 12 to 17. The repeated numbers show that the mapper is
    // called for each occurrence and not once per distinct link.
    EXPECT_EQ(linksOf(method),
              (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 4, 5, 11, 12, 13, 14, 15, 16, 17}));
}

// Each definition starts its numbering afresh, so every expected list is a plain run from 1 and a
// swapped pair of visits is easy to spot.
TEST(CoreRewriter, MapperSeesTheLinksOfEachDefinitionKindInReadingOrder) {
    // Within the field the order is type, interceptor annotation, annotation value type,
    // initializer target, which gives 3 to 6. The dispatch row then gives slot, target and
    // receiver type as 7 to 9, ahead of the constructors and conformances.
    const CoreDefinitionPtr aggregate = D::Aggregate::make(
        {.nominalType = CoreNominalTypeKey(coordinates::ModuleCoordinate("ui", 1), "ui", "Row", CoreVisibility::PUBLIC,
                                           std::nullopt),
         .kind = CoreAggregateKind::CLASS,
         .valueCategory = CoreValueCategory::IDENTITY,
         .typeParameters = {CoreTypeParameter(0, user(1), std::nullopt)},
         .parentType = user(2),
         .fieldCount = 1,
         .fields = {CoreField({.name = "cells",
                               .type = user(3),
                               .interceptors = {CoreInterceptor(
                                   {.annotation = external(4),
                                    .values = {CoreAnnotationValue(user(5), CoreAnnotationValue::Null::instance())}})},
                               .initializer = CoreFieldInitializer::make({.nodeIndex = 1, .target = external(6)})})},
         .dispatch = {CoreMethodDispatch({.slot = external(7), .target = external(8), .receiverType = user(9)})},
         .constructors = {external(10), external(11)},
         .conformances = {CoreConformance(
             {.interfaceType = user(12),
              .witnesses = {CoreWitness({.requirement = external(13),
                                         .implementation = CoreWitnessTarget::Callable::make({.definition = external(14)})})}})}});
    EXPECT_EQ(linksOf(aggregate), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));

    // Used for both the enum and the interface. The key is made of names and a module coordinate
    // and adds no link, so neither recorded list has an entry for it.
    const CoreNominalTypeKey key(coordinates::ModuleCoordinate("ui", 1), "ui", "Shape", CoreVisibility::PUBLIC, std::nullopt);
    // One of the type parameter's two optional types is absent and is skipped, so the other
    // supplies link 1. The variant without fields adds nothing, which leaves the radius type as
    // link 2.
    const CoreDefinitionPtr enumeration = D::Enum::make(
        {.nominalType = key,
         .typeParameters = {CoreTypeParameter(0, std::nullopt, user(1))},
         .variants = {CoreEnumVariant({.key = "Circle", .fields = {CoreField({.name = "radius", .type = user(2)})}}),
                      CoreEnumVariant({.key = "Empty"})}});
    EXPECT_EQ(linksOf(enumeration), (std::vector<std::int32_t>{1, 2}));

    const CoreDefinitionPtr interface = D::Interface::make(
        {.nominalType = key, .directParents = {user(1), user(2)}, .declaredMethods = {external(3), external(4)}});
    EXPECT_EQ(linksOf(interface), (std::vector<std::int32_t>{1, 2, 3, 4}));

    const CoreDefinitionPtr signature = D::MethodSignature::make({.name = "area",
                                                                  .receiverType = user(1),
                                                                  .typeParameters = {CoreTypeParameter(0, user(2), std::nullopt)},
                                                                  .parameterTypes = {user(3), user(4)},
                                                                  .returnType = user(5)});
    EXPECT_EQ(linksOf(signature), (std::vector<std::int32_t>{1, 2, 3, 4, 5}));

    // The builtin list type has no link of its own, but its type argument does and is visited as
    // 2. The intrinsic implementation has none, so the list ends with the witness requirement, 4.
    const CoreDefinitionPtr conformance = D::BuiltinConformance::make(
        {.typeParameters = {CoreTypeParameter(0, user(1), std::nullopt)},
         .concreteBuiltinType = testing::builtinType("std.core.List", CoreNullability::NON_NULL, {user(2)}),
         .interfaceType = user(3),
         .witnesses = {CoreWitness({.requirement = external(4),
                                    .implementation = CoreWitnessTarget::Intrinsic::make({.intrinsic = IntrinsicId::SIZE})})}});
    EXPECT_EQ(linksOf(conformance), (std::vector<std::int32_t>{1, 2, 3, 4}));

    // Intrinsic witnesses and null annotation contents are the same objects.
    const CoreDefinitionPtr mappedConformance = CoreRewriter::map(conformance, same);
    EXPECT_EQ(mappedConformance->as<D::BuiltinConformance>().witnesses()[0].implementation(),
              conformance->as<D::BuiltinConformance>().witnesses()[0].implementation());
    const CoreDefinitionPtr mappedAggregate = CoreRewriter::map(aggregate, same);
    EXPECT_EQ(*mappedAggregate, *aggregate);
    // The annotation value around it has a user type and goes through the mapper, while its
    // content remains the shared null instance.
    EXPECT_EQ(mappedAggregate->as<D::Aggregate>().fields()[0].interceptors()[0].values()[0].value(),
              CoreAnnotationValue::Null::instance());
}

// Annotation values nest, so a type is visited before the content it describes, and a list goes
// through its entries in the same way. Literals inside are shared and not copied.
TEST(CoreRewriter, AnnotationContentsFollowTheirRows) {
    const auto literal = CoreAnnotationValue::Literal::make({.value = "7"});
    // The first entry has an integer type and a literal and adds no link; the second adds its
    // type, 2, and then the reflected class, 3.
    const auto list = CoreAnnotationValue::ListValue::make(
        {.values = {CoreAnnotationValue(integerType(), literal),
                    CoreAnnotationValue(user(2), CoreAnnotationReference::ClassReference::make({.reflectedType = user(3)}))}});
    // One value for the list and one for each of the callable, field and enum references; the
    // class reference sits inside the list. Ordinals and variant keys are plain data and do not
    // reach the mapper.
    const auto references = std::vector<CoreAnnotationValue>{
        CoreAnnotationValue(user(1), list),
        CoreAnnotationValue(user(4), CoreAnnotationReference::CallableReference::make(
                                         {.callable = external(5), .receiverTypeArguments = {user(6)}, .reifiedArguments = {user(7)}})),
        CoreAnnotationValue(user(8), CoreAnnotationReference::FieldReference::make(
                                         {.ordinal = 1, .ownerType = user(9), .valueType = user(10)})),
        CoreAnnotationValue(user(11), CoreAnnotationReference::EnumReference::make({.enumType = user(12), .variantKey = "A"}))};
    const CoreDefinitionPtr function =
        D::Callable::make({.interceptors = {CoreInterceptor({.annotation = external(0), .values = references})},
                           .returnType = integerType(),
                           .body = block(0)});
    // 0 is the annotation, 1 to 3 the list value, 4 to 7 the callable reference with its two
    // argument lists, 8 to 10 the field reference with owner before value type, and 11 and 12 the
    // enum reference.
    EXPECT_EQ(linksOf(function), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));

    const CoreDefinitionPtr mapped = CoreRewriter::map(function, same);
    EXPECT_EQ(*mapped, *function);
    const auto& mappedList = callable(mapped).interceptors()[0].values()[0].value()->as<CoreAnnotationValue::ListValue>();
    // Compares addresses: the list is a new object, while the next check finds the very same
    // literal inside it.
    EXPECT_NE(&mappedList, list.get());
    EXPECT_EQ(mappedList.values()[0].value(), literal);
}

// Uses a mapper that really changes links, once inside a type and once as a call target, so a
// place the rewriter copied without asking the mapper would be noticed.
TEST(CoreRewriter, MapperReplacesEveryLink) {
    // Group-relative links made absolute, as the runtime identity does.
    const CoreDefinitionPtr function = D::Callable::make(
        {.returnType = CoreType::Declared::make(CoreTypeConstructor::User::make(testing::recursive(1)), {},
                                                CoreValueCategory::IDENTITY, CoreNullability::NON_NULL),
         .body = block(0, {evaluate(1, E::Call::make({.nodeIndex = 2, .target = testing::recursive(2), .type = integerType()}))})});
    // The cast to a recursive member holds because both links of the function come from
    // testing::recursive. Adding 40 gives results, 1 to 41 and 2 to 42, that cannot be mistaken
    // for the inputs.
    const CoreDefinitionPtr mapped = CoreRewriter::map(function, [](const CoreDefinitionLinkPtr& link) {
        return external(static_cast<const DefinitionReference::RecursiveMember&>(*link).memberIndex() + 40);
    });
    // linksOf casts to external links, so it can be applied only now that the relative ones are
    // replaced. The return type is visited before the body, hence 41 first.
    EXPECT_EQ(linksOf(mapped), (std::vector<std::int32_t>{41, 42}));
}

// The mapper throws on any call, so merely getting a result proves that it was not called. The
// function therefore uses integer types throughout, which carry no link.
TEST(CoreRewriter, AbsentOptionalsAndEmptyListsCostNoCall) {
    // Each statement leaves something out: the return its value, the try its catches and finally
    // block, and the intrinsic assignment its index.
    const CoreDefinitionPtr function = D::Callable::make(
        {.returnType = integerType(),
         .body = block(0, {S::ReturnStatement::make({.nodeIndex = 1}),
                           S::TryStatement::make({.nodeIndex = 2, .body = block(3)}),
                           S::IntrinsicAssignment::make({.nodeIndex = 4,
                                                         .intrinsic = IntrinsicId::LIST_GET,
                                                         .receiver = read(5, 0),
                                                         .value = read(6, 0)})})});
    // The return type must be spelled out. A lambda that only throws is deduced to return void and
    // could not serve as a mapper that returns a link.
    const CoreDefinitionPtr mapped = CoreRewriter::map(function, [](const CoreDefinitionLinkPtr&) -> CoreDefinitionLinkPtr {
        throw base::StateError(std::string("no link expected"));
    });
    EXPECT_EQ(*mapped, *function);
    // These checks name the places where an absent optional has to stay absent and must not turn
    // into a present but empty value.
    EXPECT_FALSE(callable(mapped).receiverType().has_value());
    EXPECT_FALSE(statement(mapped, 0)->as<S::ReturnStatement>().value().has_value());
    EXPECT_FALSE(statement(mapped, 1)->as<S::TryStatement>().finallyBlock().has_value());
    EXPECT_FALSE(statement(mapped, 2)->as<S::IntrinsicAssignment>().index().has_value());
}

// An exception from the mapper must pass through the rewriter unchanged, hand the caller no
// half-built definition and leave the input as it was.
TEST(CoreRewriter, AMapperFailingOnTheThirdLinkLeavesNoResult) {
    const CoreDefinitionPtr input = everyNodeKind();
    // Taken before the rewrite and compared again at the end, so that a change made in place to
    // the input would be caught.
    const std::string before = input->toString();
    std::vector<std::int32_t> seen;
    // Starts out null and is assigned only if map returns, so it is still null after the throw.
    CoreDefinitionPtr result;
    const auto failure = failureOf<base::StateError>([&] {
        result = CoreRewriter::map(input, [&](const CoreDefinitionLinkPtr& link) {
            // Tested before the push, so the third call throws with two numbers recorded and adds
            // none of its own.
            if (seen.size() == 2) {
                throw base::StateError(std::string("third link"));
            }
            seen.push_back(static_cast<const DefinitionReference::External&>(*link).definition().memberIndex());
            return link;
        });
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), "third link");
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(seen, (std::vector<std::int32_t>{20, 20}));  // the parameter's type, then local 0's
    EXPECT_EQ(input->toString(), before);
}

// A rewrite has to apply the same checks as building a definition by hand, because a mapper can
// return links that break its rules. Each row holds a label, an action and the expected failure,
// given as the error's name alone or with its message.
TEST(CoreRewriter, RebuiltRecordsAreCheckedAgain) {
    const CoreDefinitionPtr input = everyNodeKind();
    // Returns an empty link. The rewriter passes it on to the record being rebuilt, and the error
    // names the part that was left empty: definition inside a type, target in a call.
    const auto nothing = [](const CoreDefinitionLinkPtr&) { return CoreDefinitionLinkPtr(); };
    expectOutcomes({
        {"absent definition", [] { static_cast<void>(CoreRewriter::map(nullptr, same)); }, "MissingValueError"},
        {"empty mapper", [&] { static_cast<void>(CoreRewriter::map(input, CoreRewriter::LinkMapper())); },
         "MissingValueError: mapper"},
        // The first link is inside the parameter's type.
        {"absent link in a type", [&] { static_cast<void>(CoreRewriter::map(input, nothing)); },
         "MissingValueError: definition"},
        {"absent call target",
         [&] {
             // The integer return type has no link, so the call target is the first one mapped and
             // the failure comes from the call and not from a type.
             const auto call = D::Callable::make(
                 {.returnType = integerType(),
                  .body = block(0, {evaluate(1, E::Call::make({.nodeIndex = 2, .target = external(1), .type = integerType()}))})});
             static_cast<void>(CoreRewriter::map(call, nothing));
         },
         "MissingValueError: target"},
        {"absent constructor link",
         [&] {
             // The constructor is the only link in this aggregate, so nothing else can fail before
             // it.
             const auto aggregate = D::Aggregate::make(
                 {.nominalType = CoreNominalTypeKey(coordinates::ModuleCoordinate("ui", 1), "ui", "Row",
                                                    CoreVisibility::PUBLIC, std::nullopt),
                  .constructors = {external(1)}});
             static_cast<void>(CoreRewriter::map(aggregate, nothing));
         },
         "MissingValueError"},
        // A receiver mapped to something other than a user type fails the
        // callable ABI check of the rebuilt method.
        {"rebuilt method fails its checks",
         [&] {
             // Exactly two links are mapped here: the receiver type first and then the type of
             // local 0, since the integer return type between them has none.
             const auto method = D::Callable::make(
                 {.receiverType = user(1),
                  .returnType = integerType(),
                  .locals = {CoreLocal({.index = 0, .type = user(1), .kind = CoreLocalKind::RECEIVER})},
                  .body = block(0)});
             // Declared inside the action, so the count starts at zero whenever the row is run.
             std::int32_t calls = 0;
             static_cast<void>(CoreRewriter::map(method, [&](const CoreDefinitionLinkPtr& link) {
                 // Call 1 leaves the receiver type at user 1, and call 2 turns the local's type
                 // into user 2. Each type is valid by itself; only the comparison of the two in
                 // the rebuilt callable can fail.
                 return ++calls == 2 ? external(2) : link;  // local 0 no longer matches the receiver
             }));
         },
         "ArgumentError: receiver local does not match the receiver ABI type"},
    });
}

}  // namespace
}  // namespace vesk::core
