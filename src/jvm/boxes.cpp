/*
 * Implements the scalar boxes: equality, hash, text and narrowing for the number template, then
 * the shared small integers, booleans and characters. Each template method picks its branch by
 * scalar type at compile time, and hostClass ties each box type to its class object in the
 * library. The template bodies live here, so the instantiations in this file are what other files
 * link against.
 */
#include "jvm/boxes.hpp"

#include <array>

#include "base/hash.hpp"
#include "base/host_numbers.hpp"
#include "base/text.hpp"
#include "jvm/library.hpp"

namespace vesk::jvm {
namespace {

// Integers widen without loss; only float and double need the truncating, saturating conversion.
template <typename T>
std::int64_t asLong(T value) noexcept {
    if constexpr (std::is_floating_point_v<T>) {
        return base::doubleToLong(value);
    } else {
        return value;
    }
}

}  // namespace

template <typename T, typename Tag>
bool NumberBox<T, Tag>::equals(const Object& other) const {
    // The cast names this exact instantiation, so an Integer 1 and a Long 1 are unequal although
    // both hold 1.
    const auto* box = dynamic_cast<const NumberBox*>(&other);
    if (!box) {
        return false;
    }
    if constexpr (std::is_same_v<T, double>) {
        // Comparing bits makes a NaN box equal to itself and keeps 0.0 apart from -0.0; == would
        // do the opposite in both cases.
        return base::doubleToLongBits(value_) == base::doubleToLongBits(box->value_);
    } else if constexpr (std::is_same_v<T, float>) {
        return base::floatToIntBits(value_) == base::floatToIntBits(box->value_);
    } else {
        return value_ == box->value_;
    }
}

template <typename T, typename Tag>
std::int32_t NumberBox<T, Tag>::hashCode() const {
    // Only these types need hashing down to 32 bits; a narrower integer is its own hash, so a Byte
    // of -1 hashes to -1.
    if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, double> || std::is_same_v<T, float>) {
        return base::hashOf(value_);
    } else {
        return value_;
    }
}

template <typename T, typename Tag>
std::string NumberBox<T, Tag>::toString() const {
    if constexpr (std::is_same_v<T, double>) {
        return base::doubleText(value_);
    } else if constexpr (std::is_same_v<T, float>) {
        return base::doubleText(static_cast<double>(value_));
    } else {
        return std::to_string(value_);
    }
}

// A 64-bit value keeps its low 32 bits; a floating value truncates toward
// zero and saturates.
template <typename T, typename Tag>
std::int32_t NumberBox<T, Tag>::intValue() const noexcept {
    if constexpr (std::is_floating_point_v<T>) {
        return base::doubleToInt(value_);
    } else {
        // Widening sign-extends before the cut, so a Byte of -1 becomes 0xFFFFFFFF and reads back
        // as -1, while a Long of 4294967301 leaves 5.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value_)));
    }
}

template <typename T, typename Tag>
std::int64_t NumberBox<T, Tag>::longValue() const noexcept {
    return asLong(value_);
}

// hostClass has no general definition, so each box type needs a specialization, placed before the
// instantiations below.
template <>
const Class& Byte::hostClass() const noexcept { return *library().byte; }
template <>
const Class& Short::hostClass() const noexcept { return *library().shortBox; }
template <>
const Class& Integer::hostClass() const noexcept { return *library().integer; }
template <>
const Class& Long::hostClass() const noexcept { return *library().longBox; }
template <>
const Class& Float::hostClass() const noexcept { return *library().floatBox; }
template <>
const Class& Double::hostClass() const noexcept { return *library().doubleBox; }

template class NumberBox<std::int8_t, ByteTag>;
template class NumberBox<std::int16_t, ShortTag>;
template class NumberBox<std::int32_t, IntegerTag>;
template class NumberBox<std::int64_t, LongTag>;
template class NumberBox<float, FloatTag>;
template class NumberBox<double, DoubleTag>;

std::shared_ptr<Integer> integerOf(std::int32_t value) {
    // Slot i holds the box of i - 128, so -128 sits at 0 and 127 at 255. Two calls with 5 return
    // the same box, two calls with 1000 return different ones.
    static const auto shared = [] {
        std::array<std::shared_ptr<Integer>, 256> boxes;
        for (std::int32_t i = 0; i < 256; ++i) {
            boxes[static_cast<std::size_t>(i)] = Integer::of(i - 128);
        }
        return boxes;
    }();
    if (value >= -128 && value <= 127) {
        return shared[static_cast<std::size_t>(value + 128)];
    }
    return Integer::of(value);
}

const Class& Boolean::hostClass() const noexcept { return *library().boolean; }

bool Boolean::equals(const Object& other) const {
    const auto* box = dynamic_cast<const Boolean*>(&other);
    return box && box->value_ == value_;
}

std::int32_t Boolean::hashCode() const { return base::hashOf(value_); }

// The returned reference stays valid because both boxes are static. Boxes made directly through
// the constructor are not these two, which is why equals compares values.
const std::shared_ptr<Boolean>& Boolean::of(bool value) {
    static const std::shared_ptr<Boolean> trueBox = std::make_shared<Boolean>(true);
    static const std::shared_ptr<Boolean> falseBox = std::make_shared<Boolean>(false);
    return value ? trueBox : falseBox;
}

const Class& Character::hostClass() const noexcept { return *library().character; }

bool Character::equals(const Object& other) const {
    const auto* box = dynamic_cast<const Character*>(&other);
    return box && box->value_ == value_;
}

// One code unit may be half of a surrogate pair, which has no UTF-8 form of its own, hence the
// lossy conversion.
std::string Character::toString() const { return base::utf16ToUtf8Lossy(std::u16string_view(&value_, 1)); }

}  // namespace vesk::jvm
