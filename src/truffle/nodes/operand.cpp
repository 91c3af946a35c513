/*
 * Picks each operand's read mode once, at construction, and supplies the conservative subtree test
 * for whether a sibling may disturb an in-place read.
 */
#include "truffle/nodes/operand.hpp"

#include <vector>

#include "truffle/nodes/value_nodes.hpp"

namespace vesk::truffle {

Operand::Operand(const ExpressionNode& node, bool inPlace) : node_(&node) {
    // Mode stays Computed, so evaluate() runs even a local or literal into scratch.
    if (!inPlace) {
        return;
    }
    if (const auto* local = dynamic_cast<const ExpressionNodes::ReadLocal*>(&node)) {
        mode_ = local->binding().boxesFreshly() ? Mode::BoxedLocal : Mode::Local;
        binding_ = local->binding();
    } else if (const auto* literal = dynamic_cast<const ExpressionNodes::Literal*>(&node)) {
        mode_ = Mode::Constant;
        constant_ = &literal->value();
    }
}

bool mayWriteLocals(const Node& node) {
    // An explicit work list: trees can be deep.
    std::vector<const Node*> pending{&node};
    while (!pending.empty()) {
        const Node* next = pending.back();
        pending.pop_back();
        // Judged by node kind alone: a statement that writes nothing still answers true. One match
        // settles it, so visiting order does not matter.
        if (dynamic_cast<const StatementNode*>(next) != nullptr || dynamic_cast<const PatternNode*>(next) != nullptr ||
            dynamic_cast<const ExpressionNodes::Let*>(next) != nullptr) {
            return true;
        }
        for (const Node* child : next->children()) {
            pending.push_back(child);
        }
    }
    return false;
}

}  // namespace vesk::truffle
