// The `main` of an executable that carries a program using the component
// library: the process's main thread is the UI thread, the Vesk run has a
// thread of its own (generated/kit_program_run.hpp).
#include <QApplication>

#include "generated/kit_program_run.hpp"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    return vesk::generated::runKitProgram(application, argc, argv);
}
