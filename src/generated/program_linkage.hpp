#pragma once

#include <memory>
#include <string>

#include "runtime/native_application_program.hpp"

namespace vesk::generated {

// The host bindings of the program: a binding runtime over the program's
// binding call table (no generated application classes yet).
class ProgramLinkage final : public runtime::HostBindingLinkage {
public:
    [[nodiscard]] std::shared_ptr<execution::JarBindingRuntime> closedWorld() const override;
    [[nodiscard]] std::string toString() const override { return "ProgramLinkage"; }
};

}  // namespace vesk::generated
