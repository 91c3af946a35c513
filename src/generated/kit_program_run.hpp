#pragma once

#include <QApplication>

namespace vesk::generated {

// Runs the carried program that uses the component library: `application`'s
// thread (the caller's) is the UI thread and runs its event loop, the Vesk run
// has a thread of its own, whose calls of the component library run on the UI
// thread while it waits (docs/ui-toolkit.md, "The UI thread of a program").
// The loop ends with the run; what the run let go of last is delivered before
// this returns the run's exit status. `argv[1..argc)` are the program's
// arguments.
[[nodiscard]] int runKitProgram(QApplication& application, int argc, char** argv);

}  // namespace vesk::generated
