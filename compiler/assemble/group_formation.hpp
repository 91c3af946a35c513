#pragma once

#include <cstddef>
#include <vector>

// The strongly connected components of a directed graph whose nodes are
// 0 .. n-1, found without recursion (Tarjan's algorithm with an explicit
// stack), so a long chain of definitions cannot overflow the call stack.
namespace vesk::compiler::assemble {

// `successors[v]` lists the nodes v links to. Components come out in
// dependency order: every component after all components its nodes reach.
// Nodes are visited in ascending order and successors in list order, and each
// component's nodes are sorted ascending, so the result is deterministic.
[[nodiscard]] std::vector<std::vector<std::size_t>> stronglyConnectedComponents(
    const std::vector<std::vector<std::size_t>>& successors);

}  // namespace vesk::compiler::assemble
