/*
 * Wraps a C++ callable as a closure value, so that guest calls reach host code through the
 * ordinary call target path. The closure is given no captures, receiver or reified arguments.
 */
#include "truffle/nodes/host_function.hpp"

#include <memory>
#include <utility>

#include "truffle/values/closure_value.hpp"

namespace vesk::truffle {
namespace {

class HostFunctionTarget final : public CallTarget {
public:
    HostFunctionTarget(std::string name, HostFunctionBody body) : name_(std::move(name)), body_(std::move(body)) {}

    [[nodiscard]] RuntimeValues::Value call(const CallArguments& arguments) const override {
        // Only the values are passed on; a body that needs the execution state must capture it
        // itself.
        return body_(arguments.values);
    }
    [[nodiscard]] std::string toString() const override { return "HostFunction[" + name_ + "]"; }

private:
    const std::string name_;
    const HostFunctionBody body_;
};

}  // namespace

RuntimeValues::Value hostFunction(std::string name, const core::CoreTypePtr& functionType, HostFunctionBody body) {
    return RuntimeValues::ClosureValue::make(
        {.target = std::make_shared<const HostFunctionTarget>(std::move(name), std::move(body)),
         .sourceDeclaration = std::nullopt,
         .receiver = {},
         .captures = {},
         .receiverTypeArguments = {},
         .reifiedArguments = {},
         .functionType = functionType,
         .annotations = nullptr});
}

const core::CoreTypePtr& voidActionType() {
    // Built on the first call and shared by later ones, so the returned reference stays valid
    // after the call.
    static const core::CoreTypePtr type = core::CoreType::Function::make(
        core::CoreType::Special::make(core::CoreType::SpecialKind::VOID), {}, core::CoreNullability::NON_NULL);
    return type;
}

}  // namespace vesk::truffle
