/*
 * Finds the components in one depth-first walk. `calls` plays the part of the call stack, while
 * `stack` holds the visited nodes not yet given to a component; a node whose `low` is still its
 * own index when it finishes closes a component, which is cut off the top of `stack`. For the
 * links 0 to 1, 1 to 0 and 1 to 2 the result is {2}, {0, 1}.
 */
#include "compiler/assemble/group_formation.hpp"

#include <algorithm>
#include <limits>

namespace vesk::compiler::assemble {

// Each successor must be below successors.size(), as it indexes the vectors unchecked.
std::vector<std::vector<std::size_t>> stronglyConnectedComponents(
    const std::vector<std::vector<std::size_t>>& successors) {
    constexpr std::size_t unvisited = std::numeric_limits<std::size_t>::max();
    const std::size_t count = successors.size();
    std::vector<std::size_t> index(count, unvisited);
    std::vector<std::size_t> low(count, 0);
    std::vector<bool> onStack(count, false);
    std::vector<std::size_t> stack;
    // The explicit call stack: a node and the position of its next successor.
    std::vector<std::pair<std::size_t, std::size_t>> calls;
    std::vector<std::vector<std::size_t>> components;
    std::size_t nextIndex = 0;

    const auto visit = [&](std::size_t node) {
        index[node] = low[node] = nextIndex++;
        stack.push_back(node);
        onStack[node] = true;
        calls.emplace_back(node, 0);
    };

    for (std::size_t root = 0; root < count; ++root) {
        if (index[root] != unvisited) {
            continue;
        }
        visit(root);
        while (!calls.empty()) {
            auto& [node, next] = calls.back();
            if (next < successors[node].size()) {
                // `next` moves on before the visit, so the position is already stored when `calls`
                // grows.
                const std::size_t successor = successors[node][next++];
                if (index[successor] == unvisited) {
                    visit(successor);  // invalidates `node` and `next`
                } else if (onStack[successor]) {
                    // A visited node off the stack belongs to a finished component, and its index
                    // must not lower `low`.
                    low[node] = std::min(low[node], index[successor]);
                }
                continue;
            }
            // Copied, since the pop destroys the element that `node` refers to.
            const std::size_t finished = node;
            calls.pop_back();
            if (!calls.empty()) {
                low[calls.back().first] = std::min(low[calls.back().first], low[finished]);
            }
            if (low[finished] == index[finished]) {
                std::vector<std::size_t> component;
                std::size_t member = 0;
                do {
                    member = stack.back();
                    stack.pop_back();
                    onStack[member] = false;
                    component.push_back(member);
                } while (member != finished);
                std::sort(component.begin(), component.end());
                components.push_back(std::move(component));
            }
        }
    }
    return components;
}

}  // namespace vesk::compiler::assemble
