// The `main` of a program that calls host classes through the generated
// bindings, over the binding runtime of the generated binding table.
#include "bindings/binding_linkage.hpp"
#include "carried_program.hpp"

int main(int argc, char** argv) {
    return vesk::testing::runCarriedProgram(std::make_shared<const vesk::generated::binding::BindingLinkage>(), argc,
                                            argv);
}
