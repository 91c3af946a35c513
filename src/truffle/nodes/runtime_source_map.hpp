#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "core/definition_id.hpp"

namespace vesk::truffle {

// The node-to-location table of the prepared program, for failure reports.
// Immutable after preparation.
class RuntimeSourceMap {
public:
    // A 1-based line and column (counted in characters of the line) in a
    // module file. The locations of one file share its URI: a program has a
    // location per node.
    class Location {
    public:
        Location(std::string uri, std::int32_t line, std::int32_t column);
        Location(std::shared_ptr<const std::string> uri, std::int32_t line, std::int32_t column);

        [[nodiscard]] const std::string& uri() const noexcept { return *uri_; }
        [[nodiscard]] std::int32_t line() const noexcept { return line_; }
        [[nodiscard]] std::int32_t column() const noexcept { return column_; }

        [[nodiscard]] bool operator==(const Location& other) const;
        [[nodiscard]] std::int32_t hashCode() const noexcept;
        // "Location[uri=..., line=..., column=...]".
        [[nodiscard]] std::string toString() const;

    private:
        std::shared_ptr<const std::string> uri_;  // never null
        std::int32_t line_;
        std::int32_t column_;
    };

    // The location of a definition as a whole and of its nodes by index.
    class Occurrence {
    public:
        Occurrence(Location root, std::unordered_map<std::int32_t, Location> nodes);

        [[nodiscard]] const Location& root() const noexcept { return root_; }
        [[nodiscard]] const std::unordered_map<std::int32_t, Location>& nodes() const noexcept { return nodes_; }

        [[nodiscard]] bool operator==(const Occurrence& other) const = default;
        [[nodiscard]] std::string toString() const;

    private:
        Location root_;
        std::unordered_map<std::int32_t, Location> nodes_;
    };

    explicit RuntimeSourceMap(std::unordered_map<core::DefinitionOccurrenceId, Occurrence> occurrences);

    [[nodiscard]] const std::unordered_map<core::DefinitionOccurrenceId, Occurrence>& occurrences() const noexcept {
        return occurrences_;
    }

    // The node's own location, else its occurrence's root location. Argument
    // errors: "node index must not be negative", "definition occurrence is
    // absent".
    [[nodiscard]] const Location& location(const core::DefinitionOccurrenceId& occurrence,
                                           std::int32_t nodeIndex) const;

private:
    std::unordered_map<core::DefinitionOccurrenceId, Occurrence> occurrences_;
};

}  // namespace vesk::truffle
