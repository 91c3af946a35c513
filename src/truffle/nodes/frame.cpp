/*
 * Backs the inline slot accessors with what they need less often: the table from slot kind to
 * value kind, the range check on a new binding, and the failures for a missing state or a wrong
 * kind. A binding works out its value kind once, when made, so a later read only compares kinds.
 */
#include "truffle/nodes/frame.hpp"

#include <array>

#include "base/failure.hpp"
#include "base/hash.hpp"
#include "base/record_text.hpp"

namespace vesk::truffle {
namespace {

using RuntimeValues::ValueKind;

// Empty for Object is a placeholder and not a demand: the accessors test for Object before they
// compare kinds, so such a slot may hold any value.
constexpr ValueKind valueKindOf(SlotKind kind) noexcept {
    switch (kind) {
        case SlotKind::Object:
            return ValueKind::Empty;
        case SlotKind::Long:
            return ValueKind::Long;
        case SlotKind::Int:
            return ValueKind::Integer;
        case SlotKind::Double:
            return ValueKind::Double;
        case SlotKind::Float:
            return ValueKind::Float;
        case SlotKind::Boolean:
            return ValueKind::Boolean;
    }
    return ValueKind::Empty;
}

}  // namespace

std::string_view name(SlotKind kind) noexcept {
    // Built from the same list as the enum, in the same order, so an enumerator's number is the
    // index of its name.
    constexpr std::array names{VESK_TRUFFLE_SLOT_KINDS(VESK_CONSTANT_NAME)};
    return names[static_cast<std::size_t>(kind)];
}

void Frame::stateAbsent() { throw base::StateError("execution state argument is absent"); }

FrameBinding::FrameBinding(std::int32_t slot, SlotKind kind) : slot_(slot), kind_(kind), valueKind_(valueKindOf(kind)) {
    if (slot < 0) {
        throw base::ArgumentError("frame slot must not be negative");
    }
}

// Covers the two members that equality compares; the value kind follows from the slot kind and
// adds nothing.
std::int32_t FrameBinding::hashCode() const noexcept {
    return base::hashCombine(base::hashOf(slot_), base::hashOf(static_cast<std::int32_t>(kind_)));
}

std::string FrameBinding::toString() const {
    return base::RecordText("FrameBinding").field("slot", slot_).field("kind", std::string(name(kind_))).str();
}

void FrameBinding::kindMismatch(const RuntimeValues::Value& value) const {
    internalFailure("frame slot " + std::to_string(slot_) + " of kind " + std::string(name(kind_)) +
                    " holds a value of another kind (" + std::to_string(static_cast<int>(value.kind())) + ")");
}

}  // namespace vesk::truffle
