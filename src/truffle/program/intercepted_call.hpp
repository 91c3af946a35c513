#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/core_type.hpp"
#include "core/definition.hpp"
#include "core/definition_id.hpp"
#include "truffle/nodes/call_target.hpp"
#include "truffle/nodes/function_root.hpp"
#include "truffle/nodes/method_dispatch.hpp"

namespace vesk::truffle {

class ProgramAnnotationRuntime;

// The call target of a function or method whose declaration or parameters
// carry interceptor annotations: it runs them around its root
// (docs/interpreter.md, "Interceptors"). Each call makes the interceptor
// objects anew from their recorded values.
class InterceptedCall final : public CallTarget, public std::enable_shared_from_this<InterceptedCall> {
public:
    // The slots of the std.annotation protocol methods it calls.
    struct Protocol {
        core::DefinitionId functionBefore;
        core::DefinitionId functionAround;
        core::DefinitionId functionAfter;
        core::DefinitionId parameterBefore;
        core::DefinitionId parameterAfter;
    };
    struct Parts {
        std::shared_ptr<const FunctionRootNode> root;
        const core::CoreDefinition::Callable* callable;  // the definition, as the program holds it
        core::DefinitionId declaration;
        core::DefinitionOccurrenceId occurrence;
        // Where the parameters start in the argument array (after the receiver).
        std::size_t firstParameter;
        Protocol protocol;
        std::shared_ptr<const ProgramAnnotationRuntime> annotations;
    };

    explicit InterceptedCall(Parts parts);

    [[nodiscard]] RuntimeValues::Value call(const CallArguments& arguments) const override;
    [[nodiscard]] std::string toString() const override { return root_->toString(); }

private:
    struct Applied {
        core::DefinitionId annotation;
        std::vector<core::CoreAnnotationValue> values;
    };

    [[nodiscard]] RuntimeValues::Value function(const CallArguments& arguments) const;
    [[nodiscard]] RuntimeValues::Value make(const Applied& interceptor, execution::ExecutionState& state) const;
    [[nodiscard]] RuntimeValues::Value dispatch(const MethodDispatchNode& method, execution::ExecutionState& state,
                                                const RuntimeValues::Value& interceptor,
                                                std::vector<RuntimeValues::Value> arguments,
                                                std::span<const RuntimeValues::Value> typeArguments = {}) const;

    const std::shared_ptr<const FunctionRootNode> root_;
    const core::DefinitionId declaration_;
    const core::DefinitionOccurrenceId occurrence_;
    const std::size_t firstParameter_;
    const std::shared_ptr<const ProgramAnnotationRuntime> annotations_;
    core::CoreTypePtr functionType_;
    core::CoreTypePtr returnType_;
    std::vector<Applied> function_;
    // Per parameter, in order: its name, declared type and interceptors.
    struct Parameter {
        std::string name;
        core::CoreTypePtr type;
        std::vector<Applied> interceptors;
    };
    std::vector<Parameter> parameters_;
    const std::unique_ptr<const MethodDispatchNode> functionBefore_;
    const std::unique_ptr<const MethodDispatchNode> functionAround_;
    const std::unique_ptr<const MethodDispatchNode> functionAfter_;
    const std::unique_ptr<const MethodDispatchNode> parameterBefore_;
    const std::unique_ptr<const MethodDispatchNode> parameterAfter_;
};

}  // namespace vesk::truffle
