#include <algorithm>
#include <cstdint>
#include <vector>

#include "compiler/check/checker_internal.hpp"

namespace vesk::compiler::check::detail {

namespace {

// What the walk of a constructor knows at one point of its body.
struct Flow {
    std::vector<bool> definite;          // by field: assigned on every path to this point
    std::vector<std::uint8_t> possible;  // by field: how often it may have been assigned (2: more than once)
    bool live = true;                    // whether the point is reachable
};

std::uint8_t oneMore(std::uint8_t count) {
    return static_cast<std::uint8_t>(std::min(count + 1, 2));
}

// `into` becomes the point where its paths and those of `other` meet.
void join(Flow& into, const Flow& other) {
    if (!other.live) {
        return;
    }
    if (!into.live) {
        into = other;
        return;
    }
    for (std::size_t i = 0; i < into.definite.size(); ++i) {
        into.definite[i] = into.definite[i] && other.definite[i];
        into.possible[i] = std::max(into.possible[i], other.possible[i]);
    }
}

Flow unreachable(std::size_t fields) {
    return Flow{std::vector<bool>(fields, false), std::vector<std::uint8_t>(fields, 0), false};
}

// One constructor body, followed path by path: which fields are assigned on every path to each point, whether a
// `let` field may be assigned twice, and whether `this` serves anything but field assignments before every field
// without initializer is assigned. A loop body may run zero times or many; an assignment inside `try` is not
// definite in a `catch` or the `finally`, which start from the state before the `try`; a switch assigns on every
// path when each of its cases does and its cases cover every value.
class ConstructorWalk {
public:
    ConstructorWalk(Checker& checker, std::size_t file, std::int32_t type)
        : checker_(checker), file_(file), type_(type), syntax_(checker.tree(file)),
          results_(checker.program_.files[file]),
          declaration_(checker.program_.types[static_cast<std::size_t>(type)]),
          repeatReported_(declaration_.fields.size(), false) {}

    void run(const CallableInfo& constructor) {
        const std::size_t count = declaration_.fields.size();
        Flow flow{std::vector<bool>(count, false), std::vector<std::uint8_t>(count, 0), true};
        block(syntax_.child(constructor.node, slot(NodeKind::ConstructorDecl, "body")), flow);
        Flow end = unreachable(count);
        join(end, flow);
        for (const Flow& exit : returns_) {
            join(end, exit);
        }
        if (!end.live) {
            return;  // every path throws
        }
        for (std::size_t i = 0; i < count; ++i) {
            const FieldInfo& field = declaration_.fields[i];
            if (!field.hasInitializer && !end.definite[i]) {
                checker_.report(file_, constructor.node, DiagnosticCode::UnassignedField,
                                "the constructor leaves field '" + field.name + "' unassigned on some path");
            }
        }
    }

private:
    // The field of this type a target names, or -1.
    [[nodiscard]] std::int32_t fieldOf(NodeId target) const {
        const auto found = results_.resolutions.find(target);
        if (found == results_.resolutions.end() || found->second.kind != TargetKind::Field ||
            found->second.declaration != type_) {
            return -1;
        }
        if (syntax_.node(target).kind == NodeKind::Member &&
            syntax_.node(syntax_.child(target, slot(NodeKind::Member, "receiver"))).kind != NodeKind::This) {
            return -1;
        }
        return found->second.index;
    }

    [[nodiscard]] bool initialized(const Flow& flow) const {
        for (std::size_t i = 0; i < declaration_.fields.size(); ++i) {
            if (!declaration_.fields[i].hasInitializer && !flow.definite[i]) {
                return false;
            }
        }
        return true;
    }

    void useThis(NodeId node, const Flow& flow) {
        if (!thisReported_ && flow.live && !initialized(flow)) {
            // A call of a method through the implied `this` points at the method's name.
            const NodeId shown =
                syntax_.node(node).kind == NodeKind::Call ? syntax_.child(node, slot(NodeKind::Call, "callee")) : node;
            checker_.report(file_, shown, DiagnosticCode::ThisBeforeInitialized,
                            "'this' is used before every field is assigned");
            thisReported_ = true;
        }
    }

