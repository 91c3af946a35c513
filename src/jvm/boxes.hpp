#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "jvm/object.hpp"

// Host boxes of scalars. Narrowing between them follows the host's exact
// rules (low bits for integers, truncation with saturation for floating
// values, NaN to 0), never a raw cast.
namespace vesk::jvm {

// The host's number base class.
class Number : public Object {
public:
    [[nodiscard]] virtual std::int32_t intValue() const noexcept = 0;
    [[nodiscard]] virtual std::int64_t longValue() const noexcept = 0;
    [[nodiscard]] virtual float floatValue() const noexcept = 0;
    [[nodiscard]] virtual double doubleValue() const noexcept = 0;
};

// One box class per scalar: `T` the C++ scalar, `Tag` names the host class.
template <typename T, typename Tag>
class NumberBox final : public Number {
public:
    explicit NumberBox(T value) noexcept : value_(value) {}

    [[nodiscard]] T value() const noexcept { return value_; }
    [[nodiscard]] const Class& hostClass() const noexcept override;
    [[nodiscard]] bool equals(const Object& other) const override;
    [[nodiscard]] std::int32_t hashCode() const override;
    [[nodiscard]] std::string toString() const override;

    [[nodiscard]] std::int32_t intValue() const noexcept override;
    [[nodiscard]] std::int64_t longValue() const noexcept override;
    [[nodiscard]] float floatValue() const noexcept override { return static_cast<float>(value_); }
    [[nodiscard]] double doubleValue() const noexcept override { return static_cast<double>(value_); }

    // A new box (`Integer::valueOf` shares the small ones instead).
    [[nodiscard]] static std::shared_ptr<NumberBox> of(T value) { return std::make_shared<NumberBox>(value); }

private:
    T value_;
};

struct ByteTag;
struct ShortTag;
struct IntegerTag;
struct LongTag;
struct FloatTag;
struct DoubleTag;
using Byte = NumberBox<std::int8_t, ByteTag>;
using Short = NumberBox<std::int16_t, ShortTag>;
using Integer = NumberBox<std::int32_t, IntegerTag>;
using Long = NumberBox<std::int64_t, LongTag>;
using Float = NumberBox<float, FloatTag>;
using Double = NumberBox<double, DoubleTag>;

// The shared box for -128 to 127, a new box otherwise.
[[nodiscard]] std::shared_ptr<Integer> integerOf(std::int32_t value);

class Boolean final : public Object {
public:
    explicit Boolean(bool value) noexcept : value_(value) {}
    [[nodiscard]] bool value() const noexcept { return value_; }
    [[nodiscard]] const Class& hostClass() const noexcept override;
    [[nodiscard]] bool equals(const Object& other) const override;
    [[nodiscard]] std::int32_t hashCode() const override;
    [[nodiscard]] std::string toString() const override { return value_ ? "true" : "false"; }

    // One of the two shared boxes.
    [[nodiscard]] static const std::shared_ptr<Boolean>& of(bool value);

private:
    bool value_;
};

// A UTF-16 code unit.
class Character final : public Object {
public:
    explicit Character(char16_t value) noexcept : value_(value) {}
    [[nodiscard]] char16_t value() const noexcept { return value_; }
    [[nodiscard]] const Class& hostClass() const noexcept override;
    [[nodiscard]] bool equals(const Object& other) const override;
    [[nodiscard]] std::int32_t hashCode() const override { return value_; }
    [[nodiscard]] std::string toString() const override;

private:
    char16_t value_;
};

}  // namespace vesk::jvm
