/*
 * Turns a caught exception into an error record and, when the log itself throws, into output on
 * standard error. Callers may be inside a catch block, so nothing thrown here reaches them.
 */
#include "ui/component/failure_boundary.hpp"

#include <unistd.h>

#include <string>

#include "execution/text_writer.hpp"
#include "logging/dependency_logger.hpp"

namespace vesk::ui::component {

void reportFailure(FailureSite site, const std::exception_ptr& failure) noexcept {
    static constexpr std::string_view loggerName = "vesk.ui.component";
    static constexpr std::string_view pattern = "Uncaught failure in {}";
    try {
        const logging::DependencyLogger logger{std::string(loggerName)};
        logger.error(pattern, textOf(site), failure);
    } catch (...) {
        // The log itself failed: the last resort is standard error.
        try {
            // The text is built by hand because print takes a finished message. This can throw
            // again, and an exception leaving a noexcept function would end the process.
            const std::string message = logging::formatLogMessage(pattern, {std::string(textOf(site))});
            logging::DependencyLogs::print(*execution::descriptorWriter(STDERR_FILENO), logging::LogLevel::ERROR,
                                           loggerName, message, failure);
        } catch (...) {
            // Nothing is left to report with.
        }
    }
}

}  // namespace vesk::ui::component
