/*
 * Checks how closure values are made and how they answer the general value functions: equality,
 * hash, copy, run-time type, size and text form. The fixture's parts() supplies a complete set of
 * components, which a test may alter before handing it to ClosureValue::make, where required
 * components are checked. A closure is compared by identity and shared on copying, and it carries
 * a cache of host adapters keyed by interface type.
 */
#include <gtest/gtest.h>

#include <typeinfo>

#include "base/failure.hpp"
#include "test_support.hpp"
#include "truffle/nodes/closure.hpp"
#include "truffle/nodes/runtime_text.hpp"
#include "truffle/nodes/type_values.hpp"
#include "truffle/value_builders.hpp"
#include "truffle/values/runtime_values.hpp"
#include "support/failures.hpp"

namespace vesk::truffle::testing {
namespace {

using namespace vesk::testing;
using RuntimeValues::ClosureValue;
using RuntimeValues::HostAdapters;

// The fixed name is what the text form test expects after "target=". The value returned by call is
// not checked by these tests.
class NamedTarget final : public CallTarget {
public:
    [[nodiscard]] Value call(const CallArguments&) const override { return Value::ofInteger(0); }
    [[nodiscard]] std::string toString() const override { return "lambda"; }
};

// (Integer) -> String
core::CoreTypePtr functionType() {
    // The result type is passed first and the parameter types second, the reverse of the order in
    // which the signature is read.
    return core::CoreType::Function::make(RuntimeValues::RuntimeTypes::stringType().shared(),
                                          {RuntimeValues::RuntimeTypes::integerType().shared()},
                                          core::CoreNullability::NON_NULL);
}

class ClosureValueTest : public ::testing::Test {
protected:
    // Returns a new set by value, so a test can clear or replace a component without touching
    // other closures. Target and annotations are the fixture's shared objects, which means two
    // closures made from equal captures differ only in identity.
    ClosureValue::Parts parts(std::vector<Value> captures = {}) const {
        return ClosureValue::Parts{.target = target_,
                                   .sourceDeclaration = kit_.occurrence(),
                                   .receiver = Value(),
                                   .captures = std::move(captures),
                                   .receiverTypeArguments = {},
                                   .reifiedArguments = {},
                                   .functionType = functionType(),
                                   .annotations = annotations_};
    }

