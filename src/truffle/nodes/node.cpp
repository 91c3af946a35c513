#include "truffle/nodes/node.hpp"

#include "base/failure.hpp"

namespace vesk::truffle {

NodePosition::NodePosition(std::optional<source::SourceSpan> sourceSection, core::DefinitionOccurrenceId occurrence,
                           std::int32_t nodeIndex)
    : sourceSection_(std::move(sourceSection)), occurrence_(std::move(occurrence)), nodeIndex_(nodeIndex) {
    if (nodeIndex < 0) {
        throw base::ArgumentError("node index must not be negative");
    }
}

}  // namespace vesk::truffle
