/*
 * Finds the source location of a node from its definition occurrence and node index. The table is
 * either given ready or produced by a builder on first use, and reads go through occurrences() so
 * that they never meet an unbuilt table. A node without an entry of its own takes the root
 * location of its occurrence.
 */
#include "truffle/nodes/runtime_source_map.hpp"

#include <map>

#include "base/failure.hpp"
#include "base/hash.hpp"
#include "base/record_text.hpp"
#include "base/text.hpp"

namespace vesk::truffle {

RuntimeSourceMap::Location::Location(std::string uri, std::int32_t line, std::int32_t column)
    : Location(std::make_shared<const std::string>(std::move(uri)), line, column) {}

// Lets many locations share one uri string; the constructor above makes a new string for each
// location.
RuntimeSourceMap::Location::Location(std::shared_ptr<const std::string> uri, std::int32_t line, std::int32_t column)
    : uri_(base::requirePresent(std::move(uri), "uri")), line_(line), column_(column) {}

bool RuntimeSourceMap::Location::operator==(const Location& other) const {
    // The uris are compared by text, so locations that do not share a string can still be equal.
    return line_ == other.line_ && column_ == other.column_ && *uri_ == *other.uri_;
}

std::int32_t RuntimeSourceMap::Location::hashCode() const noexcept {
    // Covers the same three fields as operator==, so equal locations have equal hashes.
    return base::hashCombine(base::hashCombine(base::stringHash(*uri_), line_), column_);
}

std::string RuntimeSourceMap::Location::toString() const {
    return base::RecordText("Location").field("uri", *uri_).field("line", line_).field("column", column_).str();
}

RuntimeSourceMap::Occurrence::Occurrence(Location root, std::unordered_map<std::int32_t, Location> nodes)
    : root_(std::move(root)), nodes_(std::move(nodes)) {}

std::string RuntimeSourceMap::Occurrence::toString() const {
    // The nodes in index order, so the text does not depend on hashing.
    const std::map<std::int32_t, Location> ordered(nodes_.begin(), nodes_.end());
    std::string nodes = "{";
    for (const auto& [index, location] : ordered) {
        // The text starts as "{", length 1, so a greater length means an entry is already there
        // and a separator is due.
        nodes += (nodes.size() > 1 ? ", " : "") + std::to_string(index) + "=" + location.toString();
    }
    return base::RecordText("Occurrence").field("root", root_.toString()).field("nodes", nodes + "}").str();
}

RuntimeSourceMap::RuntimeSourceMap(Occurrences occurrences) : occurrences_(std::move(occurrences)) {}

RuntimeSourceMap::RuntimeSourceMap(Builder build) : build_(base::requirePresent(std::move(build), "build")) {}

// Copying runs the other map's builder if it is still pending, so the copy starts with a finished
// table.
RuntimeSourceMap::RuntimeSourceMap(const RuntimeSourceMap& other) : occurrences_(other.occurrences()) {}

const RuntimeSourceMap::Occurrences& RuntimeSourceMap::occurrences() const {
    // Concurrent first callers wait for a single build. If the builder throws, the flag stays
    // unset and the next call tries again.
    std::call_once(built_, [this] {
        if (build_) {
            occurrences_ = build_();
            // Drops the builder together with whatever it captured.
            build_ = nullptr;
        }
    });
    return occurrences_;
}

const RuntimeSourceMap::Location& RuntimeSourceMap::location(const core::DefinitionOccurrenceId& occurrence,
                                                             std::int32_t nodeIndex) const {
    // Rejected before the table is touched, so a bad index does not trigger a build.
    if (nodeIndex < 0) {
        throw base::ArgumentError("node index must not be negative");
    }
    const Occurrences& occurrences = this->occurrences();
    const auto found = occurrences.find(occurrence);
    if (found == occurrences.end()) {
        throw base::ArgumentError("definition occurrence is absent");
    }
    const auto node = found->second.nodes().find(nodeIndex);
    // An index that is too large is not an error; it gets the root location too.
    return node != found->second.nodes().end() ? node->second : found->second.root();
}

}  // namespace vesk::truffle
