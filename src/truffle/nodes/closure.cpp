/*
 * Renders a closure as a single record text for display, and builds the node that keeps a
 * method-reference root alive beside the closure expression using it.
 */
#include "truffle/nodes/closure.hpp"

#include "base/failure.hpp"
#include "base/record_text.hpp"
#include "base/text.hpp"
#include "truffle/nodes/runtime_text.hpp"

namespace vesk::truffle {

using RuntimeValues::Value;

namespace {

// The empty check comes first, so `textOf` is never asked for the text of an empty value.
std::string valueText(const Value& value) {
    return value.isEmpty() ? "null" : base::utf16ToUtf8Lossy(RuntimeText::textOf(value));
}

// Values whose texts are a and b give "[a, b]", an empty span "[]"; the separator precedes every
// element but the first.
std::string valuesText(std::span<const Value> values) {
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        text += (i == 0 ? "" : ", ") + valueText(values[i]);
    }
    return text + "]";
}

}  // namespace

// Annotations show only their presence and adapters only their count, while receiver, captures and
// type arguments are written out in full.
std::string closureText(const RuntimeValues::ClosureValue& closure) {
    return base::RecordText("Closure")
        .field("target", closure.target().toString())
        .field("sourceDeclaration",
               closure.sourceDeclaration().has_value() ? closure.sourceDeclaration()->toString() : "null")
        .field("unbound", closure.unbound())
        .field("receiver", valueText(closure.receiver()))
        .field("captures", valuesText(closure.captures()))
        .field("receiverTypeArguments", valuesText(closure.receiverTypeArguments()))
        .field("reifiedArguments", valuesText(closure.reifiedArguments()))
        .field("functionType", closure.functionType()->toString())
        .field("annotations", closure.hasAnnotations() ? "AnnotationRuntime" : "null")
        .field("adapters", base::RecordText("HostAdapters").field("adapters", static_cast<std::int64_t>(closure.adapters().size())).str())
        .str();
}

// `root_` holds a strong reference because a target handle keeps only a weak one: were the root
// released, `CallTargetHandle::shared` would fail.
ExpressionNodes::MethodReference::MethodReference(NodePosition position,
                                                  std::shared_ptr<const MethodReferenceRootNode> root,
                                                  ExpressionPtr closure)
    : ExpressionNode(std::move(position)),
      root_(base::requirePresent(std::move(root), "root")),
      closure_(adopt(base::requirePresent(std::move(closure), "closure"))) {}

}  // namespace vesk::truffle
