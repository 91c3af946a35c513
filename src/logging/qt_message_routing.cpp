#include "logging/qt_message_routing.hpp"

#include <QtCore/QtGlobal>
#include <QtCore/QString>
#include <cstring>
#include <string>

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

void route(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const LogLevel level = levelOf(type);
    if (!DependencyLogs::enabled(level)) {
        return;
    }
    const char* category = context.category;
    const std::string loggerName =
        category == nullptr || std::strcmp(category, "default") == 0 ? std::string("qt") : std::string(category);
    DependencyLogs::write(level, loggerName, message.toStdString(), nullptr);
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
