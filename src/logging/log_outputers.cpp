/*
 * Delivers run log records to two kinds of output: a readable line on an error writer, or an
 * encoded record in a RollingLogFile. The console side needs no opening and flushes after each
 * line. The file side builds its store in open from text options, and until that has succeeded its
 * output, flush and close do nothing.
 */
#include "logging/log_outputers.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <utility>

#include "base/failure.hpp"

namespace vesk::logging {

namespace {

// Text with its control characters (C0, DEL, C1) written as escapes.
std::string escapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        const auto byte = static_cast<unsigned char>(text[index]);
        const bool c1 = byte == 0xC2 && index + 1 < text.size() && static_cast<unsigned char>(text[index + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[index + 1]) <= 0x9F;
        if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            out += fmt::format("\\u{:04X}", byte);
        } else if (c1) {
            out += fmt::format("\\u{:04X}", static_cast<unsigned char>(text[++index]));
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

std::int64_t optionNumber(const std::map<std::string, std::string>& options, const std::string& key,
                          std::int64_t fallback) {
    const auto found = options.find(key);
    // Only a missing key gives the fallback; a key with an unreadable number fails in
    // parseDecimal.
    return found == options.end() ? fallback : parseDecimal(found->second);
}

}  // namespace

std::string utcLogTime(const RunLogRecord& event) {
    const std::chrono::sys_seconds seconds{std::chrono::seconds(event.epochSecond)};
    return fmt::format("{:%Y-%m-%dT%H:%M:%S}.{:09}Z", fmt::gmtime(std::chrono::system_clock::to_time_t(seconds)),
                       event.nanosecond);
}

ConsoleLogOutputer::ConsoleLogOutputer(std::shared_ptr<execution::TextWriter> errorWriter,
                                       LogTimeFormatter formatTime)
    : errorWriter_(base::requirePresent(std::move(errorWriter), "errorWriter")),
      formatTime_(base::requirePresent(std::move(formatTime), "formatTime")) {}

void ConsoleLogOutputer::output(const RunLogRecord& event) {
    errorWriter_->write(formatTime_(event) + " [" + std::string(execution::name(event.level)) + "] " +
                        escapeControls(event.source) + " " + escapeControls(event.message) + "\n");
    errorWriter_->flush();
}

std::int64_t parseDecimal(const std::string& text) {
    std::int64_t value = 0;
    const char* begin = text.data();
    // A leading '+' is accepted, as decimal texts of the host's number reader allow.
    if (text.size() > 1 && text.front() == '+') {
        ++begin;
    }
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    // from_chars stops at the first character that is no digit, so the end is checked too: "12x"
    // yields 12 but is refused. A value beyond 64 bits sets `error`.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        throw base::ArgumentError("For input string: \"" + text + "\"");
    }
    return value;
}

std::filesystem::path logDirectory(const std::string& directory, const LogFilePlace& place) {
    if (!directory.empty()) {
        // An absolute directory replaces the working directory here. The path is normalised by
        // text alone: "../logs" under /work/app becomes /work/logs without a disk lookup.
        return (place.workingDirectory / directory).lexically_normal();
    }
    return place.home / ".vesk" / "log" / (place.applicationPackage.empty() ? "application" : place.applicationPackage);
}

FileLogOutputer::FileLogOutputer(LogFilePlace place) : place_(std::move(place)) {}

void FileLogOutputer::open(const std::map<std::string, std::string>& options) {
    const auto directory = options.contains("directory") ? options.at("directory") : std::string();
    const auto segmentBytes = optionNumber(options, "segmentBytes", RollingLogFile::defaultSegmentBytes);
    const auto retainDays = optionNumber(options, "retainDays", RollingLogFile::defaultRetentionDays);
    const auto totalBytes = optionNumber(options, "totalBytes", RollingLogFile::defaultTotalBytes);
    // The new store is built before the old pointer is replaced, so a failing open leaves an
    // earlier store in place.
    file_ = std::make_unique<RollingLogFile>(logDirectory(directory, place_), segmentBytes, retainDays, totalBytes);
}

void FileLogOutputer::output(const RunLogRecord& event) {
    if (file_) {
        (void)file_->write(encodeRunLogRecord(event));
    }
}

void FileLogOutputer::flush() {
    if (file_) {
        file_->flush();
    }
}

void FileLogOutputer::close() {
    if (file_) {
        // The pointer stays set, so file() still answers and a later output fails in write instead
        // of being dropped.
        file_->close();
    }
}

}  // namespace vesk::logging
