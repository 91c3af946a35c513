/*
 * Formats library log calls and hands them on as finished records. `handle` splits off a trailing
 * failure, turns the other arguments into text, fills the pattern and passes the result to
 * `DependencyLogs`. Loggers come from a locked map, so callers asking one provider for the same
 * name share one logger.
 */
#include "logging/dependency_logger.hpp"

#include "execution/failure_text.hpp"

namespace vesk::logging {

std::string formatLogMessage(std::string_view pattern, const std::vector<std::string>& arguments) {
    constexpr std::string_view placeholder = "{}";
    std::string out;
    std::size_t position = 0;
    for (std::size_t next = 0; next < arguments.size(); ++next) {
        const std::size_t at = pattern.find(placeholder, position);
        if (at == std::string_view::npos) {
            break;
        }
        const bool escaped = at > 0 && pattern[at - 1] == '\\';
        const bool doubleEscaped = escaped && at > 1 && pattern[at - 2] == '\\';
        if (escaped && !doubleEscaped) {
            // "\{}": a literal placeholder; the argument waits for the next one.
            out.append(pattern.substr(position, at - 1 - position));
            out += '{';
            // Resuming at the closing brace lets the next copy add it. For `a\{}b{}` with "x",
            // this writes "a{", then "}b" and "x", giving "a{}bx". Stepping `next` back cancels
            // the loop's increment; at zero it wraps round and returns to zero.
            position = at + 1;
            --next;
            continue;
        }
        // With two backslashes one is dropped: `a\\{}` copies `a\` before the argument.
        out.append(pattern.substr(position, (escaped ? at - 1 : at) - position));
        out += arguments[next];
        position = at + placeholder.size();
    }
    out.append(pattern.substr(position));
    return out;
}

void DependencyLogger::handle(LogLevel level, std::string_view pattern, std::vector<Argument> arguments) const {
    std::exception_ptr failure;
    if (!arguments.empty()) {
        // A trailing failure is removed even if null and fills no placeholder, so "failed {}" with
        // only a failure keeps its braces.
        if (auto* last = std::get_if<std::exception_ptr>(&arguments.back())) {
            failure = *last;
            arguments.pop_back();
        }
    }
    std::vector<std::string> texts;
    texts.reserve(arguments.size());
    for (auto& value : arguments) {
        if (auto* text = std::get_if<std::string>(&value)) {
            texts.push_back(std::move(*text));
        } else {
            const auto facts = execution::factsOf(std::get<std::exception_ptr>(value));
            texts.push_back(facts.message ? facts.typeName + ": " + *facts.message : facts.typeName);
        }
    }
    DependencyLogs::write(level, name_, formatLogMessage(pattern, texts), failure);
}

DependencyLogProvider& DependencyLogProvider::process() {
    static DependencyLogProvider provider;
    return provider;
}

std::shared_ptr<const DependencyLogger> DependencyLogProvider::logger(const std::string& name) {
    const std::lock_guard guard(mutex_);
    // Indexing adds an empty slot for a new name; the lock covers filling it too, so two threads
    // cannot create separate loggers.
    auto& slot = loggers_[name];
    if (!slot) {
        slot = std::make_shared<const DependencyLogger>(name);
    }
    return slot;
}

}  // namespace vesk::logging
