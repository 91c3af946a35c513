// The `main` of an executable that carries a program calling host classes of
// the binding call table: as the plain program main, with the generated
// binding table's linkage in place of none.
#include <memory>

#include "bindings/binding_linkage.hpp"
#include "platform/host/host_platform.hpp"
#include "runtime/embedded/carried_program.hpp"
#include "runtime/native_application_main.hpp"

int main(int argc, char** argv) {
    const vesk::runtime::NativeApplicationProgram program =
        vesk::runtime::carriedProgram(std::make_shared<const vesk::generated::binding::BindingLinkage>());
    vesk::runtime::NativeApplicationMain::endProcess(vesk::runtime::NativeApplicationMain::main(
        program, argc, argv, vesk::platform::host::HostPlatform::standard()));
}