    void reportRepeat(std::size_t field, NodeId target) {
        if (repeatReported_[field]) {
            return;
        }
        repeatReported_[field] = true;
        const FieldInfo& info = declaration_.fields[field];
        checker_.report(file_, target, DiagnosticCode::NotAssignable,
                        info.hasInitializer ? "'let' field '" + info.name + "' has an initializer and is assigned again"
                                            : "'let' field '" + info.name + "' is assigned more than once");
    }

    void assign(std::int32_t field, NodeId target, Flow& flow) {
        const auto index = static_cast<std::size_t>(field);
        const FieldInfo& info = declaration_.fields[index];
        if (!info.mutable_ && (info.hasInitializer || flow.possible[index] > 0)) {
            reportRepeat(index, target);
        }
        flow.definite[index] = true;
        flow.possible[index] = oneMore(flow.possible[index]);
        for (std::vector<std::uint8_t>* water : tries_) {
            (*water)[index] = std::max((*water)[index], flow.possible[index]);
        }
    }

    // The first assignment of `field` below `node`, outside lambdas (builder blocks run in place).
    [[nodiscard]] NodeId firstAssignment(NodeId node, std::int32_t field) const {
        NodeId found = absentNode;
        syntax_.walk(node, [&](NodeId id) {
            const Node& current = syntax_.node(id);
            if (found != absentNode || (current.kind == NodeKind::Lambda && !results_.builderBlocks.contains(id))) {
                return false;
            }
            if (current.kind == NodeKind::Assignment) {
                const NodeId target = syntax_.child(id, slot(NodeKind::Assignment, "target"));
                if (fieldOf(target) == field) {
                    found = target;
                }
            }
            return found == absentNode;
        });
        return found;
    }

    void block(NodeId node, Flow& flow) {
        for (const NodeId item : syntax_.children(node)) {
            if (!flow.live) {
                return;
            }
            statement(item, flow);
        }
    }

    // A block, or the `if` of an `else if`.
    void branch(NodeId node, Flow& flow) {
        if (syntax_.node(node).kind == NodeKind::Block) {
            block(node, flow);
        } else {
            statement(node, flow);
        }
    }

    void statement(NodeId node, Flow& flow) {
        switch (syntax_.node(node).kind) {
            case NodeKind::Assignment: {
                const NodeId target = syntax_.child(node, slot(NodeKind::Assignment, "target"));
                const NodeId value = syntax_.child(node, slot(NodeKind::Assignment, "value"));
                const std::int32_t field = fieldOf(target);
                if (field < 0) {
                    expression(target, flow);
                }
                expression(value, flow);
                if (field >= 0 && flow.live) {
                    assign(field, target, flow);
                }
                return;
            }
            case NodeKind::IfStatement: {
                expression(syntax_.child(node, slot(NodeKind::IfStatement, "condition")), flow);
                Flow otherwise = flow;
                branch(syntax_.child(node, slot(NodeKind::IfStatement, "then")), flow);
                if (const NodeId elseNode = syntax_.child(node, slot(NodeKind::IfStatement, "else")); elseNode != absentNode) {
                    branch(elseNode, otherwise);
                }
                join(flow, otherwise);
                return;
            }
            case NodeKind::WhileStatement: {
                const NodeId condition = syntax_.child(node, slot(NodeKind::WhileStatement, "condition"));
                expression(condition, flow);
                const bool endless = syntax_.node(condition).kind == NodeKind::BooleanLiteral &&
                                     syntax_.token(syntax_.node(condition).token).kind == TokenKind::KwTrue;
                loop(syntax_.child(node, slot(NodeKind::WhileStatement, "body")), flow, endless);
                return;
            }
            case NodeKind::ForStatement:
                expression(syntax_.child(node, slot(NodeKind::ForStatement, "iterable")), flow);
                loop(syntax_.child(node, slot(NodeKind::ForStatement, "body")), flow, false);
                return;
            case NodeKind::TryStatement: tryStatement(node, flow); return;
            case NodeKind::BreakStatement:
                if (breaks_ != nullptr) {
                    breaks_->push_back(flow);
                }
                flow.live = false;
                return;
            case NodeKind::ContinueStatement:
                if (continues_ != nullptr) {
                    continues_->push_back(flow);
                }
                flow.live = false;
                return;
            case NodeKind::ReturnStatement:
                expression(syntax_.child(node, 0), flow);
                returns_.push_back(flow);
                flow.live = false;
                return;
            case NodeKind::ThrowStatement:
                expression(syntax_.child(node, 0), flow);
                flow.live = false;
                return;
            case NodeKind::YieldStatement:
                expression(syntax_.child(node, 0), flow);
                if (yields_ != nullptr) {
                    yields_->push_back(flow);
                }
                flow.live = false;
                return;
            case NodeKind::LocalDecl:
                expression(syntax_.child(node, slot(NodeKind::LocalDecl, "initializer")), flow);
                return;
            default: expression(node, flow); return;
        }
    }

