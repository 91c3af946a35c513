#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>

#include "abi/intrinsic_id.hpp"
#include "core/core_type.hpp"
#include "truffle/values/value.hpp"

namespace vesk::execution {
class AnnotationExecution;
class ExecutionContext;
class ExecutionState;
}  // namespace vesk::execution

namespace vesk::truffle {

class Node;

// What an intrinsic operation receives, in the order the call passes it.
struct IntrinsicCall {
    const RuntimeValues::Value& receiver;  // empty when the call has none
    std::span<const RuntimeValues::Value> arguments;
    const core::CoreType* type;  // null when the call has none
    const execution::ExecutionContext* context;
    const Node* location;  // where the operation's failures arise
    execution::AnnotationExecution* annotations;  // null for indexed stores
    execution::ExecutionState* state;  // null for indexed stores
    // The node that called the function this operation runs in, in its
    // caller's frame: null when the host called it or for indexed stores.
    const Node* caller = nullptr;
};

// What an operation does with the values of its arguments.
enum class ArgumentUse : std::uint8_t {
    Kept,  // it may keep or change them: each is a copy (value semantics)
    Read,  // it only reads them while it runs, and runs no guest code while a lent one is in use (a change
           // takes references of its own before its listeners run): a lone argument is lent, not copied
};

// What an operation's plain function answers.
enum class OperationResult : std::uint8_t {
    Own,       // its result
    Receiver,  // nothing: the result is the receiver itself (a builder's append, for chaining), which the caller
               // answers, so a call whose result is dropped takes no reference to it
};

class IntrinsicOperation;
using IntrinsicOperationPtr = std::shared_ptr<const IntrinsicOperation>;

// One built-in operation of the standard library. The dispatchers of the
// standard library provide them; the tree binds each call node to its
// operation when the program is prepared.
class IntrinsicOperation {
public:
    using Function = RuntimeValues::Value (*)(const IntrinsicCall&);

    virtual ~IntrinsicOperation() = default;
    [[nodiscard]] virtual RuntimeValues::Value execute(const IntrinsicCall& call) const = 0;
    // The plain function that execute calls and nothing else, or null. Call
    // nodes bind it when the tree is built and call it directly, one virtual
    // dispatch less per call.
    [[nodiscard]] virtual Function function() const { return nullptr; }
    [[nodiscard]] virtual ArgumentUse argumentUse() const { return ArgumentUse::Kept; }
    // execute answers the receiver for an OperationResult::Receiver operation; function() does not.
    [[nodiscard]] virtual OperationResult result() const { return OperationResult::Own; }
    // An operation of one call node's own, which keeps what it resolves at
    // that site (a host call's linked call) instead of looking it up per
    // call; null when every node shares this one.
    [[nodiscard]] virtual IntrinsicOperationPtr forSite() const { return nullptr; }
};

// An operation made from a plain function.
[[nodiscard]] IntrinsicOperationPtr intrinsicOperation(IntrinsicOperation::Function function,
                                                       ArgumentUse use = ArgumentUse::Kept,
                                                       OperationResult result = OperationResult::Own);

// The operations by id, filled by the dispatchers before the tree is built.
class IntrinsicRegistry {
public:
    // A second operation for one id is refused ("intrinsic operation is
    // already registered: " + the id's name).
    void add(abi::IntrinsicId id, IntrinsicOperationPtr operation);
    // "runtime intrinsic operation is absent: " + the id's name when none.
    [[nodiscard]] const IntrinsicOperationPtr& find(abi::IntrinsicId id) const;
    // The operation a call node binds: `find`'s, or the one it makes for the site.
    [[nodiscard]] IntrinsicOperationPtr forSite(abi::IntrinsicId id) const;
    [[nodiscard]] bool contains(abi::IntrinsicId id) const { return operations_.contains(id); }

private:
    std::unordered_map<abi::IntrinsicId, IntrinsicOperationPtr> operations_;
};

}  // namespace vesk::truffle
