#include "generated/kit_program_run.hpp"

#include <memory>
#include <thread>

#include <QEvent>
#include <QMetaObject>

#include "bindings/binding_linkage.hpp"
#include "platform/host/host_platform.hpp"
#include "runtime/embedded/carried_program.hpp"
#include "runtime/native_application_main.hpp"

namespace vesk::generated {

int runKitProgram(QApplication& application, int argc, char** argv) {
    int status = 1;
    std::thread run([&status, &application, argc, argv] {
        status = runtime::NativeApplicationMain::main(
            runtime::carriedProgram(std::make_shared<const binding::BindingLinkage>()), argc, argv,
            platform::host::HostPlatform::standard());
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

}  // namespace vesk::generated
