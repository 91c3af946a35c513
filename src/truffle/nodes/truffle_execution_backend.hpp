#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "execution/program_parts.hpp"
#include "execution/vesk_execution_exception.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/nodes/runtime_source_map.hpp"

// How a guest failure leaves the run: as a VeskExecutionException with its
// code, message, one source location and the guest stack, and no interpreter
// nodes.
namespace vesk::truffle {

class TruffleExecutionBackend final : public execution::GuestFailureTranslator {
public:
    // Where a node stands in the module texts; `known` false for the unknown
    // location ("vesk:unknown", line 0, column 0).
    struct GuestLocation {
        std::string uri;
        std::int32_t line;
        std::int32_t column;
        bool known;

        [[nodiscard]] bool operator==(const GuestLocation&) const = default;
        // "GuestLocation[uri=..., line=..., column=..., known=...]".
        [[nodiscard]] std::string toString() const;
    };

    // `locations` may be null: nodes are then placed by their source sections.
    explicit TruffleExecutionBackend(std::shared_ptr<const RuntimeSourceMap> locations)
        : locations_(std::move(locations)) {}

    // The source map's location of a positioned node; else the nearest
    // source section of the node or a parent; else the unknown location.
    [[nodiscard]] static GuestLocation location(const Node* node, const RuntimeSourceMap* locations);

    // The failure as it leaves the run. Its cause is the host failure a thrown
    // object carries, else the guest failure itself (`self`).
    [[nodiscard]] static execution::VeskExecutionException translate(const VeskGuestException& failure,
                                                                     const std::exception_ptr& self,
                                                                     const RuntimeSourceMap* locations);

    // The translated failure when `failure` is a guest failure, else nothing.
    [[nodiscard]] std::optional<execution::VeskExecutionException> translate(
        const std::exception_ptr& failure) const override;

private:
    std::shared_ptr<const RuntimeSourceMap> locations_;
};

}  // namespace vesk::truffle
