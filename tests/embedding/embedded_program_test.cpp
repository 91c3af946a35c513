#include <iostream>

#include "core/artifact/artifact_error.hpp"
#include "core/artifact/artifact_reader.hpp"
#include "core/artifact/embedded_program.hpp"

// An executable with the fixture program embedded: it reads the program from
// its own image, not from a file.
int main() {
    try {
        const vesk::core::CoreProgramArtifact program = vesk::core::readProgramArtifact(vesk::core::embeddedProgram());
        const std::size_t groups = program.store().program().groups().size();
        if (groups != 5 || vesk::core::embeddedProgramEntry() != "app.isEven") {
            std::cerr << "embedded program: " << groups << " groups, entry " << vesk::core::embeddedProgramEntry()
                      << "\n";
            return 1;
        }
        std::cout << "embedded program: " << vesk::core::embeddedProgram().size() << " bytes, " << groups
                  << " groups\n";
        return 0;
    } catch (const vesk::core::CoreArtifactError& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
}
