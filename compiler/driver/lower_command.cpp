/*
 * Compiles the module set that the paths select and reports on the lowered definitions whose text
 * lies at or below those paths. The set is lowered as a whole, so an error in a text outside the
 * paths also ends the command with 1, before it has written anything to `out`.
 */
#include "compiler/driver/lower_command.hpp"

#include <ostream>

#include "base/failure.hpp"
#include "compiler/driver/program_set.hpp"

namespace vesk::compiler {

int runLowerCommand(const CommandLine& line, std::ostream& out, std::ostream& err) {
    const std::optional<ProgramSelection> selection = selectProgram(line.paths, line.modules, err);
    if (!selection) {
        return 1;
    }
    try {
        const std::optional<lower::LoweredProgram> lowered = compileProgram(selection->set, err);
        if (!lowered) {
            return 1;
        }
        std::size_t count = 0;
        for (const lower::LoweredDefinition& definition : lowered->definitions) {
            // A definition belongs to the text its origin's root span points into. Those of other
            // texts are neither printed nor counted, so the total can be smaller than what was
            // lowered, or 0.
            if (!check::pathWithin(definition.origin.rootSpan().source()->path(), selection->selected)) {
                continue;
            }
            ++count;
            if (line.dump) {
                out << core::name(definition.role) << " "
                    << definition.origin.declarationIdentity().value_or(definition.origin.definitionName()) << "\n"
                    << definition.definition->toString() << "\n";
            }
        }
        if (!line.dump) {
            out << "lowered " << count << (count == 1 ? " definition" : " definitions") << "\n";
        }
    } catch (const base::Failure& failure) {
        err << "veskc: internal error while lowering " << selection->set.root << ": " << base::messageOf(failure)
            << "\n";
        return 1;
    }
    return 0;
}

}  // namespace vesk::compiler
