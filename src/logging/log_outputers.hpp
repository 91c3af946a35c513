#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "execution/text_writer.hpp"
#include "logging/application_logs.hpp"
#include "logging/rolling_log_file.hpp"

namespace vesk::logging {

// The time text of a console line.
using LogTimeFormatter = std::function<std::string(const RunLogRecord&)>;

// "2024-05-01T10:20:30.123456789Z": the UTC instant with its nanoseconds.
[[nodiscard]] std::string utcLogTime(const RunLogRecord& event);

// Lines "time [LEVEL] source message" on the run's error writer, which it
// never closes. Control characters of the source and message are written as
// escapes ("\n", "\u001B"), so a message cannot forge further lines.
class ConsoleLogOutputer final : public LogOutputer {
public:
    ConsoleLogOutputer(std::shared_ptr<execution::TextWriter> errorWriter, LogTimeFormatter formatTime);

    void open(const std::map<std::string, std::string>&) override {}
    void output(const RunLogRecord& event) override;
    void flush() override {}
    void close() override {}

private:
    std::shared_ptr<execution::TextWriter> errorWriter_;
    LogTimeFormatter formatTime_;
};

// Where the file output puts its log folder when no directory is configured.
struct LogFilePlace {
    std::filesystem::path workingDirectory;  // a configured relative directory is resolved against it
    std::filesystem::path home;              // default: home/.vesk/log/<package>
    std::string applicationPackage;          // "application" when empty
};

// JSON Lines records in the run-log store. Options (decimal texts):
// "directory", "segmentBytes" (10485760), "retainDays" (7), "totalBytes"
// (209715200); a number that does not parse or is below 1 fails `open`.
class FileLogOutputer final : public LogOutputer {
public:
    explicit FileLogOutputer(LogFilePlace place);

    void open(const std::map<std::string, std::string>& options) override;
    void output(const RunLogRecord& event) override;
    void flush() override;
    void close() override;

    // The store's folder of this run, once open.
    [[nodiscard]] const RollingLogFile* file() const noexcept { return file_.get(); }

private:
    LogFilePlace place_;
    std::unique_ptr<RollingLogFile> file_;
};

// The folder of the run-log store: `directory` resolved against the working
// directory, or when empty home/.vesk/log/<package>.
[[nodiscard]] std::filesystem::path logDirectory(const std::string& directory, const LogFilePlace& place);

// A decimal 64-bit number, the whole text; else an ArgumentError
// "For input string: \"text\"".
[[nodiscard]] std::int64_t parseDecimal(const std::string& text);

}  // namespace vesk::logging
