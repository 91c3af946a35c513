#include "truffle/nodes/closure.hpp"

#include "base/failure.hpp"
#include "base/record_text.hpp"
#include "base/text.hpp"
#include "truffle/nodes/runtime_text.hpp"

namespace vesk::truffle {

using RuntimeValues::Value;

namespace {

std::string valueText(const Value& value) {
    return value.isEmpty() ? "null" : base::utf16ToUtf8Lossy(RuntimeText::textOf(value));
}

std::string valuesText(const std::vector<Value>& values) {
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        text += (i == 0 ? "" : ", ") + valueText(values[i]);
    }
    return text + "]";
}

}  // namespace

Value Closure::make(Parts parts) {
    static_cast<void>(base::requirePresent(parts.target, "target"));
    static_cast<void>(base::requirePresent(parts.functionType, "functionType"));
    if (parts.sourceDeclaration.has_value() && !parts.annotations.has_value()) {
        throw base::MissingValueError("annotations");
    }
    const RuntimeValues::RuntimeType type = RuntimeValues::RuntimeType::of(parts.functionType);
    const auto closure = std::shared_ptr<Closure>(new Closure(std::move(parts)));
    const std::u16string text = base::utf8ToUtf16(closure->toString());
    return RuntimeValues::OpaqueValue::make(type, closure, text);
}

const std::vector<Value>& Closure::annotations() const {
    if (!parts_.annotations.has_value()) {
        throw base::ArgumentError("host function has no Vesk metadata");
    }
    return *parts_.annotations;
}

std::string Closure::toString() const {
    return base::RecordText("Closure")
        .field("target", parts_.target->toString())
        .field("sourceDeclaration", parts_.sourceDeclaration.has_value() ? parts_.sourceDeclaration->toString() : "null")
        .field("unbound", false)
        .field("receiver", valueText(parts_.receiver))
        .field("captures", valuesText(parts_.captures))
        .field("receiverTypeArguments", valuesText(parts_.receiverTypeArguments))
        .field("reifiedArguments", valuesText(parts_.reifiedArguments))
        .field("functionType", parts_.functionType->toString())
        .field("annotations", parts_.annotations.has_value() ? valuesText(*parts_.annotations) : "null")
        .str();
}

const Closure* asClosure(const Value& value) noexcept {
    if (value.kind() != RuntimeValues::ValueKind::Opaque) {
        return nullptr;
    }
    return dynamic_cast<const Closure*>(value.as<RuntimeValues::OpaqueValue>().value().get());
}

}  // namespace vesk::truffle
