#include <fstream>
#include <iostream>

#include "compiler/assemble/assembler.hpp"
#include "compiler/assemble/lowered_fixture.hpp"

// Writes the artifact of the tests' lowered fixture to the path given: the
// seed of the reader's fuzzing and the program embedded by the embedding test.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: vesk_fixture_artifact OUTPUT\n";
        return 2;
    }
    const auto bytes = vesk::compiler::assemble::buildArtifact(vesk::compiler::testing::loweredFixture());
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        std::cerr << "vesk_fixture_artifact: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
