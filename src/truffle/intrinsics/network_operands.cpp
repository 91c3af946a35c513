/*
 * Translates between guest values and the host types that HTTP and WebSocket calls use. On the way
 * in, array operands are checked for their kind, and a mismatch is an internal failure with the
 * caller's message, while text that cannot be sent exactly is an argument error. On the way out,
 * received text becomes a guest string and read buffers become Bytes values by moving their
 * storage.
 */
#include "truffle/intrinsics/network_operands.hpp"

#include <utility>

#include "base/failure.hpp"
#include "base/text.hpp"
#include "execution/execution_context.hpp"
#include "execution/execution_state.hpp"
#include "truffle/values/byte_sequence.hpp"
#include "truffle/intrinsics/intrinsic_operands.hpp"
#include "truffle/intrinsics/run_access.hpp"
#include "truffle/program/guest_value_factory.hpp"
#include "truffle/values/containers.hpp"
#include "truffle/values/string_value.hpp"

namespace vesk::truffle::NetworkOperands {
namespace {

namespace RV = RuntimeValues;

const RV::ValueArray& elementsOf(const Value& value, const char* invalid) {
    if (value.kind() != RV::ValueKind::Array) {
        internalFailure(invalid);
    }
    return value.as<RV::ArrayValue>().list().elements();
}

const std::u16string& textElement(const Value& element, const char* invalid) {
    if (element.kind() != RV::ValueKind::String) {
        internalFailure(invalid);
    }
    return IntrinsicOperands::text(element);
}

std::string utf8Element(const Value& element, const char* invalid) {
    return base::utf16ToUtf8Lossy(textElement(element, invalid));
}

// Bytes made here have the type of every other `Bytes` value (BytesValue), so
// that they compare by content with them.
RV::RuntimeType bytesType(const IntrinsicCall& call) {
    if (const GuestValueFactory* factory = programFactory(stateOf(call))) {
        return RV::RuntimeType::of(factory->requireAggregate({"std", 1, "std.io", "BytesValue"}).type);
    }
    // Without a program factory there is no BytesValue type to look up, so the call's own type
    // stands in.
    return IntrinsicOperands::callType(call);
}

}  // namespace

std::string utf8(const Value& value) { return base::utf16ToUtf8Lossy(IntrinsicOperands::text(value)); }

SentText::SentText(const Value& value) : string_(value) {
    // Reads from the member, not the parameter: the view may point into the text kept by this
    // value, so this object has to hold it.
    if (const std::string* kept = IntrinsicOperands::as<RV::StringValue>(string_).keptUtf8()) {
        view_ = *kept;
    } else {
        base::Utf8Conversion converted = base::utf16ToUtf8Checked(IntrinsicOperands::text(string_));
        if (!converted.exact) {
            throw base::ArgumentError(std::string("text holds an unpaired surrogate"));
        }
        // Moved into the member before the view is taken, because a short string keeps its
        // characters inside the string object and a view of the local would dangle.
        converted_ = std::move(converted.text);
        view_ = converted_;
    }
}

Value receivedText(std::string_view text) {
    if (base::isValidUtf8(text)) {
        return IntrinsicOperands::string(base::utf8ToUtf16(text));
    }
    std::u16string latin1;
    latin1.reserve(text.size());
    for (const char byte : text) {
        // Going through unsigned char stops sign extension: where char is signed, byte 0xE9 is -23
        // and would become 0xFFE9 instead of 0x00E9.
        latin1.push_back(static_cast<char16_t>(static_cast<unsigned char>(byte)));
    }
    return IntrinsicOperands::string(std::move(latin1));
}

std::vector<std::string> strings(const Value& value, const char* invalid) {
    const RV::ValueArray& elements = elementsOf(value, invalid);
    std::vector<std::string> texts;
    texts.reserve(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        texts.push_back(utf8Element(elements[i], invalid));
    }
    return texts;
}

std::vector<PlatformHttpHeader> headers(const Value& value, const char* invalid) {
    const RV::ValueArray& elements = elementsOf(value, invalid);
    // Checked before the loop so that elements[i + 1] is always in range: four elements give two
    // pairs, three are refused.
    if (elements.size() % 2 != 0) {
        internalFailure(invalid);
    }
    std::vector<PlatformHttpHeader> pairs;
    pairs.reserve(elements.size() / 2);
    for (std::size_t i = 0; i < elements.size(); i += 2) {
        // The name is converted lossily, unlike the value, and is moved only after the value
        // passes, since the error message needs it.
        std::string name = utf8Element(elements[i], invalid);
        base::Utf8Conversion text = base::utf16ToUtf8Checked(textElement(elements[i + 1], invalid));
        if (!text.exact) {
            throw base::ArgumentError("invalid header value: \"" + name + "\" holds an unpaired surrogate");
        }
        pairs.push_back({std::move(name), std::move(text.text)});
    }
    return pairs;
}

std::vector<std::uint8_t> copiedBytes(const Value& value, const char* invalid) {
    if (value.kind() == RV::ValueKind::Opaque) {
        // An opaque value of another class gives null here and falls through to the failure below.
        if (const auto* sequence = dynamic_cast<const RV::ByteSequence*>(value.as<RV::OpaqueValue>().value().get())) {
            const std::span<const std::uint8_t> range = sequence->bytes();
            return {range.begin(), range.end()};
        }
    }
    internalFailure(invalid);
}

Value bytes(const IntrinsicCall& call, std::vector<std::uint8_t> storage, std::int32_t length) {
    // The sequence shares ownership of the moved storage and starts at offset 0; its length may be
    // smaller than the buffer, as when 100 bytes were read into 8192.
    return RV::bytesValue(bytesType(call),
                          std::make_shared<RV::ByteSequence>(
                              std::make_shared<const std::vector<std::uint8_t>>(std::move(storage)), 0, length));
}

Value bytes(const IntrinsicCall& call, PlatformRead read) {
    // Only the end gives null; a read of length 0 that is not the end still gives an empty Bytes
    // value.
    if (read.isEof()) {
        return Value::null();
    }
    // Taken before the storage is moved out, because the order in which call arguments are
    // evaluated is not fixed.
    const std::int32_t length = read.length();
    return bytes(call, std::move(read).takeStorage(), length);
}

OperationControl control(const IntrinsicCall& call, std::int64_t seconds, std::int32_t nanoseconds) {
    return OperationControl(stateOf(call).context().cancellation(), PlatformDuration(seconds, nanoseconds));
}

}  // namespace vesk::truffle::NetworkOperands
