#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/definition_id.hpp"
#include "source/source_span.hpp"
#include "truffle/values/value.hpp"

// The node model of the tree-walking interpreter. A tree is built once, when
// the program is prepared, and never changes afterwards: nodes hold only
// immutable data and their children; everything that differs between
// activations lives in the frame. One tree may therefore run in any number of
// activations at once, recursive ones included.
namespace vesk::truffle {

class Frame;

// How a statement ended. Statements return a completion instead of raising a
// signal: `Break` ends the innermost loop, `Return` carries the frame's
// pending result to the function root, `Yield` carries it to the switch that
// runs the case body. C++ exceptions are kept for guest failures (and for the
// rare signal that must cross an expression, see control_flow.hpp).
enum class Completion : std::uint8_t { Normal, Break, Return, Yield };

// A node's parent link and the sub-nodes a tree walk can enumerate. Children
// are registered by the node's constructor (through adopt) and never change.
class Node {
public:
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    virtual ~Node() = default;

    [[nodiscard]] const Node* parent() const noexcept { return parent_; }
    [[nodiscard]] std::span<const Node* const> children() const noexcept { return children_; }

protected:
    Node() = default;

    // Registers `child` (which may be null: an absent optional child) and
    // hands it back, so constructors adopt while they store. The child was
    // made for this parent moments ago and is not shared yet.
    template <typename T>
    std::unique_ptr<const T> adopt(std::unique_ptr<const T> child) {
        if (child != nullptr) {
            const_cast<Node&>(static_cast<const Node&>(*child)).parent_ = this;
            children_.push_back(child.get());
        }
        return child;
    }
    template <typename T>
    std::vector<std::unique_ptr<const T>> adoptAll(std::vector<std::unique_ptr<const T>> children) {
        for (auto& child : children) {
            child = adopt(std::move(child));
        }
        return children;
    }

private:
    const Node* parent_ = nullptr;
    std::vector<const Node*> children_;
};

// Where an expression or statement node came from: the region of its module
// text, the occurrence of the definition whose body holds it, and the index of
// the IR node it was made from within that definition. (occurrence,
// nodeIndex) is the node's key in the source map.
class NodePosition {
public:
    // A negative node index is refused ("node index must not be negative").
    NodePosition(std::optional<source::SourceSpan> sourceSection, core::DefinitionOccurrenceId occurrence,
                 std::int32_t nodeIndex);

    [[nodiscard]] const std::optional<source::SourceSpan>& sourceSection() const noexcept { return sourceSection_; }
    [[nodiscard]] const core::DefinitionOccurrenceId& occurrence() const noexcept { return occurrence_; }
    [[nodiscard]] std::int32_t nodeIndex() const noexcept { return nodeIndex_; }

private:
    std::optional<source::SourceSpan> sourceSection_;
    core::DefinitionOccurrenceId occurrence_;
    std::int32_t nodeIndex_;
};

// A node that answers for a source location: expressions, statements and
// function roots.
class PositionedNode : public Node {
public:
    [[nodiscard]] const NodePosition& position() const noexcept { return position_; }
    [[nodiscard]] std::int32_t nodeIndex() const noexcept { return position_.nodeIndex(); }
    [[nodiscard]] const core::DefinitionOccurrenceId& occurrence() const noexcept { return position_.occurrence(); }
    [[nodiscard]] const std::optional<source::SourceSpan>& getSourceSection() const noexcept {
        return position_.sourceSection();
    }

protected:
    explicit PositionedNode(NodePosition position) : position_(std::move(position)) {}

private:
    const NodePosition position_;
};

class ExpressionNode : public PositionedNode {
public:
    // The node's value: a guest value, or the empty value ("no value") where
    // the kind says so.
    [[nodiscard]] virtual RuntimeValues::Value execute(Frame& frame) const = 0;
    // The value as the boolean a condition needs (an internal failure for
    // anything else). Comparisons and logic answer it without making a value.
    [[nodiscard]] virtual bool executeCondition(Frame& frame) const;
    // Runs the node for its effects, its value dropped (an expression
    // statement). Nodes that can skip making the value override it.
    virtual void executeDiscarded(Frame& frame) const { static_cast<void>(execute(frame)); }

protected:
    using PositionedNode::PositionedNode;
};

class StatementNode : public PositionedNode {
public:
    // Runs the statement; a Return or Yield completion leaves its value in the
    // frame's pending result.
    [[nodiscard]] virtual Completion executeVoid(Frame& frame) const = 0;

protected:
    using PositionedNode::PositionedNode;
};

template <typename T>
using NodePtr = std::unique_ptr<const T>;
using ExpressionPtr = NodePtr<ExpressionNode>;
using StatementPtr = NodePtr<StatementNode>;

}  // namespace vesk::truffle
