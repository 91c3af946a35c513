// The `main` of an executable that carries a program using the component
// library: the process's main thread is the UI thread and runs the event loop
// of the application object, and the Vesk run has a thread of its own, whose
// calls of the component library run on the UI thread while it waits
// (docs/ui-toolkit.md, "The UI thread of a program").
#include <memory>
#include <thread>

#include <QApplication>
#include <QEvent>
#include <QMetaObject>

#include "bindings/binding_linkage.hpp"
#include "platform/host/host_platform.hpp"
#include "runtime/embedded/carried_program.hpp"
#include "runtime/native_application_main.hpp"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    int status = 1;
    std::thread run([&status, &application, argc, argv] {
        status = vesk::runtime::NativeApplicationMain::main(
            vesk::runtime::carriedProgram(std::make_shared<const vesk::generated::binding::BindingLinkage>()), argc,
            argv, vesk::platform::host::HostPlatform::standard());
        // Queued: the loop may not have started yet when a short run ends.
        static_cast<void>(
            QMetaObject::invokeMethod(&application, [] { QCoreApplication::exit(); }, Qt::QueuedConnection));
    });
    QApplication::exec();
    run.join();
    // What the run let go of last: links and closes queued for the UI
    // thread, then the widgets no parent owns.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return status;
}
