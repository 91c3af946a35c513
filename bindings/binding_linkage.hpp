#pragma once

#include <memory>
#include <string>

#include "runtime/native_application_program.hpp"

namespace vesk::generated::binding {

// The process's host binding runtime over the generated binding table: the
// host classes of the host library stand-ins and of the component library in
// one application class space, with no application call table yet.
class BindingLinkage final : public runtime::HostBindingLinkage {
public:
    [[nodiscard]] std::shared_ptr<execution::JarBindingRuntime> closedWorld() const override;
    [[nodiscard]] std::string toString() const override { return "BindingLinkage"; }
};

}  // namespace vesk::generated::binding
