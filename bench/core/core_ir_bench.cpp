// Speed of the operations other layers lean on: types as hash-map keys,
// substitution, and rebuilding a callable through its ABI checks.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "core/core_type.hpp"
#include "core/definition.hpp"
#include "core/expression.hpp"

namespace vesk::core {
namespace {

// Builds a few core types by hand and times three operations on them: finding one in a hash map,
// substituting its parameter, and making a callable. The two helpers compose types for the
// benchmarks, nested() by calling builtin(). Inputs are built before each timed loop, so
// construction of the operands stays out of the figures.
CoreTypePtr builtin(const std::string& name, std::vector<CoreTypePtr> arguments = {}) {
    return CoreType::Declared::make(CoreTypeConstructor::Builtin::make(BuiltinTypeId(name)), std::move(arguments),
                                    CoreValueCategory::VALUE, CoreNullability::NON_NULL);
}

// Map<String, List<Pair<Integer, p0>>>
CoreTypePtr nested(std::int32_t parameter) {
    // The parameter sits at the deepest point, so nested(0) and nested(1) differ only in that last
    // leaf.
    return builtin("std.core.Map",
                   {builtin("std.core.String"),
                    builtin("std.core.List", {builtin("std.core.Pair", {builtin("std.core.Integer"),
                                                                         CoreType::Parameter::make(parameter, CoreNullability::NON_NULL)})})});
}

void TypeMapLookup(benchmark::State& state) {
    std::unordered_map<CoreTypePtr, int, CoreTypeHash, CoreTypeEqual> index;
    for (int i = 0; i < 1000; ++i) {
        index.emplace(nested(i), i);
    }
    // 500 lies within the keys 0 to 999, so this measures a hit, not a miss.
    const CoreTypePtr probe = nested(500);  // equal to a key, not the same object
    for (auto _ : state) {
        benchmark::DoNotOptimize(index.find(probe));
    }
}
BENCHMARK(TypeMapLookup);

void Substitute(benchmark::State& state) {
    const CoreTypePtr type = nested(0);
    const CoreTypePtr replacement = builtin("std.core.Long");
    // Ignores the parameter index, so p0 becomes Long and the result is Map<String,
    // List<Pair<Integer, Long>>>. It captures by reference, so replacement must outlive it.
    const CoreType::Substitutions substitutions = [&](std::int32_t) { return replacement; };
    for (auto _ : state) {
        benchmark::DoNotOptimize(type->substitute(substitutions));
    }
}
BENCHMARK(Substitute);

// A method with `locals` parameters, as the rewriter rebuilds one.
void RebuildCallable(benchmark::State& state) {
    const auto count = static_cast<std::int32_t>(state.range(0));
    const CoreTypePtr receiver = CoreType::Declared::make(
        CoreTypeConstructor::User::make(DefinitionReference::RecursiveMember::make(0)), {}, CoreValueCategory::IDENTITY,
        CoreNullability::NON_NULL);
    const CoreTypePtr integer = builtin("std.core.Integer");
    CoreDefinition::Callable::Fields fields{.receiverType = receiver, .returnType = integer,
                                            .body = CoreBlock::make({.nodeIndex = 1})};
    // The receiver takes local 0, which is why parameters count from 1: with 8 parameters there
    // are 9 locals.
    fields.locals.push_back(CoreLocal({0, receiver, CoreLocal::Kind::RECEIVER}));
    for (std::int32_t i = 1; i <= count; ++i) {
        fields.parameters.push_back(CoreCallableParameter({.name = "p" + std::to_string(i), .type = integer, .localIndex = i}));
        fields.locals.push_back(CoreLocal({i, integer, CoreLocal::Kind::PARAMETER}));
    }
    for (auto _ : state) {
        // Passed without a move, since the next iteration needs the same fields.
        benchmark::DoNotOptimize(CoreDefinition::Callable::make(fields));
    }
    state.SetComplexityN(count);
}
BENCHMARK(RebuildCallable)->Range(1, 256)->Complexity();

}  // namespace
}  // namespace vesk::core