    void loop(NodeId body, Flow& flow, bool endless) {
        const Flow entry = flow;
        std::vector<Flow> exits;
        std::vector<Flow> repeats;
        std::vector<Flow>* const outer = breaks_;
        std::vector<Flow>* const outerRepeats = continues_;
        breaks_ = &exits;
        continues_ = &repeats;
        Flow pass = entry;
        block(body, pass);
        breaks_ = outer;
        continues_ = outerRepeats;
        // A `continue` starts the body again like its normal end.
        for (const Flow& repeat : repeats) {
            join(pass, repeat);
        }
        Flow after = endless ? unreachable(entry.definite.size()) : entry;
        for (const Flow& exit : exits) {
            join(after, exit);
        }
        // A body that ends normally runs again: what it assigns may be assigned many times.
        if (pass.live) {
            for (std::size_t i = 0; i < entry.possible.size(); ++i) {
                if (pass.possible[i] <= entry.possible[i]) {
                    continue;
                }
                if (!declaration_.fields[i].mutable_) {
                    reportRepeat(i, firstAssignment(body, static_cast<std::int32_t>(i)));
                }
                after.possible[i] = 2;
                for (std::vector<std::uint8_t>* water : tries_) {
                    (*water)[i] = 2;
                }
            }
        }
        flow = std::move(after);
    }

    void tryStatement(NodeId node, Flow& flow) {
        const Flow entry = flow;
        const std::size_t returnsBefore = returns_.size();
        std::vector<std::uint8_t> water = entry.possible;  // the most each field may have been assigned so far
        tries_.push_back(&water);
        block(syntax_.child(node, slot(NodeKind::TryStatement, "body")), flow);
        // A handler starts where the body may have thrown: at any point of it.
        const std::vector<std::uint8_t> handlerEntry = water;
        for (const NodeId clause : syntax_.children(syntax_.child(node, slot(NodeKind::TryStatement, "catches")))) {
            Flow handler{entry.definite, handlerEntry, true};
            block(syntax_.child(clause, slot(NodeKind::CatchClause, "body")), handler);
            join(flow, handler);
        }
        tries_.pop_back();
        const NodeId finallyNode = syntax_.child(node, slot(NodeKind::TryStatement, "finally"));
        if (finallyNode == absentNode) {
            return;
        }
        for (std::vector<std::uint8_t>* outer : tries_) {
            for (std::size_t i = 0; i < water.size(); ++i) {
                (*outer)[i] = std::max((*outer)[i], water[i]);
            }
        }
        // The finally block runs on every path, entered from any point of the body or a handler; what it
        // assigns is assigned after the statement.
        const Flow finallyEntry{entry.definite, water, true};
        const std::size_t finallyReturns = returns_.size();
        Flow finished = finallyEntry;
        block(finallyNode, finished);
        // What the finally block assigns is assigned after the statement and
        // at every `return` of the body or a handler, which runs it first; a
        // finally block that never completes keeps those returns from ending the constructor.
        const auto runFinally = [&](Flow& through) {
            for (std::size_t i = 0; i < through.definite.size(); ++i) {
                through.definite[i] = through.definite[i] || finished.definite[i];
                const int added = finished.possible[i] - finallyEntry.possible[i];
                through.possible[i] = static_cast<std::uint8_t>(std::min(through.possible[i] + added, 2));
            }
        };
        if (!finished.live) {
            returns_.erase(returns_.begin() + static_cast<std::ptrdiff_t>(returnsBefore),
                           returns_.begin() + static_cast<std::ptrdiff_t>(finallyReturns));
            flow.live = false;
            return;
        }
        for (std::size_t i = returnsBefore; i < finallyReturns; ++i) {
            runFinally(returns_[i]);
        }
        if (!flow.live) {
            return;
        }
        runFinally(flow);
    }

