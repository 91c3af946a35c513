// The `main` of an executable made with vesk_add_program: it runs the program
// it carries through the process entry, as `veskc run` runs a program from its
// texts.
#include "platform/host/host_platform.hpp"
#include "runtime/embedded/carried_program.hpp"
#include "runtime/native_application_main.hpp"

int main(int argc, char** argv) {
    return vesk::runtime::NativeApplicationMain::main(vesk::runtime::carriedProgram(), argc, argv,
                                                      vesk::platform::host::HostPlatform::standard());
}
