/*
 * Checks the top-level constants in two passes. The first walks each constant's value for a node
 * that may not stand in one, reports it, and on the way notes which other constants the value
 * reads. The second follows those notes to find constants that lead back to themselves. Both index
 * by position in program_.callables, and the walk reads the resolutions of the file, so these must
 * be recorded before it runs.
 */
#include <algorithm>
#include <functional>

#include "compiler/check/checker_internal.hpp"

// Top-level `let` constants. Each is a callable whose body is its value and
// each read calls it, so the value must not depend on when it is read (no
// calls, no objects made) and must not lead back to itself.
namespace vesk::compiler::check::detail {

void Checker::checkConstants() {
    const auto count = static_cast<std::int32_t>(program_.callables.size());
    // One row per callable, so a callable index is also a row index. Rows of functions, and of
    // constants passed over below, stay empty, and the cycle search treats them as leaves.
    std::vector<std::vector<std::int32_t>> uses(program_.callables.size());
    for (std::int32_t index = 0; index < count; ++index) {
        const CallableInfo& info = program_.callables[static_cast<std::size_t>(index)];
        if (info.role != CallableRole::Constant || abandoned_[info.file]) {
            continue;
        }
        const SyntaxTree& syntax = tree(info.file);
        const FileResults& results = program_.files[info.file];
        // The first node that is no constant, or absent.
        const std::function<NodeId(NodeId)> offending = [&](NodeId node) -> NodeId {
            const auto resolved = results.resolutions.find(node);
            switch (syntax.node(node).kind) {
                case NodeKind::IntegerLiteral:
                case NodeKind::LongLiteral:
                case NodeKind::DoubleLiteral:
                case NodeKind::StringLiteral:
                case NodeKind::CodePointLiteral:
                case NodeKind::BooleanLiteral:
                case NodeKind::NullLiteral: return absentNode;
                case NodeKind::Binary: {
                    // A chain of one operator in a loop: its first operand, then each link's right one.
                    const std::vector<NodeId> chain = syntax.operatorChain(node);
                    // chain.back() is the innermost link. For a + b + c the chain is (a + b) + c,
                    // then a + b: this line looks at a, the loop from the back at b and then c, so
                    // the node found is the leftmost one.
                    NodeId found = offending(syntax.child(chain.back(), slot(NodeKind::Binary, "left")));
                    for (std::size_t i = chain.size(); found == absentNode && i-- > 0;) {
                        found = offending(syntax.child(chain[i], slot(NodeKind::Binary, "right")));
                    }
                    return found;
                }
                case NodeKind::Unary:
                case NodeKind::CollectionLiteral:
                    for (const NodeId child : syntax.children(node)) {
                        if (const NodeId found = offending(child); found != absentNode) {
                            return found;
                        }
                    }
                    return absentNode;
                case NodeKind::Identifier:
                    if (resolved != results.resolutions.end() && resolved->second.kind == TargetKind::Function &&
                        program_.callables[static_cast<std::size_t>(resolved->second.callable)].role == CallableRole::Constant) {
                        // The edge for the cycle search is recorded as the walk meets the name. A
                        // walk that stops at an offending node adds no edges for the names after
                        // it.
                        uses[static_cast<std::size_t>(index)].push_back(resolved->second.callable);
                        return absentNode;
                    }
                    return node;
                case NodeKind::Member:
                    return resolved != results.resolutions.end() && resolved->second.kind == TargetKind::Variant ? absentNode
                                                                                                                : node;
                case NodeKind::Reference: return syntax.node(node).has(ClassReference) ? absentNode : node;
                default: return node;
            }
        };
        const NodeId annotations = syntax.child(info.node, slot(NodeKind::FieldDecl, "annotations"));
        if (!syntax.children(annotations).empty()) {
            report(info.file, syntax.children(annotations).front(), DiagnosticCode::InvalidAnnotation,
                   "a constant takes no annotations");
        }
        const NodeId value = syntax.child(info.node, slot(NodeKind::FieldDecl, "initializer"));
        // collect has already reported the missing value.
        if (value == absentNode) {
            continue;
        }
        if (const NodeId found = offending(value); found != absentNode) {
            report(info.file, found, DiagnosticCode::InvalidDeclaration,
                   "a constant's value is made of literals, other constants, enum variants, class literals, lists and "
                   "operators");
        }
    }
    // A constant that leads back to itself would never finish: depth-first over the uses.
    enum class Mark : std::uint8_t { Unvisited, Open, Done };
    std::vector<Mark> marks(program_.callables.size(), Mark::Unvisited);
    for (std::int32_t start = 0; start < count; ++start) {
        // A constant without uses cannot be on a cycle. It can still be pushed below as a target
        // and is then closed at once.
        if (marks[static_cast<std::size_t>(start)] != Mark::Unvisited || uses[static_cast<std::size_t>(start)].empty()) {
            continue;
        }
        std::vector<std::pair<std::int32_t, std::size_t>> stack{{start, 0}};
        marks[static_cast<std::size_t>(start)] = Mark::Open;
        while (!stack.empty()) {
            // Both names refer into the stack. next is advanced and current is read before
            // emplace_back below, which may move the elements and leave the references dangling.
            auto& [current, next] = stack.back();
            const auto& targets = uses[static_cast<std::size_t>(current)];
            if (next == targets.size()) {
                marks[static_cast<std::size_t>(current)] = Mark::Done;
                stack.pop_back();
                continue;
            }
            const std::int32_t target = targets[next++];
            // Open means the target is on the current path, so this edge closes a cycle. With A =
            // B + 1 and B = A, the search from A opens B, whose use of A finds it open: the report
            // lands on B, through 'A'. A target marked Done was searched to its end and is
            // skipped.
            if (marks[static_cast<std::size_t>(target)] == Mark::Open) {
                const CallableInfo& info = program_.callables[static_cast<std::size_t>(current)];
                report(info.file, info.node, DiagnosticCode::InvalidDeclaration,
                       "the constant '" + info.name + "' depends on itself through '" +
                           program_.callables[static_cast<std::size_t>(target)].name + "'");
            } else if (marks[static_cast<std::size_t>(target)] == Mark::Unvisited) {
                marks[static_cast<std::size_t>(target)] = Mark::Open;
                stack.emplace_back(target, 0);
            }
        }
    }
}

}  // namespace vesk::compiler::check::detail
