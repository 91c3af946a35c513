#include "logging/qt_message_routing.hpp"

#include <QtCore/QtGlobal>
#include <QtCore/QString>
#include <cstring>
#include <string>
#include <unistd.h>

#include "logging/dependency_logs.hpp"

namespace vesk::logging {
namespace {

// Qt keeps one process-wide handler; the one it had before routing began.
QtMessageHandler previousHandler = nullptr;

LogLevel levelOf(QtMsgType type) noexcept {
    switch (type) {
        case QtDebugMsg: return LogLevel::DEBUG;
        case QtInfoMsg: return LogLevel::INFO;
        case QtWarningMsg: return LogLevel::WARN;
        case QtCriticalMsg:
        case QtFatalMsg: return LogLevel::ERROR;
    }
    return LogLevel::ERROR;
}

// Qt calls this from its own frames, often inside destructors and event
// handlers, so no failure may leave it: a record the destination refuses
// goes to standard error with the failure.
void route(QtMsgType type, const QMessageLogContext& context, const QString& message) noexcept {
    const LogLevel level = levelOf(type);
    const char* category = context.category;
    const std::string loggerName =
        category == nullptr || std::strcmp(category, "default") == 0 ? std::string("qt") : std::string(category);
    const std::string text = message.toStdString();
    try {
        if (DependencyLogs::enabled(level)) {
            DependencyLogs::write(level, loggerName, text, nullptr);
        }
    } catch (...) {
        DependencyLogs::print(*execution::descriptorWriter(STDERR_FILENO), level, loggerName, text,
                              std::current_exception());
    }
}

}  // namespace

QtMessageRouting::QtMessageRouting() {
    previousHandler = qInstallMessageHandler(&route);
}

QtMessageRouting::~QtMessageRouting() {
    qInstallMessageHandler(previousHandler);
    previousHandler = nullptr;
}

}  // namespace vesk::logging
