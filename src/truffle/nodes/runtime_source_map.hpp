#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/definition_id.hpp"

namespace vesk::truffle {

// The node-to-location table of the prepared program, for failure reports.
// Immutable after preparation; a program's table may be made when a failure
// first asks for a location (a location per node is a large part of the
// start, and most runs never fail).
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

    using Occurrences = std::unordered_map<core::DefinitionOccurrenceId, Occurrence>;
    // Makes the table; called at most once, under a once-flag.
    using Builder = std::function<Occurrences()>;

    explicit RuntimeSourceMap(Occurrences occurrences);
    explicit RuntimeSourceMap(Builder build);
    RuntimeSourceMap(const RuntimeSourceMap& other);
    RuntimeSourceMap& operator=(const RuntimeSourceMap&) = delete;

    [[nodiscard]] const Occurrences& occurrences() const;

    // The node's own location, else its occurrence's root location. Argument
    // errors: "node index must not be negative", "definition occurrence is
    // absent".
    [[nodiscard]] const Location& location(const core::DefinitionOccurrenceId& occurrence,
                                           std::int32_t nodeIndex) const;

private:
    mutable std::once_flag built_;
    mutable Builder build_;  // empty once the table is made
    mutable Occurrences occurrences_;
};

}  // namespace vesk::truffle