    TreeKit kit_;
    // Kept as a member so a test can check that a closure hands back this very object.
    std::shared_ptr<const execution::AnnotationRuntime> annotations_ = std::make_shared<NoAnnotations>();
    std::shared_ptr<const CallTarget> target_ = std::make_shared<NamedTarget>();
};

TEST_F(ClosureValueTest, EqualOnlyToItselfAndSharedByCopy) {
    const Value first = ClosureValue::make(parts({integer(1)}));
    const Value second = ClosureValue::make(parts({integer(1)}));
    EXPECT_EQ(first.kind(), RuntimeValues::ValueKind::Closure);
    EXPECT_TRUE(RuntimeValues::equal(first, first));
    // Both closures have the same parts, so a comparison by content would wrongly call them equal.
    EXPECT_FALSE(RuntimeValues::equal(first, second));
    EXPECT_EQ(RuntimeValues::hash(first), RuntimeValues::hash(first));

    const Value copied = RuntimeValues::copy(first);
    EXPECT_TRUE(copied.sameReference(first));
    EXPECT_TRUE(RuntimeValues::equal(copied, first));

    // A list holding the closure is copied; the closure inside is shared.
    const Value holder = list({first});
    // The copy is a different list object but still equal, because lists compare their elements
    // and the closure inside is the same one. Lists holding two separately made closures are
    // therefore unequal.
    const Value holderCopy = RuntimeValues::copy(holder);
    EXPECT_NE(holderCopy.heap(), holder.heap());
    EXPECT_TRUE(RuntimeValues::equal(holderCopy, holder));
    EXPECT_FALSE(RuntimeValues::equal(list({first}), list({second})));
}

TEST_F(ClosureValueTest, RunTimeTypeIsTheFunctionTypeAndItHasNoSize) {
    const Value closure = ClosureValue::make(parts());
    EXPECT_EQ(RuntimeValues::runtimeType(closure), RuntimeValues::RuntimeType::of(functionType()));
    EXPECT_EQ(RuntimeValues::runtimeType(closure)->toString(), functionType()->toString());
    const auto failure = failureOf<base::StateError>([&] { static_cast<void>(RuntimeValues::size(closure)); });
    // Stops the test if nothing was thrown, because the next line dereferences the result.
    ASSERT_TRUE(failure);
    EXPECT_STREQ(failure->what(), "value has no size");
    // A closure's type is a function type, so asking for a built-in type fails in the same way as
    // asking for a size.
    EXPECT_THROW(static_cast<void>(RuntimeValues::builtinType(closure)), base::StateError);
}

TEST_F(ClosureValueTest, KeepsItsOwnArrays) {
    std::vector<Value> captures{list({integer(1)})};
    // The vector is passed by value, so the parts hold their own copy before they are moved into
    // the closure. Changing an element or growing the original afterwards must not reach the
    // closure.
    ClosureValue::Parts made = parts(captures);
    const Value closure = ClosureValue::make(std::move(made));
    captures[0] = integer(2);
    captures.push_back(integer(3));
    // The reference points into the closure's own object, so closure has to stay alive while held
    // is used.
    const ClosureValue& held = *asClosure(closure);
    ASSERT_EQ(held.captures().size(), 1U);
    EXPECT_TRUE(RuntimeValues::equal(held.captures()[0], list({integer(1)})));
}

TEST_F(ClosureValueTest, RequiredComponentsAndAnnotations) {
    // Returns the message of the failure, which is just the name of the absent component, or a
    // marker when the closure was made. It takes the parts by value because make consumes them.
    const auto missing = [](ClosureValue::Parts made) -> std::string {
        try {
            static_cast<void>(ClosureValue::make(std::move(made)));
        } catch (const base::MissingValueError& failure) {
            return failure.what();
        }
        return "<made>";
    };
    // One component is removed at a time from an otherwise complete set, so the name reported can
    // only stem from that removal.
    ClosureValue::Parts noTarget = parts();
    noTarget.target = nullptr;
    EXPECT_EQ(missing(std::move(noTarget)), "target");
    ClosureValue::Parts noType = parts();
    noType.functionType = nullptr;
    EXPECT_EQ(missing(std::move(noType)), "functionType");
    ClosureValue::Parts noAnnotations = parts();
    noAnnotations.annotations = nullptr;
    EXPECT_EQ(missing(std::move(noAnnotations)), "annotations");

    // A host-made function (no declaration) may lack them, but then cannot answer.
    ClosureValue::Parts hostMade = parts();
    hostMade.sourceDeclaration = std::nullopt;
    hostMade.annotations = nullptr;
    const Value host = ClosureValue::make(std::move(hostMade));
    // Making the closure succeeds; the failure comes only when the annotations are asked for, and
    // as a different exception type from that of a missing component.
    const auto failure = failureOf<base::ArgumentError>([&] { static_cast<void>(asClosure(host)->annotations()); });
    ASSERT_TRUE(failure);
    EXPECT_STREQ(failure->what(), "host function has no Vesk metadata");
    const Value declared = ClosureValue::make(parts());
    // The addresses are compared to show that the closure refers to the supplied object and not to
    // a copy.
    EXPECT_EQ(&asClosure(declared)->annotations(), annotations_.get());
    // The receiver here is an empty value, yet the closure does not count as unbound.
    EXPECT_FALSE(asClosure(declared)->unbound());
}

TEST_F(ClosureValueTest, AdapterCacheCallsTheFactoryOncePerInterface) {
    const Value closure = ClosureValue::make(parts());
    HostAdapters& adapters = asClosure(closure)->adapters();
    int calls = 0;
    // Each call returns a newly allocated int, so comparing pointers tells a cached adapter from a
    // new one, and the counter confirms how often the factory ran.
    const HostAdapters::Factory factory = [&](const std::type_info&) {
        ++calls;
        return std::make_shared<int>(calls);
    };
    const HostAdapters::Adapter first = adapters.get(typeid(int), factory);
    EXPECT_EQ(adapters.get(typeid(int), factory), first);
    EXPECT_EQ(calls, 1);
    // The interface type is the key: another type calls the same factory again and gets its own
    // adapter.
    EXPECT_NE(adapters.get(typeid(long), factory), first);
    EXPECT_EQ(calls, 2);

    // A failing factory stores nothing; the next request asks again.
    const HostAdapters::Factory failing = [](const std::type_info&) -> HostAdapters::Adapter {
        throw base::StateError(std::string("no adapter"));
    };
    EXPECT_THROW(static_cast<void>(adapters.get(typeid(double), failing)), base::StateError);
    // The count is still two, for int and long; the failed request for double left no entry that
    // would block the next attempt.
    EXPECT_EQ(adapters.size(), 2U);
    EXPECT_NE(adapters.get(typeid(double), factory), nullptr);
}

TEST_F(ClosureValueTest, TextFormNamesEveryComponent) {
    // The components differ from the defaults so that the text shows them: captures and the
    // receiver appear as bare text without quotes, and the unused adapter cache prints a count of
    // zero.
    ClosureValue::Parts made = parts({integer(7), text("s")});
    made.receiver = text("R");
    made.reifiedArguments = {TypeValues::of(RuntimeValues::RuntimeTypes::longType().shared())};
    const Value closure = ClosureValue::make(std::move(made));
    const std::string expected = "Closure[target=lambda, sourceDeclaration=" + kit_.occurrence().toString() +
                                 ", unbound=false, receiver=R, captures=[7, s], receiverTypeArguments=[]"
                                 ", reifiedArguments=[" +
                                 RuntimeValues::RuntimeTypes::longType()->toString() +
                                 "], functionType=" + functionType()->toString() +
                                 ", annotations=AnnotationRuntime, adapters=HostAdapters[adapters=0]]";
    EXPECT_EQ(closureText(*asClosure(closure)), expected);
    // The general text function has to give the same form as closureText; it returns UTF-16, hence
    // the conversion.
    EXPECT_EQ(base::utf16ToUtf8(RuntimeText::textOf(closure)), expected);
}

TEST_F(ClosureValueTest, OtherValuesAreNoClosures) {
    EXPECT_EQ(asClosure(Value()), nullptr);
    EXPECT_EQ(asClosure(text("f")), nullptr);
    // A value that describes a function type is still a type value, so it yields null just as the
    // empty value and the string do.
    EXPECT_EQ(asClosure(TypeValues::of(functionType())), nullptr);
}

}  // namespace
}  // namespace vesk::truffle::testing
