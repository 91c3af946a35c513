/*
 * Turns the JSON text of the log outputs into LogDestination values, and puts level names and
 * record levels on one number scale so that they can be compared. Parsing goes from the list to
 * its objects to their members, handing down a path such as "$[1].options.directory" that a
 * refusal then names. The first problem ends the whole parse with an exception, so no partial list
 * is returned. Level texts are stored as they stand; only logThreshold checks them.
 */
#include "logging/log_destination.hpp"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <array>
#include <set>

namespace vesk::logging {

namespace {

[[noreturn]] void refuse(const std::string& path, std::string_view problem) {
    throw LogConfigurationError("Invalid log outputs at " + path + ": " + std::string(problem));
}

std::string textAt(const rapidjson::Value& value, const std::string& path) {
    if (!value.IsString()) {
        refuse(path, "text expected");
    }
    // The explicit length keeps a text with an embedded NUL whole.
    return {value.GetString(), value.GetStringLength()};
}

std::optional<std::string> optionalTextAt(const rapidjson::Value& value, const std::string& path) {
    if (value.IsNull()) {
        return std::nullopt;
    }
    return textAt(value, path);
}

// null gives no options at all while {} gives an empty map, and the two compare unequal in
// LogDestination.
std::optional<std::map<std::string, std::string>> optionsAt(const rapidjson::Value& value, const std::string& path) {
    if (value.IsNull()) {
        return std::nullopt;
    }
    if (!value.IsObject()) {
        refuse(path, "object expected");
    }
    std::map<std::string, std::string> options;
    for (const auto& member : value.GetObject()) {
        std::string key(member.name.GetString(), member.name.GetStringLength());
        const auto memberPath = path + "." + key;
        // RapidJSON keeps repeated members of an object, so duplicates have to be caught here;
        // emplace reports one and leaves the first value in place.
        if (!options.emplace(key, textAt(member.value, memberPath)).second) {
            refuse(memberPath, "duplicate member");
        }
    }
    return options;
}

LogDestination destinationAt(const rapidjson::Value& value, const std::string& path) {
    if (!value.IsObject()) {
        refuse(path, "object expected");
    }
    LogDestination destination;
    std::set<std::string, std::less<>> seen;
    for (const auto& member : value.GetObject()) {
        const std::string_view key(member.name.GetString(), member.name.GetStringLength());
        const auto memberPath = path + "." + std::string(key);
        if (!seen.emplace(key).second) {
            refuse(memberPath, "duplicate member");
        }
        if (key == "name") {
            destination.name = textAt(member.value, memberPath);
        } else if (key == "level") {
            destination.level = optionalTextAt(member.value, memberPath);
        } else if (key == "source") {
            destination.source = optionalTextAt(member.value, memberPath);
        } else if (key == "options") {
            destination.options = optionsAt(member.value, memberPath);
        } else {
            refuse(memberPath, "unknown member");
        }
    }
    // Presence is decided by `seen`, not by the text, so "name": "" passes while an object without
    // the member is refused at, say, "$[0].name".
    if (!seen.contains("name")) {
        refuse(path + ".name", "missing member");
    }
    return destination;
}

}  // namespace

std::vector<LogDestination> parseLogDestinations(std::string_view json) {
    rapidjson::Document document;
    // Text after the list is refused by the reader ("root not singular").
    document.Parse(json.data(), json.size());
    if (document.HasParseError()) {
        throw LogConfigurationError("Invalid log outputs at offset " + std::to_string(document.GetErrorOffset()) +
                                    ": " + rapidjson::GetParseError_En(document.GetParseError()));
    }
    if (!document.IsArray()) {
        refuse("$", "list expected");
    }
    std::vector<LogDestination> destinations;
    for (rapidjson::SizeType index = 0; index < document.Size(); ++index) {
        destinations.push_back(destinationAt(document[index], "$[" + std::to_string(index) + "]"));
    }
    return destinations;
}

std::int32_t logThreshold(std::string_view level) {
    // The position in this array is the threshold, so the order matters: "warn" sits at index 2,
    // the priority of a WARN record, and "off" at 4 lies above the highest priority, 3.
    static constexpr std::array<std::string_view, 5> names = {"debug", "info", "warn", "error", "off"};
    for (std::size_t threshold = 0; threshold < names.size(); ++threshold) {
        if (names[threshold] == level) {
            return static_cast<std::int32_t>(threshold);
        }
    }
    throw LogConfigurationError("Invalid log level: " + std::string(level));
}

std::int32_t logPriority(execution::ApplicationLogLevel level) noexcept {
    switch (level) {
        case execution::ApplicationLogLevel::DEBUG:
            return 0;
        case execution::ApplicationLogLevel::INFO:
            return 1;
        case execution::ApplicationLogLevel::WARN:
            return 2;
        case execution::ApplicationLogLevel::ERROR:
            return 3;
    }
    // Reached only by a value outside the enumerators, which then ranks lowest.
    return 0;
}

}  // namespace vesk::logging
