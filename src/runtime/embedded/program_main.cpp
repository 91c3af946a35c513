// The `main` of an executable made with vesk_add_program: it runs the program
// it carries through the process entry, as `veskc run` runs a program from its
// texts. The prepared program is not released at the end: the process end frees it.
#include "platform/host/host_platform.hpp"
#include "runtime/embedded/carried_program.hpp"
#include "runtime/native_application_main.hpp"

int main(int argc, char** argv) {
    const vesk::runtime::NativeApplicationProgram program = vesk::runtime::carriedProgram();
    vesk::runtime::NativeApplicationMain::endProcess(vesk::runtime::NativeApplicationMain::main(
        program, argc, argv, vesk::platform::host::HostPlatform::standard()));
}
