#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "abi/builtin_contracts.hpp"
#include "bridge/host_call_intrinsics.hpp"
#include "runtime/probe_program.hpp"
#include "truffle/intrinsics/standard_intrinsics.hpp"

// Every operation that the module tree's texts or a built-in member declares
// is bound: an intrinsic call the checker accepts never ends a run with
// "runtime intrinsic operation is not supported yet".
namespace vesk::runtime {
namespace {

using abi::IntrinsicId;

// The operations the built-in types declare: members, constructors,
// collection literals, iteration and indexing.
std::set<IntrinsicId> builtinOperations() {
    std::set<IntrinsicId> ids;
    const auto addMembers = [&](const auto& members) {
        for (const auto& member : members) {
            ids.insert(member.intrinsic());
            if (member.writeIntrinsic()) {
                ids.insert(*member.writeIntrinsic());
            }
        }
    };
    for (const auto& type : abi::BuiltinContracts::instance().types()) {
        addMembers(type.members());
        addMembers(type.typeMembers());
        if (type.constructor()) {
            ids.insert(type.constructor()->intrinsic());
        }
        if (type.collectionLiteral()) {
            ids.insert(*type.collectionLiteral());
        }
        if (type.iterable()) {
            ids.insert(type.iterable()->intrinsic());
        }
    }
    return ids;
}

TEST(IntrinsicCoverage, EveryDeclaredOperationIsBound) {
    std::set<IntrinsicId> declared = builtinOperations();
    for (const IntrinsicId id : probe::compileProbe("fun main() {\n}\n").intrinsics) {
        declared.insert(id);
    }
    // As a program is prepared: the standard set and the host calls.
    truffle::IntrinsicRegistry registry = truffle::standardIntrinsics();
    bridge::registerHostCallIntrinsics(registry);
    std::string missing;
    for (const IntrinsicId id : declared) {
        if (!registry.contains(id)) {
            missing += std::string(abi::name(id)) + "\n";
        }
    }
    EXPECT_EQ(missing, "");
}

}  // namespace
}  // namespace vesk::runtime
