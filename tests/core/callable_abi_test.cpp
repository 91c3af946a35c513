/*
 * Checks the rules that tie a callable's signature to its table of locals. Receiver, captures,
 * parameters and reified types each have to be bound to a local of the matching kind and type, and
 * locals of those kinds must in turn be named by the signature. Two valid descriptions, a generic
 * method and a capturing lambda, serve as the base; the cases change a fresh copy and compare the
 * error from Callable::make with an exact text. Further tests cover the count of reified locals
 * and what a finished callable keeps.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/definition.hpp"
#include "core/fixtures.hpp"
#include "support/failures.hpp"

namespace vesk::core {
namespace {

using namespace vesk::testing;
using namespace testing;
using Callable = CoreDefinition::Callable;
using Kind = CoreLocal::Kind;
constexpr auto NON_NULL = CoreNullability::NON_NULL;
constexpr auto NULLABLE = CoreNullability::NULLABLE;

CoreTypePtr parameterType(std::int32_t index, CoreNullability nullability = NON_NULL) {
    return CoreType::Parameter::make(index, nullability);
}

// The value category is fixed, so types made here differ by member, arguments or nullability. Each
// of these matters when a local is compared with the signature: the same member with NULLABLE no
// longer matches.
CoreTypePtr userType(std::int32_t member, std::vector<CoreTypePtr> arguments = {}, CoreNullability nullability = NON_NULL) {
    return CoreType::Declared::make(CoreTypeConstructor::User::make(recursive(member)), std::move(arguments),
                                    CoreValueCategory::VALUE, nullability);
}

// The type that a local of kind REIFIED_TYPE must have; a string type in its place is refused.
CoreTypePtr dynamic() { return special(CoreType::SpecialKind::DYNAMIC); }

// The index has to equal the local's position in the table, which must be dense and ordered:
// putting a local with index 2 at position 1 is refused.
CoreLocal local(std::int32_t index, CoreTypePtr type, Kind kind) {
    return CoreLocal({.index = index, .type = std::move(type), .kind = kind});
}

// localIndex binds the parameter to an entry of the table of locals, whose type must equal the
// type given here.
CoreCallableParameter parameter(const char* name, CoreTypePtr type, std::int32_t localIndex) {
    return CoreCallableParameter({.name = name, .type = std::move(type), .localIndex = localIndex});
}

// For a callable's own type parameters the index continues after those fixed by the receiver, so 0
// is right for a function but wrong for a method whose receiver already has one.
CoreTypeParameter typeParameter(std::int32_t index) { return CoreTypeParameter(index, std::nullopt, std::nullopt); }

// A method of a generic value type with one type parameter, taking "value"
// of that parameter's type and returning a string.
Callable::Fields genericMethod() {
    // One type object serves both receiverType and local 0, since the two have to match. Its
    // single type argument calls for one reified local, number 2, although the method declares no
    // type parameters of its own.
    const CoreTypePtr receiver = userType(0, {parameterType(0)});
    return {.receiverType = receiver,
            .parameters = {parameter("value", parameterType(0), 1)},
            .reifiedTypeLocals = {2},
            .returnType = stringType(),
            .locals = {local(0, receiver, Kind::RECEIVER), local(1, parameterType(0), Kind::PARAMETER),
                       local(2, dynamic(), Kind::REIFIED_TYPE)},
            .body = block(1)};
}

// A lambda that captured one value and takes one nullable argument "next".
Callable::Fields capturingLambda() {
    // With no receiver, local 0 is free for the capture and the parameter takes local 1. The types
    // use different members, 3 and 4, so that a mix-up between capture and parameter shows as a
    // type mismatch.
    const CoreTypePtr captured = userType(3);
    const CoreTypePtr next = userType(4, {}, NULLABLE);
    return {.captureTypes = {captured},
            .captureLocals = {0},
            .parameters = {parameter("next", next, 1)},
            .returnType = special(CoreType::SpecialKind::VOID),
            .locals = {local(0, captured, Kind::CAPTURE), local(1, next, Kind::PARAMETER)},
            .body = block(1)};
}

// One row of the table. build makes new fields on each call, so a change made for one case cannot
// leak into another; expected is "ok" or the full error text.
struct AbiCase {
    const char* name;
    std::function<Callable::Fields()> build;
    std::string expected;
};

// Several rows break more than one rule on purpose, so their expected texts also fix the order of
// the checks. A null capture type is reported before the null return type set beside it. Two
// capture types against one binding are reported although the table of locals has been emptied
// too. With an empty table, a parameter bound to local 0 fails the range check before the missing
// receiver is noticed. Reordering the checks in Callable::make can therefore fail rows even if
// every rule is kept.
TEST(CallableAbi, WorkedExamplesAndTheirBrokenVariants) {
    // Some rows repair one rule in order to reach another. The method with an empty table also
    // drops its parameter and reified bindings, since either would fail the range check first. The
    // lambda whose reified type is bound to the capture's local gains a type parameter, so that
    // the counts agree, 1 and 1, and the overlap is what is reported. The function with a receiver
    // local has it at index 3 behind a variable, which shows that the search does not stop at
    // local 0. The last row shows that VARIABLE and ITERATOR locals need no binding.
    const std::vector<AbiCase> cases = {
        {"generic method", genericMethod, "ok"},
        {"capturing lambda", capturingLambda, "ok"},
        {"function without anything", [] { return Callable::Fields{.returnType = stringType(), .body = block(1)}; }, "ok"},
        {"present but null receiver", [] { auto f = genericMethod(); f.receiverType = CoreTypePtr(); return f; },
         "MissingValueError: receiverType"},
        {"built-in receiver", [] { auto f = genericMethod(); f.receiverType = stringType(); return f; },
         "ArgumentError: method receiver must be a user-declared type"},
        {"nullable receiver argument", [] { auto f = genericMethod(); f.receiverType = userType(0, {parameterType(0, NULLABLE)}); return f; },
         "ArgumentError: receiver type arguments must map directly to leading type parameters"},
        {"own type parameters from 0", [] { auto f = genericMethod(); f.typeParameters = {typeParameter(0)}; return f; },
         "ArgumentError: core type parameters must be dense and ordered"},
        {"absent capture type", [] { auto f = capturingLambda(); f.captureTypes = {nullptr}; f.returnType = nullptr; return f; },
         "MissingValueError"},
        {"absent parameter", [] { auto f = capturingLambda(); f.parameters.push_back(CoreCallableParameter()); return f; },
         "MissingValueError"},
        {"no return type", [] { auto f = capturingLambda(); f.returnType = nullptr; return f; }, "MissingValueError: returnType"},
        {"absent local", [] { auto f = capturingLambda(); f.locals.push_back(CoreLocal()); return f; }, "MissingValueError"},
        {"two capture types, one local",
         [] { auto f = capturingLambda(); f.captureTypes.push_back(userType(3)); f.locals = {}; return f; },
         "ArgumentError: capture types and local bindings must have equal size"},
        {"locals 0, 2", [] { auto f = capturingLambda(); f.locals[1] = local(2, userType(4, {}, NULLABLE), Kind::PARAMETER); return f; },
         "ArgumentError: core locals must be dense and ordered"},
        {"parameter one past the end", [] { auto f = capturingLambda(); f.parameters[0] = parameter("next", userType(4, {}, NULLABLE), 2); return f; },
         "ArgumentError: callable local binding is outside its local table"},
        {"capture -1", [] { auto f = capturingLambda(); f.captureLocals = {-1}; return f; },
         "ArgumentError: callable local binding is outside its local table"},
        {"reified -1", [] { auto f = genericMethod(); f.reifiedTypeLocals = {-1}; return f; },
         "ArgumentError: callable local binding is outside its local table"},
        {"method with empty table", [] { auto f = genericMethod(); f.parameters = {}; f.reifiedTypeLocals = {}; f.locals = {}; return f; },
         "ArgumentError: methods require receiver local zero"},
        {"method with empty table and a parameter in local 0",
         [] { auto f = genericMethod(); f.parameters = {parameter("value", parameterType(0), 0)}; f.reifiedTypeLocals = {}; f.locals = {}; return f; },
         "ArgumentError: callable local binding is outside its local table"},
        {"method whose local 0 is a parameter",
         [] { auto f = genericMethod(); f.locals[0] = local(0, f.locals[0].type(), Kind::PARAMETER); return f; },
         "ArgumentError: methods require receiver local zero"},
        {"function with a receiver local",
         [] { auto f = capturingLambda(); f.locals.push_back(local(2, userType(3), Kind::VARIABLE)); f.locals.push_back(local(3, userType(3), Kind::RECEIVER)); return f; },
         "ArgumentError: functions cannot declare a receiver local"},
        {"two receiver locals",
         [] { auto f = genericMethod(); f.locals.push_back(local(3, f.locals[0].type(), Kind::RECEIVER)); return f; },
         "ArgumentError: callables cannot declare multiple receiver locals"},
        {"reified count differs", [] { auto f = genericMethod(); f.reifiedTypeLocals = {}; return f; },
         "ArgumentError: callable type parameters do not match reified parameters"},
        {"receiver local differs in nullability",
         [] { auto f = genericMethod(); f.locals[0] = local(0, userType(0, {parameterType(0)}, NULLABLE), Kind::RECEIVER); return f; },
         "ArgumentError: receiver local does not match the receiver ABI type"},
        {"two parameters in local 1",
         [] { auto f = genericMethod(); f.parameters.push_back(parameter("other", parameterType(0), 1)); return f; },
         "ArgumentError: parameter local bindings must be unique"},
        {"capture bound to a parameter's local",
         [] { auto f = capturingLambda(); f.captureLocals = {1}; return f; },
         "ArgumentError: capture and parameter local bindings overlap"},
        {"reified bound to a capture's local",
         [] { auto f = capturingLambda(); f.typeParameters = {typeParameter(0)}; f.reifiedTypeLocals = {0}; return f; },
         "ArgumentError: parameter and reified local bindings overlap"},
        {"parameter local of another type",
         [] { auto f = genericMethod(); f.parameters[0] = parameter("value", stringType(), 1); return f; },
         "ArgumentError: parameter local does not match its ABI type"},
        {"capture local of another kind",
         [] { auto f = capturingLambda(); f.locals[0] = local(0, userType(3), Kind::VARIABLE); return f; },
         "ArgumentError: capture local does not match its ABI type"},
        {"capture local of another type",
         [] { auto f = capturingLambda(); f.locals[0] = local(0, userType(4), Kind::CAPTURE); return f; },
         "ArgumentError: capture local does not match its ABI type"},
        {"reified local not dynamic",
         [] { auto f = genericMethod(); f.locals[2] = local(2, stringType(), Kind::REIFIED_TYPE); return f; },
         "ArgumentError: reified type binding must reference a reified local"},
        {"extra reified local",
         [] { auto f = genericMethod(); f.locals.push_back(local(3, dynamic(), Kind::REIFIED_TYPE)); return f; },
         "ArgumentError: reified local is absent from the callable ABI"},
        {"extra parameter local",
         [] { auto f = genericMethod(); f.locals.push_back(local(3, stringType(), Kind::PARAMETER)); return f; },
         "ArgumentError: parameter local is absent from the callable ABI"},
        {"extra capture local",
         [] { auto f = capturingLambda(); f.locals.push_back(local(2, stringType(), Kind::CAPTURE)); return f; },
         "ArgumentError: capture local is absent from the callable ABI"},
        {"extra variable and iterator locals",
         [] { auto f = capturingLambda(); f.locals.push_back(local(2, stringType(), Kind::VARIABLE)); f.locals.push_back(local(3, dynamic(), Kind::ITERATOR)); return f; },
         "ok"},
    };
    for (const auto& c : cases) {
        // The fields are built inside the lambda, so an error raised while preparing them is also
        // turned into text and shown with the name of the case.
        EXPECT_EQ(outcome([&] { return Callable::make(c.build()); }), c.expected) << c.name;
    }
}

// The number of reified locals must be the receiver's type arguments plus the callable's own type
// parameters, here 2 + 1 = 3. The callable's own parameter has index 2 because the receiver takes
// 0 and 1.
TEST(CallableAbi, TwoFixedAndOneOwnTypeParameterNeedThreeReifiedLocals) {
    const CoreTypePtr receiver = userType(0, {parameterType(0), parameterType(1)});
    Callable::Fields fields{.receiverType = receiver,
                            .typeParameters = {typeParameter(2)},
                            .reifiedTypeLocals = {1, 2, 3},
                            .returnType = stringType(),
                            .locals = {local(0, receiver, Kind::RECEIVER), local(1, dynamic(), Kind::REIFIED_TYPE),
                                       local(2, dynamic(), Kind::REIFIED_TYPE), local(3, dynamic(), Kind::REIFIED_TYPE)},
                            .body = block(1)};
    // fields is passed as a named object, not moved, so it is still complete when it is altered
    // for the second call.
    EXPECT_EQ(outcome([&] { return Callable::make(fields); }), "ok");
    fields.reifiedTypeLocals = {1, 2};
    // Local 3 goes together with its binding. Left in the table it would be a reified local that
    // no binding names, which breaks a rule of its own; now the count, 2 against 3, is the one
    // mismatch.
    fields.locals.pop_back();
    EXPECT_EQ(outcome([&] { return Callable::make(fields); }),
              "ArgumentError: callable type parameters do not match reified parameters");
}

TEST(CallableAbi, CallableKeepsItsComponents) {
    const auto method = Callable::make(genericMethod());
    EXPECT_EQ(method->kind(), CoreDefinition::Kind::Callable);
    EXPECT_EQ(method->reifiedTypeLocals(), std::vector<std::int32_t>{2});
    // The two callables come from separate builds, so the stars and the equality compare contents
    // and not identity.
    EXPECT_EQ(*method, *Callable::make(genericMethod()));
    EXPECT_NE(*method, *Callable::make(capturingLambda()));
    // rfind with start position 0 can match only at the beginning, so this tests a prefix. It pins
    // the receiver being printed as a present optional, without spelling out the whole text.
    EXPECT_EQ(method->toString().rfind("Callable[receiverType=Optional[Declared[", 0), 0u);
    EXPECT_NE(method->toString().find("locals=[CoreLocal[index=0, type="), std::string::npos);
}

}  // namespace
}  // namespace vesk::core
