/*
 * Rejects invalid source-map keys when a position is built, and gives expressions a default
 * condition path that makes the full value and then unwraps it.
 */
#include "truffle/nodes/node.hpp"

#include "base/failure.hpp"
#include "truffle/nodes/operator_nodes.hpp"

namespace vesk::truffle {

NodePosition::NodePosition(std::optional<source::SourceSpan> sourceSection, core::DefinitionOccurrenceId occurrence,
                           std::int32_t nodeIndex)
    : sourceSection_(std::move(sourceSection)), occurrence_(std::move(occurrence)), nodeIndex_(nodeIndex) {
    // Zero passes; a throw here destroys the members already moved in.
    if (nodeIndex < 0) {
        throw base::ArgumentError("node index must not be negative");
    }
}

bool ExpressionNode::executeCondition(Frame& frame) const { return ExpressionNodes::requireBoolean(execute(frame)); }

}  // namespace vesk::truffle
