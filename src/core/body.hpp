#pragma once

#include <cstdint>
#include <vector>

#include "core/definition_link.hpp"
#include "core/node.hpp"
#include "core/record.hpp"

// The records that tie the body families together.
namespace vesk::core {

// Statements run in list order; may be empty (an absent else part).
#define VESK_CORE_BLOCK(X)                       \
    X(std::int32_t, nodeIndex, check::NodeIndex) \
    X(std::vector<CoreStatementPtr>, statements, check::Elements)
VESK_CORE_SHARED_RECORD(CoreBlock, CoreBlock, CoreNode, CoreNode::Kind::Block, VESK_CORE_BLOCK);
#undef VESK_CORE_BLOCK

// One case of a switch expression.
#define VESK_CORE_SWITCH_CASE(X)                 \
    X(CorePatternPtr, pattern, check::Required)  \
    X(CoreBlockPtr, body, check::Required)
VESK_CORE_VALUE_RECORD(CoreSwitchCase, VESK_CORE_SWITCH_CASE);
#undef VESK_CORE_SWITCH_CASE

// A field named by its declaring aggregate and its ordinal in the layout.
#define VESK_CORE_FIELD_REFERENCE(X)                   \
    X(CoreDefinitionLinkPtr, owner, check::Required)   \
    X(std::int32_t, ordinal, check::NonNegative<"field ordinal must not be negative">)
VESK_CORE_VALUE_RECORD(CoreFieldReference, VESK_CORE_FIELD_REFERENCE);
#undef VESK_CORE_FIELD_REFERENCE

}  // namespace vesk::core