    void switchExpression(NodeId node, Flow& flow) {
        expression(syntax_.child(node, slot(NodeKind::Switch, "value")), flow);
        const Flow entry = flow;
        std::vector<Flow> ends;
        std::vector<Flow>* const outer = yields_;
        yields_ = &ends;
        Flow after = results_.coveringSwitches.contains(node) ? unreachable(entry.definite.size()) : entry;
        for (const NodeId item : syntax_.children(node).subspan(1)) {
            Flow chosen = entry;
            block(syntax_.child(item, slot(NodeKind::SwitchCase, "body")), chosen);
            join(after, chosen);
        }
        yields_ = outer;
        for (const Flow& end : ends) {
            join(after, end);
        }
        flow = std::move(after);
    }

    // An expression in evaluation order: its uses of `this` (written, implied by a member, or captured by a
    // lambda) and the switches and builder blocks in it. Lambdas run later, so assignments inside them do not
    // count.
    void expression(NodeId node, Flow& flow) {
        if (node == absentNode) {
            return;
        }
        const NodeKind kind = syntax_.node(node).kind;
        if (kind == NodeKind::This) {
            useThis(node, flow);
            return;
        }
        if (kind == NodeKind::Lambda) {
            // A builder block runs in place, once, as its argument is evaluated.
            if (results_.builderBlocks.contains(node)) {
                block(syntax_.child(node, slot(NodeKind::Lambda, "body")), flow);
                return;
            }
            if (const auto found = results_.lambdas.find(node); found != results_.lambdas.end() && found->second.capturesThis) {
                useThis(node, flow);
            }
            return;
        }
        if (kind == NodeKind::Switch) {
            switchExpression(node, flow);
            return;
        }
        if (kind == NodeKind::Binary) {
            // A chain of one operator in a loop: its first operand, then each link's right one.
            const std::vector<NodeId> chain = syntax_.operatorChain(node);
            expression(syntax_.child(chain.back(), slot(NodeKind::Binary, "left")), flow);
            for (std::size_t i = chain.size(); i-- > 0;) {
                expression(syntax_.child(chain[i], slot(NodeKind::Binary, "right")), flow);
            }
            return;
        }
        if (const auto found = results_.resolutions.find(node); found != results_.resolutions.end() && found->second.implicitThis) {
            useThis(node, flow);
        }
        for (const NodeId child : syntax_.children(node)) {
            expression(child, flow);
        }
    }

    Checker& checker_;
    std::size_t file_;
    std::int32_t type_;
    const SyntaxTree& syntax_;
    const FileResults& results_;
    const TypeDeclaration& declaration_;
    std::vector<bool> repeatReported_;
    bool thisReported_ = false;
    std::vector<Flow> returns_;
    std::vector<Flow>* breaks_ = nullptr;
    std::vector<Flow>* continues_ = nullptr;
    std::vector<Flow>* yields_ = nullptr;
    std::vector<std::vector<std::uint8_t>*> tries_;
};

}  // namespace

void Checker::checkInitialization() {
    for (std::size_t index = 0; index < program_.types.size(); ++index) {
        if (abandoned_[program_.types[index].file]) {
            continue;
        }
        for (const std::int32_t constructor : program_.types[index].constructors) {
            ConstructorWalk walk(*this, program_.types[index].file, static_cast<std::int32_t>(index));
            walk.run(program_.callables[static_cast<std::size_t>(constructor)]);
        }
    }
}

}  // namespace vesk::compiler::check::detail
