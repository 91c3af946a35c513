#include <algorithm>
#include <functional>
#include <iterator>
#include <set>
#include <span>

#include "compiler/check/checker_internal.hpp"

namespace vesk::compiler::check::detail {

// Fields a constructor assigns: on every path (for the fields without an
// initializer) and how often (a `let` field is assigned once).
void Checker::checkInitialization() {
    for (std::size_t index = 0; index < program_.types.size(); ++index) {
        const TypeDeclaration& declaration = program_.types[index];
        const std::size_t file = declaration.file;
        const SyntaxTree& syntax = tree(file);
        const FileResults& results = program_.files[file];
        // The field of this type a target names, or -1.
        const auto fieldOf = [&](NodeId target) -> std::int32_t {
            const auto found = results.resolutions.find(target);
            if (found == results.resolutions.end() || found->second.kind != TargetKind::Field ||
                found->second.declaration != static_cast<std::int32_t>(index)) {
                return -1;
            }
            if (syntax.node(target).kind == NodeKind::Member &&
                syntax.node(syntax.child(target, slot(NodeKind::Member, "receiver"))).kind != NodeKind::This) {
                return -1;
            }
            return found->second.index;
        };
        // A block, or the `if` of an `else if`, as its statements.
        const auto statementsOf = [&](const NodeId& node) {
            return syntax.node(node).kind == NodeKind::Block ? syntax.children(node) : std::span<const NodeId>(&node, 1);
        };
        std::function<std::set<std::int32_t>(NodeId, std::vector<int>&)> assigned =
            [&](NodeId block, std::vector<int>& counts) {
                std::set<std::int32_t> fields;
                for (const NodeId statement : statementsOf(block)) {
                    switch (syntax.node(statement).kind) {
                        case NodeKind::Assignment: {
                            const std::int32_t field = fieldOf(syntax.child(statement, slot(NodeKind::Assignment, "target")));
                            if (field >= 0) {
                                fields.insert(field);
                                ++counts[static_cast<std::size_t>(field)];
                            }
                            break;
                        }
                        case NodeKind::IfStatement: {
                            const NodeId otherwise = syntax.child(statement, slot(NodeKind::IfStatement, "else"));
                            std::vector<int> thenCounts(counts.size(), 0);
                            std::vector<int> elseCounts(counts.size(), 0);
                            const auto inThen = assigned(syntax.child(statement, slot(NodeKind::IfStatement, "then")), thenCounts);
                            std::set<std::int32_t> inElse;
                            if (otherwise != absentNode) {
                                inElse = assigned(otherwise, elseCounts);
                            }
                            for (std::size_t i = 0; i < counts.size(); ++i) {
                                counts[i] += std::max(thenCounts[i], elseCounts[i]);
                            }
                            for (const std::int32_t field : inThen) {
                                if (inElse.contains(field)) {
                                    fields.insert(field);
                                }
                            }
                            break;
                        }
                        default: break;
                    }
                    if (terminates(file, statement)) {
                        // A path that throws or returns assigns everything after it.
                        for (std::size_t i = 0; i < counts.size(); ++i) {
                            fields.insert(static_cast<std::int32_t>(i));
                        }
                        break;
                    }
                }
                return fields;
            };
        // Whether a node reads `this` (written, implied by a member, or captured by a lambda).
        std::function<bool(NodeId)> usesThis = [&](NodeId node) {
            const Node& current = syntax.node(node);
            if (current.kind == NodeKind::This) {
                return true;
            }
            if (current.kind == NodeKind::Assignment &&
                fieldOf(syntax.child(node, slot(NodeKind::Assignment, "target"))) >= 0) {
                return usesThis(syntax.child(node, slot(NodeKind::Assignment, "value")));
            }
            if (const auto found = results.resolutions.find(node);
                found != results.resolutions.end() && found->second.implicitThis) {
                return true;
            }
            if (const auto found = results.lambdas.find(node); found != results.lambdas.end() && found->second.capturesThis) {
                return true;
            }
            for (const NodeId child : syntax.children(node)) {
                if (child != absentNode && usesThis(child)) {
                    return true;
                }
            }
            return false;
        };
        std::set<std::int32_t> required;
        for (std::size_t i = 0; i < declaration.fields.size(); ++i) {
            if (!declaration.fields[i].hasInitializer) {
                required.insert(static_cast<std::int32_t>(i));
            }
        }
        for (const std::int32_t constructor : declaration.constructors) {
            const CallableInfo& callable = program_.callables[static_cast<std::size_t>(constructor)];
            const NodeId body = syntax.child(callable.node, slot(NodeKind::ConstructorDecl, "body"));
            // Until every field without initializer is assigned, `this` serves field assignments only. The
            // walk follows both branches of an `if`; after it, the fields assigned on both count as done.
            bool reported = false;
            std::function<std::set<std::int32_t>(NodeId, std::set<std::int32_t>)> walk =
                [&](NodeId block, std::set<std::int32_t> done) {
                    for (const NodeId statement : statementsOf(block)) {
                        if (reported || std::includes(done.begin(), done.end(), required.begin(), required.end())) {
                            return done;
                        }
                        const Node& current = syntax.node(statement);
                        NodeId checked = statement;
                        if (current.kind == NodeKind::Assignment) {
                            const std::int32_t field =
                                fieldOf(syntax.child(statement, slot(NodeKind::Assignment, "target")));
                            if (field >= 0) {
                                checked = syntax.child(statement, slot(NodeKind::Assignment, "value"));
                                done.insert(field);
                            }
                        } else if (current.kind == NodeKind::IfStatement) {
                            checked = syntax.child(statement, slot(NodeKind::IfStatement, "condition"));
                        }
                        if (usesThis(checked)) {
                            report(file, checked, CheckCode::ThisBeforeInitialized,
                                   "'this' is used before every field is assigned");
                            reported = true;
                            return done;
                        }
                        if (current.kind == NodeKind::IfStatement) {
                            const auto inThen = walk(syntax.child(statement, slot(NodeKind::IfStatement, "then")), done);
                            const NodeId otherwise = syntax.child(statement, slot(NodeKind::IfStatement, "else"));
                            const auto inElse = otherwise == absentNode ? done : walk(otherwise, done);
                            std::set<std::int32_t> both;
                            std::set_intersection(inThen.begin(), inThen.end(), inElse.begin(), inElse.end(),
                                                  std::inserter(both, both.begin()));
                            done = std::move(both);
                        }
                    }
                    return done;
                };
            (void)walk(body, {});
            std::vector<int> counts(declaration.fields.size(), 0);
            const std::set<std::int32_t> fields = assigned(body, counts);
            for (std::size_t i = 0; i < declaration.fields.size(); ++i) {
                const FieldInfo& field = declaration.fields[i];
                if (!field.hasInitializer && !fields.contains(static_cast<std::int32_t>(i))) {
                    report(file, callable.node, CheckCode::UnassignedField,
                           "the constructor leaves field '" + field.name + "' unassigned on some path");
                }
                if (!field.mutable_ && (counts[i] > 1 || (field.hasInitializer && counts[i] > 0))) {
                    report(file, callable.node, CheckCode::NotAssignable,
                           "'let' field '" + field.name + "' is assigned more than once");
                }
            }
        }
    }
}

}  // namespace vesk::compiler::check::detail
