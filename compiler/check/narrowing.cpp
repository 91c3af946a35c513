#include <algorithm>

#include "compiler/check/checker_internal.hpp"

// Flow typing: which nullable locals a null test has shown non-null at a point of a body.
namespace vesk::compiler::check::detail {

std::int32_t Checker::testedLocal(const Body& body, NodeId node) const {
    const SyntaxTree& syntax = tree(body.file);
    if (syntax.node(node).kind != NodeKind::Identifier) {
        return -1;
    }
    const LocalEntry* local = body.locals.find(nameOf(body.file, node));
    return local == nullptr ? -1 : local->index;
}

bool Checker::isNarrowed(const Body& body, NodeId node) const {
    const std::int32_t local = testedLocal(body, node);
    return local >= 0 && body.knownNonNull.contains(local);
}

CoreTypePtr Checker::localType(const Body& body, const LocalEntry& local) const {
    const CoreTypePtr& declared =
        program_.callables[static_cast<std::size_t>(body.callable)].locals[static_cast<std::size_t>(local.index)].type;
    return body.knownNonNull.contains(local.index) ? nonNull(declared) : declared;
}

NullFacts Checker::nullFacts(const Body& body, NodeId condition) const {
    const SyntaxTree& syntax = tree(body.file);
    const Node& node = syntax.node(condition);
    NullFacts facts;
    if (node.kind == NodeKind::Unary && syntax.token(node.token).kind == TokenKind::Bang) {
        facts = nullFacts(body, syntax.child(condition, 0));
        std::swap(facts.whenTrue, facts.whenFalse);
        return facts;
    }
    if (node.kind != NodeKind::Binary) {
        return facts;
    }
    const NodeId left = syntax.child(condition, slot(NodeKind::Binary, "left"));
    const NodeId right = syntax.child(condition, slot(NodeKind::Binary, "right"));
    switch (syntax.token(node.token).kind) {
        case TokenKind::EqualEqual:
        case TokenKind::BangEqual: {
            const bool leftNull = syntax.node(left).kind == NodeKind::NullLiteral;
            const std::int32_t local = testedLocal(body, leftNull ? right : left);
            if (local >= 0 && syntax.node(leftNull ? left : right).kind == NodeKind::NullLiteral) {
                (syntax.token(node.token).kind == TokenKind::BangEqual ? facts.whenTrue : facts.whenFalse).insert(local);
            }
            return facts;
        }
        case TokenKind::AmpAmp:
        case TokenKind::PipePipe: {
            // A chain of the operator, in a loop from its first operand.
            const std::vector<NodeId> chain = syntax.operatorChain(condition);
            facts = nullFacts(body, syntax.child(chain.back(), slot(NodeKind::Binary, "left")));
            for (std::size_t i = chain.size(); i-- > 0;) {
                extendFacts(body, facts, syntax.token(node.token).kind == TokenKind::AmpAmp,
                            syntax.child(chain[i], slot(NodeKind::Binary, "right")));
            }
            return facts;
        }
        default: return facts;
    }
}

// `&&` is true when both sides are; false says nothing of either (and the reverse for `||`). What the
// left side shows holds after the right side only for the locals the right side does not assign.
void Checker::extendFacts(const Body& body, NullFacts& facts, bool conjunction, NodeId right) const {
    std::set<std::int32_t>& kept = conjunction ? facts.whenTrue : facts.whenFalse;
    (conjunction ? facts.whenFalse : facts.whenTrue).clear();
    forgetAssignedIn(body, kept, right);
    NullFacts shown = nullFacts(body, right);
    kept.merge(conjunction ? shown.whenTrue : shown.whenFalse);
}

void Checker::forgetAssignedIn(Body& body, NodeId node) {
    forgetAssignedIn(body, body.knownNonNull, node);
}

void Checker::forgetAssignedIn(const Body& body, std::set<std::int32_t>& known, NodeId node) const {
    if (known.empty() || node == absentNode) {
        return;
    }
    const SyntaxTree& syntax = tree(body.file);
    // A lambda assigns its own copies of what it captures, but a builder block runs in place, and which
    // lambdas are blocks is known only once their call is checked: both may undo what is known.
    syntax.walk(node, [&](NodeId id) {
        if (syntax.node(id).kind == NodeKind::Assignment) {
            const std::int32_t local = testedLocal(body, syntax.child(id, slot(NodeKind::Assignment, "target")));
            if (local >= 0) {
                known.erase(local);
            }
        }
        return true;
    });
}

void Checker::restoreKnown(Body& body, std::set<std::int32_t> known, NodeId node) {
    body.knownNonNull = std::move(known);
    forgetAssignedIn(body, node);
}

bool Checker::completes(std::size_t file, NodeId block) const {
    if (terminates(file, block)) {
        return false;
    }
    const SyntaxTree& syntax = tree(file);
    if (syntax.node(block).kind != NodeKind::Block) {
        return true;
    }
    const auto statements = syntax.children(block);
    return std::none_of(statements.begin(), statements.end(),
                        [&](NodeId statement) {
                            const NodeKind kind = syntax.node(statement).kind;
                            return kind == NodeKind::BreakStatement || kind == NodeKind::ContinueStatement;
                        });
}

}  // namespace vesk::compiler::check::detail
